// PNG pictures in the desktop program: opened like BMPs, saved from "Save
// Image As" and the MAT batch, and pictures of any kind converted in the
// texture editor when they do not match the texture's format.
#include "AppFixture.h"
#include "app/Batch.h"
#include "app/ConvertPicture.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/Set8bitFormat.h"
#include "app/TextureDocument.h"
#include "app/TextureEditor.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "model/Quantise.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"
#include "support/PngBuilder.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace veldo;

namespace {

// Test harness around one main window. Each test queues answers on `dialogs` (files to open, names
// to save under, filters, file lists and modal handlers) and then fires an action that uses them.
// Anything the window shows that was not queued lands in `dialogs.messages` or
// `dialogs.unexpected`.
struct Fixture : test::AppFixture {
    // Owned here so the window is destroyed with the fixture, before the inherited settings and
    // dialogs it was built with.
    std::unique_ptr<app::MainWindow> window;

    // With a configured container holding the colour maps of levels 01 and 16.
    explicit Fixture(bool configured = false) {
        // The container path is written before the window is constructed, so the new window finds
        // the container of the level 01 and level 16 colour maps as soon as it is built.
        if (configured)
            settings.setContainerPath(QString::fromStdString(dir.write(
                "cfg/res2.gob", test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1, true)},
                                                {"misc\\16fall.cmp", test::TintedCmp(16, true)}}))));
        // The window receives the fixture's settings and dialogs, so every later prompt it raises
        // is answered from the queues the test fills.
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        dialogs.messages.clear(); // start-up notices about the container
    }
    // Text of the status label, which tests match against messages such as "png loaded in N ms"
    // and "Saved pic.png".
    QString status() const { return test::child<QLabel>(window, "StatusPanel1")->text(); }
    // Finds the action by object name and triggers it, so its handler runs before this call
    // returns.
    void trigger(const char* action) { window->findChild<QAction*>(action)->trigger(); }
    // Fails the test if any dialog went unanswered or any message was shown, and puts all of them,
    // joined by "; ", in the failure text.
    void expectNoSurprises() {
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join("; ")));
    }
    // Makes a CMP file the current colour map.
    void loadColourMap(const std::vector<std::uint8_t>& cmp) {
        // Queues the file as the answer to the next open prompt, so the load action that follows
        // reads this colour map.
        dialogs.files << write("current.cmp", cmp);
        trigger("LoadColorMapCMP1");
    }
    // One whose entry i is (i, tint, 255 - i).
    void loadTintedColourMap(std::uint8_t tint) { loadColourMap(test::TintedCmp(tint)); }
};

// Palette whose entry i is (i, tint, 255 - i). For example, Tinted(7)[9] is (9, 7, 246), which is
// the colour the alpha tests put in their PNGs so that it maps to entry 9.
TCMPPal Tinted(std::uint8_t tint) {
    TCMPPal p{};
    for (int i = 0; i < 256; ++i)
        p[std::size_t(i)] = {std::uint8_t(i), tint, std::uint8_t(255 - i)};
    return p;
}

// A CMP file of the palette, every light level the palette itself.
std::vector<std::uint8_t> CmpOf(const TCMPPal& palette) {
    // Header of 64 bytes: the four signature bytes, then zeros. Then 768 palette bytes and 64
    // light levels of 256 identity indices, 17216 bytes in all.
    std::vector<std::uint8_t> b = {'C', 'M', 'P', ' '};
    b.resize(64, 0);
    for (const RGBTriple& c : palette)
        b.insert(b.end(), {c.r, c.g, c.b});
    for (int level = 0; level < 64; ++level)
        for (int i = 0; i < 256; ++i)
            b.push_back(std::uint8_t(i));
    return b;
}

// An 8 x 8 PNG of the given colour type whose pixel (x, y) has red 30x,
// green 30y, blue 100 (grey: 30x), alpha 200; indexed: index (x + y) % 4 of
// four colours.
std::vector<std::uint8_t> SamplePng(std::uint8_t colourType, std::uint8_t bitDepth = 8) {
    // Samples are pushed row by row, with each pixel's channels in PNG order; the builder encodes
    // them at the chosen depth.
    test::PngSpec s;
    s.width = s.height = 8;
    s.colourType = colourType;
    s.bitDepth = bitDepth;
    // At 16 bits a channel each value is scaled by 257, so 255 becomes 65535 and a value read back
    // at 8 bits equals the 8-bit one. That is why the 16-bit row expects the same colour as the
    // 8-bit row.
    const int scale = bitDepth == 16 ? 257 : 1;
    for (std::uint16_t y = 0; y < 8; ++y)
        for (std::uint16_t x = 0; x < 8; ++x) {
            // For pixel (3, 2) this gives red 90 and green 60, which is the colourAt32 the open
            // test expects.
            const auto v = [&](int value) { return std::uint16_t(value * scale); };
            switch (colourType) {
            case 0:
                s.samples.push_back(v(30 * x));
                break;
            case 2:
                s.samples.insert(s.samples.end(), {v(30 * x), v(30 * y), v(100)});
                break;
            case 3:
                // Pixel (3, 2) gets index (3 + 2) % 4 = 1, which the palette below maps to (40,
                // 50, 60).
                s.samples.push_back(std::uint16_t((x + y) % 4));
                break;
            case 4:
                s.samples.insert(s.samples.end(), {v(30 * x), v(200)});
                break;
            case 6:
                s.samples.insert(s.samples.end(), {v(30 * x), v(30 * y), v(100), v(200)});
                break;
            }
        }
    // Twelve bytes, that is four RGB entries: (10,20,30), (40,50,60), (70,80,90) and
    // (100,110,120). Entry 3 is the one the open test finds in the colour map.
    s.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    return test::BuildPng(s);
}

// A 24-bit picture of w x h pixels, each from colour(x, y).
template <class Colour> Raster Picture24(int w, int h, Colour colour) {
    // Rows are filled one scan line at a time with three bytes a pixel, in blue, green, red order.
    Raster r(w, h, PixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBTriple c = colour(x, y);
            std::uint8_t* p = r.ScanLine(y) + 3 * x;
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    return r;
}

// Compares the sizes, the pixel format and ByteCount() raw bytes taken from a. Palettes are not
// compared, which is why the save test checks the palette on its own.
bool SamePixels(const Raster& a, const Raster& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.pixelFormat() == b.pixelFormat() &&
           std::equal(a.Bits(), a.Bits() + a.ByteCount(), b.Bits());
}

// Works the editor: chooses the format item, the mips, and adds the picture.
int AddPicture(QDialog* d, int formatItem, int mips) {
    // The modal must be the texture editor. The format item is set and then FormatComboBoxClick is
    // called directly, so the form applies the new format before the mips are chosen and the
    // picture is added from the next queued file.
    auto* e = static_cast<app::EditMatForm*>(d);
    test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(formatItem);
    e->FormatComboBoxClick();
    e->selectMips(mips);
    QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
    // The cell count after the add lets a caller see whether the picture became a cell.
    return e->texture().GetCellCount();
}

// Returns the dialog's result code, which the modal queue hands back as the dialog's outcome.
int ClickEditorOk(QDialog* d) {
    QTest::mouseClick(d->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    return d->result();
}

// Answers the conversion window with the given dither and metric items.
std::function<int(QDialog*)> Convert(int dither, int metric, QString* mismatch = nullptr) {
    // Captures by value. The mismatch pointer, when given, must still be valid when the window is
    // finally shown. The label is read before the combos change, so the text is the one the window
    // opened with.
    return [=](QDialog* d) {
        if (mismatch) *mismatch = d->findChild<QLabel*>("MismatchLabel")->text();
        d->findChild<QComboBox*>("DitherComboBox")->setCurrentIndex(dither);
        d->findChild<QComboBox*>("MetricComboBox")->setCurrentIndex(metric);
        QTest::mouseClick(d->findChild<QPushButton*>("ConvertButton"), Qt::LeftButton);
        return d->result();
    };
}

} // namespace

// Qt Test runs each private slot as a test function; a slot with a _data twin runs once for each
// of its rows.
class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so dialog expectations are checked even when a test returns
    // early.
    void cleanup() { test::CheckDialogs(); }
    void opensPngsLikeBmps_data();
    void opensPngsLikeBmps();
    void badPngsShowTheErrorAndChangeNothing_data();
    void badPngsShowTheErrorAndChangeNothing();
    void saveImageAsWritesPngs_data();
    void saveImageAsWritesPngs();
    void pngPictureKeepsAlphaUnpremultiplied();
    void matBatchWritesPngsWhenChosen();
    void editorMapsPicturesToTheCurrentColourMap_data();
    void editorMapsPicturesToTheCurrentColourMap();
    void editorDitherChoiceReachesTheCells_data();
    void editorDitherChoiceReachesTheCells();
    void editorConvertsAlphaToTheClearIndex();
    void editorMakesATransparent8BitTextureWithMipsInOneStep();
    void editorMakesLinearLightMipsFor565();
    void editorAddsMatchingPngsAsTheyAre();
};

// Each row gives the PNG colour type and bit depth, the format label expected after opening, and
// the colour expected at pixel (3, 2).
void PicturesTest::opensPngsLikeBmps_data() {
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::uint32_t>("colourAt32"); // pixel (3, 2)
    QTest::newRow("indexed, through the chooser")
        << 3 << 8 << "8-bit trans INDEXED" << RGBToColor(40, 50, 60);
    // Grey takes 30x for every channel, so x = 3 gives (90, 90, 90). Grey with alpha below gives
    // the same colour.
    QTest::newRow("grey") << 0 << 8 << "24-bit RGB" << RGBToColor(90, 90, 90);
    // The RGB sample at (3, 2) is (30 * 3, 30 * 2, 100) = (90, 60, 100).
    QTest::newRow("RGB") << 2 << 8 << "24-bit RGB" << RGBToColor(90, 60, 100);
    QTest::newRow("RGB, 16 bits a channel") << 2 << 16 << "24-bit RGB" << RGBToColor(90, 60, 100);
    QTest::newRow("grey + alpha") << 4 << 8 << "32-bit RGBA" << RGBToColor(90, 90, 90);
    QTest::newRow("RGBA") << 6 << 8 << "32-bit RGBA" << RGBToColor(90, 60, 100);
}

// Opens SamplePng through the ordinary open action and checks the label, title, status, width,
// pixels and, for indexed files, the palette.
void PicturesTest::opensPngsLikeBmps() {
    QFETCH(int, colourType);
    QFETCH(int, bitDepth);
    QFETCH(QString, format);
    QFETCH(std::uint32_t, colourAt32);
    Fixture f;
    f.dialogs.files << f.write("art.png", SamplePng(std::uint8_t(colourType), std::uint8_t(bitDepth)));
    // Only the indexed PNG brings up the 8-bit format chooser. Item 1 is chosen, which the row
    // expects as "8-bit trans INDEXED".
    if (colourType == 3)
        f.dialogs.modals << [](QDialog* d) {
            static_cast<app::Set8bitFormatForm*>(d)->select(1);
            QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
            return d->result();
        };
    f.trigger("FileOpen");
    // Waits until the application is idle, so the load has finished before anything is checked.
    QVERIFY(test::Idle());
    f.expectNoSurprises();
    // The open prompt's filter must offer *.PNG.
    QVERIFY(f.dialogs.filtersAsked.last().contains("*.PNG"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), format);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - art.png"));
    QVERIFY2(QRegularExpression("^png loaded in \\d+ ms$").match(f.status()).hasMatch(),
             qPrintable(f.status()));
    // Once a picture is loaded, AddCell is enabled.
    QVERIFY(test::child<QAction>(f.window, "AddCell")->isEnabled());
    QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("8"));
    const Raster& cell = f.window->document().texture().CellImage(0);
    // Pixel returns the colour in RGBToColor form, whatever the cell's pixel format.
    QCOMPARE(cell.Pixel(3, 2), colourAt32);
    if (colourType == 3) {
        // The file's indices, and its palette in the grid.
        QCOMPARE(int(cell.ScanLine(2)[3]), 1);
        QVERIFY(f.window->document().colourMap().GetRGB()[3] == (RGBTriple{100, 110, 120}));
    }
    // In a 32-bit cell pixel 3 starts at byte 12 of the row, and byte 15 is its alpha, which must
    // keep the sample's 200.
    if (colourType == 4 || colourType == 6) QCOMPARE(int(cell.ScanLine(2)[4 * 3 + 3]), 200);
}

void PicturesTest::badPngsShowTheErrorAndChangeNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    const std::vector<std::uint8_t> good = SamplePng(2);
    // The first half of a valid RGB PNG, so it ends before the image data does.
    QTest::newRow("cut short") << QByteArray(reinterpret_cast<const char*>(good.data()),
                                             qsizetype(good.size() / 2));
    QTest::newRow("not a PNG") << QByteArray("BM this is no picture at all");
    QTest::newRow("empty") << QByteArray();
    test::PngSpec wide; // 16 x 1 grey, then the header claims 2^30 columns
    wide.width = 16, wide.colourType = 0, wide.samples.assign(16, 7);
    // A valid file is built first and then only the width byte is changed, so the size check is
    // reached rather than an early parse failure.
    std::vector<std::uint8_t> huge = test::BuildPng(wide);
    huge[16] = 0x40; // IHDR width, big-endian, at byte 16 (the CRC no longer matches either)
    QTest::newRow("huge header") << QByteArray(reinterpret_cast<const char*>(huge.data()),
                                               qsizetype(huge.size()));
}

// Opens a good MAT first, then each bad PNG, and checks that exactly one message was shown and
// that the title, format and cell count are still those of good.mat.
void PicturesTest::badPngsShowTheErrorAndChangeNothing() {
    QFETCH(QByteArray, bytes);
    Fixture f;
    test::MatBuilder b(TFormat::RGB888);
    b.cell({8, 8, 0, 1, test::Pattern(192)});
    // A 24-bit MAT with one 8 x 8 cell gives the window a known state to compare against after the
    // failed open.
    f.window->OpenImage(f.write("good.mat", b.Build()));
    QVERIFY(test::Idle());
    f.window->OpenImage(f.write("bad.png", std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    QVERIFY(test::Idle());
    const QStringList shown = f.dialogs.takeMessages();
    // Exactly one message, and not an empty one.
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown[0].isEmpty());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - good.mat"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("24-bit RGB"));
    QCOMPARE(f.window->document().texture().GetCellCount(), 1);
}

// Columns: the name typed, the filter chosen (empty means none is queued), the mip slider
// position, and the file expected on disk.
void PicturesTest::saveImageAsWritesPngs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("mip");
    QTest::addColumn<QString>("written");
    QTest::newRow("picture by extension") << "pic.png"
                                          << "" << 0 << "pic.png";
    QTest::newRow("picture by type, a mip") << "pic"
                                            << "PNG picture (*.png)" << 1 << "pic.png";
    // A name ending in .png is saved as a PNG even when the MAT filter is chosen.
    QTest::newRow("the extension wins over the type")
        << "pic.png"
        << "Sith Engine Texture - MAT (*.mat)" << 0 << "pic.png";
    // The .veldos extension is added to "tex" from the chosen script filter.
    QTest::newRow("script with PNGs") << "tex"
                                      << "VELDO Script with PNGs (*.veldos)" << 0 << "tex.veldos";
    QTest::newRow("script with BMPs, as before")
        << "tex.veldos"
        << "VELDO Script with Bitmaps (*.veldos)" << 0 << "tex.veldos";
    QTest::newRow("BMP picture by type") << "pic"
                                         << "BMP picture (*.bmp)" << 0 << "pic.bmp";
}

void PicturesTest::saveImageAsWritesPngs() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, mip);
    QFETCH(QString, written);
    Fixture f;
    // A transparent 8-bit texture keying out index 5, with two mips.
    test::MatBuilder b(TFormat::INDEXT);
    b.cell({8, 8, 1, 3, test::Pattern(test::LevelBytes(8, 8, 3, 1), 4), 0, 5});
    f.window->OpenImage(f.write("t.mat", b.Build()));
    QVERIFY(test::Idle());
    // The slider picks the level that is shown and saved: 0 is the cell, and n is MipImage(0, n -
    // 1).
    test::child<QSlider>(f.window, "Mip_TrackBar")->setValue(mip);
    f.dialogs.saves << f.path(name.toStdString());
    // A filter is queued only when the row names one; otherwise the save prompt's default filter
    // stays.
    if (!type.isEmpty()) f.dialogs.saveFilters << type;
    f.trigger("FileSaveAs");
    f.expectNoSurprises();
    QCOMPARE(f.status(), "Saved " + written);
    // The save prompt must offer the PNG filter among its types.
    QVERIFY(f.dialogs.filtersAsked.last().contains("PNG picture (*.png)"));
    const TBMPARRAY& shown = f.window->document().texture();
    // Path of the file this row expects on disk.
    const std::string path = f.dir.file(written.toStdString());
    if (written == "pic.png") {
        // The level the sliders show, as an indexed PNG with the key index clear.
        const PngImage png = ReadPNG(path);
        QCOMPARE(int(png.colourType), 3);
        // The saved PNG must hold exactly the level the slider chose.
        QVERIFY(SamePixels(png.image, mip == 0 ? shown.CellImage(0) : shown.MipImage(0, mip - 1)));
        QVERIFY(png.image.Palette() == shown.CellImage(0).Palette());
        // In the PNG's palette alpha the key index 5 is fully clear and an ordinary index such as
        // 0 is opaque.
        QCOMPARE(int(png.paletteAlpha[5]), 0);
        QCOMPARE(int(png.paletteAlpha[0]), 255);
        // Saving a picture writes no MAT beside it.
        QVERIFY(!QFileInfo::exists(f.path("pic.mat")));
    } else if (written == "pic.bmp") {
        // A BMP picture matches the image as the image area draws it, not the stored cell.
        QVERIFY(SamePixels(ReadBMP(path).image,
                           test::child<app::ImageArea>(f.window, "Image1")->picture())); // as drawn
    } else {
        // Script rows write their cells and mips as side files named tex_Cell0_Mip1 and so on.
        // Only the chosen picture type may appear.
        const bool pngs = type.contains("PNGs");
        QVERIFY(QFileInfo::exists(f.path(pngs ? "tex_Cell0_Mip1.png" : "tex_Cell0_Mip1.bmp")));
        QVERIFY(!QFileInfo::exists(f.path(pngs ? "tex_Cell0.bmp" : "tex_Cell0.png")));
        // Opened again, the script gives the same texture.
        const TBMPARRAY before = shown;
        f.window->OpenImage(QString::fromStdString(path));
        QVERIFY(test::Idle());
        f.expectNoSurprises();
        QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("8-bit trans INDEXED"));
        QCOMPARE(f.window->document().texture().GetMipCount(), 2);
        QVERIFY(SamePixels(f.window->document().texture().CellImage(0), before.CellImage(0)));
        QVERIFY(SamePixels(f.window->document().texture().MipImage(0, 1), before.MipImage(0, 1)));
    }
}

// Saves an RGBA MAT as a PNG and checks that the PNG holds the stored pixels.
void PicturesTest::pngPictureKeepsAlphaUnpremultiplied() {
    Fixture f;
    test::MatBuilder b(TFormat::RGBA8888);
    b.cell({8, 8, 0, 1, test::Pattern(256, 9)});
    f.window->OpenImage(f.write("glow.mat", b.Build()));
    QVERIFY(test::Idle());
    f.dialogs.saves << f.path("glow.png");
    f.trigger("FileSaveAs");
    f.expectNoSurprises();
    const PngImage png = ReadPNG(f.dir.file("glow.png"));
    // Colour type 6 is the PNG type for RGB with alpha.
    QCOMPARE(int(png.colourType), 6);
    // The stored pixels, not the premultiplied ones drawn over the checkerboard.
    QVERIFY(SamePixels(ExpandToBGRA(png.image, nullptr, true),
                       ExpandToBGRA(f.window->document().texture().CellImage(0), nullptr, true)));
}

// Runs the MAT-to-PNG batch on one MAT in the configured container, then runs the BMP batch on the
// same file.
void PicturesTest::matBatchWritesPngsWhenChosen() {
    // The configured fixture supplies 16fall.cmp, which the memo reports as the colour map for
    // 16one.mat.
    Fixture f(true);
    test::MatBuilder m(TFormat::INDEX);
    // All 64 pixels are index 4, so any pixel read from the output can be checked against index 4.
    m.cell({8, 8, 0, 1, std::vector<std::uint8_t>(64, 4)});
    const QString mat = f.write("m/16one.mat", m.Build());
    f.dialogs.fileLists << QStringList{mat};
    f.trigger("BatchConvertMATPNG1");
    // The batch works in the background. The test polls until the form is no longer busy, and
    // gives up after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!test::child<app::BatchForm>(f.window, "BatchForm")->busy(), 20000);
    f.expectNoSurprises();
    QCOMPARE(test::child<QPlainTextEdit>(test::child<app::BatchForm>(f.window, "BatchForm"), "Memo1")
                 ->toPlainText()
                 .split('\n'),
             (QStringList{"1 File(s) selected to convert", "Saved MTS and png(s): 16one.mat cmp: 16fall.cmp",
                          "-Done-"}));
    // Choosing PNGs writes no BMP cell.
    QVERIFY(!QFileInfo::exists(f.path("m/16one_Cell0.bmp")));
    // An indexed PNG in the level's colour map, which builds the texture again.
    const PngImage png = ReadPNG(f.dir.file("m/16one_Cell0.png"));
    QCOMPARE(int(png.image.ScanLine(0)[0]), 4);
    // Entry 4 of the level 16 colour map is (4, 16, 255 - 4) = (4, 16, 251).
    QCOMPARE(png.image.Pixel(0, 0), RGBToColor(4, 16, 251));
    // The script refers to the PNG it was saved with, so building a MAT from it must give index 4
    // again, checked here at pixel (7, 7).
    const std::string rebuilt = BuildMatFromScript(f.dir.file("m/16one.veldos"), f.dir.file("again.mat"));
    TMAT reader(TFormat::BMP);
    QCOMPARE(int(reader.LoadFromFile(rebuilt, 0).CellImage(0).ScanLine(7)[7]), 4);

    // The BMP batch is as before.
    f.dialogs.fileLists << QStringList{mat};
    f.trigger("BatchConvertMATBMP1");
    QTRY_VERIFY_WITH_TIMEOUT(!test::child<app::BatchForm>(f.window, "BatchForm")->busy(), 20000);
    QVERIFY(QFileInfo::exists(f.path("m/16one_Cell0.bmp")));
}

// Each row gives a dither item, a metric item and a file name whose extension sets the picture
// type.
void PicturesTest::editorMapsPicturesToTheCurrentColourMap_data() {
    QTest::addColumn<int>("dither");
    QTest::addColumn<int>("metric");
    QTest::addColumn<QString>("file");
    QTest::newRow("none, RGB, BMP") << 0 << 0 << "p.bmp";
    QTest::newRow("Floyd-Steinberg, RGB, PNG") << 1 << 0 << "p.png";
    QTest::newRow("Floyd-Steinberg, OkLab, PNG") << 1 << 1 << "p.png";
}

// Makes a new 8-bit indexed texture from a 24-bit picture and checks that every pixel maps to its
// own colour map entry.
void PicturesTest::editorMapsPicturesToTheCurrentColourMap() {
    QFETCH(int, dither);
    QFETCH(int, metric);
    QFETCH(QString, file);
    Fixture f;
    f.loadTintedColourMap(7);
    // Every pixel is a colour of the colour map: each maps to its own entry,
    // whatever the dither and the metric.
    const Raster picture =
        Picture24(16, 16, [](int x, int y) { return Tinted(7)[std::size_t((16 * y + x * 5) % 256)]; });
    const std::string path = f.dir.file(file.toStdString());
    // The extension decides the writer, so the BMP and PNG rows reach the editor with the same
    // pixels.
    IsPngPath(path) ? WritePNG(picture, path) : WriteBMP(picture, path);
    f.dialogs.files << QString::fromStdString(path);
    QString mismatch, psnr;
    bool ditherOffered = false;
    // Modals are answered in the order they are queued: first the editor, then the conversion
    // window that adding the 24-bit picture opens.
    f.dialogs.modals << [&](QDialog* d) {
        AddPicture(d, 0, 0);
        psnr = d->findChild<QLabel*>("PsnrLabel")->text();
        // Read while the editor is still open, after the picture has been added.
        ditherOffered = test::child<QComboBox>(d, "DitherComboBox")->isEnabled();
        return ClickEditorOk(d);
    };
    f.dialogs.modals << Convert(dither, metric, &mismatch);
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    // The mismatch text names the file, its depth and the texture format that was chosen.
    QCOMPARE(mismatch, QFileInfo(QString::fromStdString(path)).fileName() +
                           " is a 24-bit picture; a texture of the format \"8-bit INDEXED\" takes 8-bit "
                           "pictures with a palette");
    QVERIFY(ditherOffered);
    // Every pixel is a palette colour, so the conversion loses nothing and reports an exact PSNR.
    QCOMPARE(psnr, QString("Cell 0 converted: PSNR exact"));
    const TBMPARRAY& t = f.window->document().texture();
    QCOMPARE(t.fmt(), std::string("8-bit INDEXED"));
    // The new texture takes the current colour map as its own.
    QVERIFY(t.GetCMP() == Tinted(7));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(int(t.CellImage(0).ScanLine(y)[x]), (16 * y + x * 5) % 256);
}

// Grey 120 over 4 x 2 pixels in a colour map of black and white (entry 1;
// every other entry black, so ties go to entry 0). RGB distance: 120 is
// nearer black. Floyd-Steinberg: row 0 runs 120 (black, error 120), 172.5
// (white, -82.5), 83.91 (black), 156.71 (white, -98.29), leaving 22.03,
// -2.55, 2.63 and -25.47 to row 1, which runs right to left: 94.53 (black),
// 163.99 (white), 77.63 (black), 175.99 (white). Ordered: the Bayer offsets of (0..3, 0) and (0..3, 1),
// ((n + 0.5) / 64 - 0.5) * 48 for n = 0 32 8 40 / 48 16 56 24, lift 120 past
// 127.5 only at (0, 1) and (2, 1). OkLab: grey 120 has L = 0.573, nearer
// white (L = 1) than black (L = 0).
void PicturesTest::editorDitherChoiceReachesTheCells_data() {
    QTest::addColumn<int>("dither");
    QTest::addColumn<int>("metric");
    QTest::addColumn<QList<int>>("indices");
    QTest::newRow("none") << 0 << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("Floyd-Steinberg") << 1 << 0 << QList<int>{0, 1, 0, 1, 1, 0, 1, 0};
    QTest::newRow("ordered") << 2 << 0 << QList<int>{0, 0, 0, 0, 1, 0, 1, 0};
    QTest::newRow("none, OkLab") << 0 << 1 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1};
}

// Converts grey 120 against a black and white colour map with each dither and metric, and compares
// the eight indices with the table.
void PicturesTest::editorDitherChoiceReachesTheCells() {
    QFETCH(int, dither);
    QFETCH(int, metric);
    QFETCH(QList<int>, indices);
    Fixture f;
    // Entry 1 is white and every other entry is black.
    TCMPPal palette{};
    palette[1] = {255, 255, 255};
    f.loadColourMap(CmpOf(palette));
    Raster picture(4, 2, PixelFormat::pf24bit);
    // Setting every byte to 120 makes every pixel grey 120, whatever the channel order.
    std::fill_n(picture.Bits(), picture.ByteCount(), std::uint8_t(120));
    WriteBMP(picture, f.dir.file("p.bmp"));
    f.dialogs.files << f.path("p.bmp");
    f.dialogs.modals << [](QDialog* d) {
        AddPicture(d, 0, 0);
        return ClickEditorOk(d);
    };
    f.dialogs.modals << Convert(dither, metric);
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    const Raster& cell = f.window->document().texture().CellImage(0);
    QList<int> got;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            got << cell.ScanLine(y)[x];
    QCOMPARE(got, indices);
}

// Adds a BMP as it is, then the same RGBA PNG twice, with conversions. Checks the PSNR label as
// cells are chosen and removed, then the transparent result and its saved MAT.
void PicturesTest::editorConvertsAlphaToTheClearIndex() {
    Fixture f;
    f.loadTintedColourMap(7);
    // An RGBA PNG: the left half clear, the right half palette entry 9.
    test::PngSpec s;
    s.width = s.height = 16;
    s.colourType = 6;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s.samples.insert(s.samples.end(), {9, 7, 246, std::uint16_t(x < 8 ? 100 : 128)});
    f.dialogs.files << f.write("a.png", test::BuildPng(s));
    // A BMP of the same size added as it is, first.
    Raster indexed(16, 16, PixelFormat::pf8bit);
    indexed.SetPalette(Tinted(7));
    WriteBMP(indexed, f.dir.file("i.bmp"));
    // Put first in the queue, so the first add takes i.bmp and the next adds take a.png.
    f.dialogs.files.prepend(f.path("i.bmp"));
    QStringList labels;
    f.dialogs.modals << [&labels](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        // Item 1 with no mips. The first click adds i.bmp, and this second click adds a.png, which
        // needs a conversion.
        AddPicture(d, 1, 0);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        auto* psnr = d->findChild<QLabel*>("PsnrLabel");
        labels << psnr->text();
        // Choosing cell 1 shows the PSNR of the converted PNG.
        test::child<QListWidget>(e, "CellsListBox")->setCurrentRow(1);
        e->CellsListBoxClick();
        labels << psnr->text();
        // Removing the first cell: the converted one becomes cell 0, its PSNR with it.
        test::child<QListWidget>(e, "CellsListBox")->setCurrentRow(0);
        QTest::mouseClick(test::child<QPushButton>(e, "RemoveCellButton"), Qt::LeftButton);
        labels << psnr->text();
        // The third queued file is a.png again. It is converted a second time and becomes Cell1.
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton); // a.png again: Cell1
        return ClickEditorOk(d);
    };
    f.dialogs.files << f.path("a.png");
    // One conversion answer for each add of a.png.
    f.dialogs.modals << Convert(0, 0) << Convert(0, 0);
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    QCOMPARE(labels[0], QString()); // cell 0 was added as it was
    // Alpha 100 counts as clear: the clear index stands for a faint colour.
    QVERIFY2(QRegularExpression("^Cell 1 converted: PSNR \\d+\\.\\d\\d dB$").match(labels[1]).hasMatch(),
             qPrintable(labels[1]));
    // The label keeps its dB figure and only renumbers the cell.
    QCOMPARE(labels[2], QString(labels[1]).replace("Cell 1", "Cell 0"));
    const TBMPARRAY& t = f.window->document().texture();
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("8-bit trans INDEXED"));
    QCOMPARE(t.GetCellCount(), 2);
    // Format item 1 was added with mips 0, so the texture has no mips.
    QCOMPARE(t.GetMipCount(), 0);
    QVERIFY(t.isTransparent);
    QCOMPARE(t.keyIndex, 0);
    for (int c = 0; c < 2; ++c)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(int(t.CellImage(c).ScanLine(5)[x]), x < 8 ? 0 : 9);
    // Saved and read back as the game reads it.
    f.dialogs.saves << f.path("a.mat");
    f.trigger("FileSaveAs");
    TMAT reader(TFormat::BMP);
    // Read back with a separate MAT reader to check what was written to disk.
    const TBMPARRAY back = reader.LoadFromFile(f.dir.file("a.mat"), 0);
    QCOMPARE(back.fmt(), std::string("8-bit trans INDEXED"));
    QVERIFY(SamePixels(back.CellImage(1), t.CellImage(1)));
}

// Makes a 16-bit RGB565 texture with two mips from a checkerboard PNG, and checks that each mip
// keeps the cell's mean linear luminance within 1%.
void PicturesTest::editorMakesLinearLightMipsFor565() {
    Fixture f;
    // A 1-pixel black and white checkerboard: its mips must keep its
    // brightness (a box filter on sRGB values makes them 57% too dark).
    const Raster checker = Picture24(32, 32, [](int x, int y) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        return RGBTriple{v, v, v};
    });
    // Written as a PNG so that the editor receives a 24-bit picture and converts it.
    f.write("c.png", EncodePNG(checker));
    f.dialogs.files << f.path("c.png");
    bool metricOffered = true;
    f.dialogs.modals << [&metricOffered](QDialog* d) {
        // Format item 2 with two mips, which the checks below expect as "16-bit RGB565".
        AddPicture(d, 2, 2);
        metricOffered = test::child<QComboBox>(d, "MetricComboBox")->isEnabled();
        return ClickEditorOk(d);
    };
    f.dialogs.modals << Convert(0, 0);
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    // RGB565 has no palette, so the metric box stays disabled.
    QVERIFY(!metricOffered); // no palette to measure against
    const TBMPARRAY& t = f.window->document().texture();
    QCOMPARE(t.fmt(), std::string("16-bit RGB565"));
    QCOMPARE(t.CellImage(0).pixelFormat(), PixelFormat::pf16bit);
    QCOMPARE(t.GetMipCount(), 2);
    const double full = MeanLinearLuminance(ExpandToBGRA(t.CellImage(0)));
    for (int m = 0; m < 2; ++m) {
        const Raster mip = ExpandToBGRA(t.MipImage(0, m));
        // The 32-pixel cell gives mips 16 and 8 pixels wide.
        QCOMPARE(mip.Width(), 16 >> m);
        // The ratio to the full level's luminance must stay within 1% of 1.
        QVERIFY2(std::abs(MeanLinearLuminance(mip) / full - 1) < 0.01, qPrintable(QString::number(m)));
    }
}

// Adds a PNG that already matches the texture format, once indexed and once RGBA, and checks that
// no conversion runs and that the cells keep the files' pixels.
void PicturesTest::editorAddsMatchingPngsAsTheyAre() {
    Fixture f;
    // An indexed PNG under "8-bit " and an RGBA one under "32-bit 8888": no
    // conversion is offered, and the cells hold the files' own pixels.
    f.dialogs.files << f.write("i.png", SamplePng(3));
    QString psnr = "unset";
    f.dialogs.modals << [&psnr](QDialog* d) {
        AddPicture(d, 0, 0);
        psnr = d->findChild<QLabel*>("PsnrLabel")->text();
        return ClickEditorOk(d);
    };
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    // The PSNR label stays empty because no conversion ran.
    QCOMPARE(psnr, QString());
    // The cell equals the file as ReadPNG decodes it.
    QVERIFY(SamePixels(f.window->document().texture().CellImage(0), ReadPNG(f.dir.file("i.png")).image));

    f.dialogs.files << f.write("c.png", SamplePng(6));
    f.dialogs.modals << [](QDialog* d) {
        // Starts the editor again with an empty texture and its current colour map, then enables
        // the format box so item 6 can be chosen.
        static_cast<app::EditMatForm*>(d)->start(TBMPARRAY(), static_cast<app::EditMatForm*>(d)->colourMap());
        test::child<QComboBox>(static_cast<app::EditMatForm*>(d), "FormatComboBox")->setEnabled(true);
        AddPicture(d, 6, 0);
        return ClickEditorOk(d);
    };
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("32-bit RGBA"));
    // The RGBA sample at (3, 2) is (90, 60, 100).
    QCOMPARE(f.window->document().texture().CellImage(0).Pixel(3, 2), RGBToColor(90, 60, 100));
}

// Converts an RGBA PNG into a transparent 8-bit texture with two mips in one editor session, and
// checks every level.
void PicturesTest::editorMakesATransparent8BitTextureWithMipsInOneStep() {
    Fixture f;
    f.loadTintedColourMap(7);
    // A true-colour PNG with alpha: the left half clear, the right half entry 9.
    test::PngSpec s;
    s.width = s.height = 16;
    s.colourType = 6;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s.samples.insert(s.samples.end(), {9, 7, 246, std::uint16_t(x < 8 ? 0 : 255)});
    f.dialogs.files << f.write("a.png", test::BuildPng(s));
    f.dialogs.modals << [](QDialog* d) {
        // Format item 1 with two mips, so the conversion has to make the transparent cell and its
        // mips in one pass.
        AddPicture(d, 1, 2);
        return ClickEditorOk(d);
    };
    f.dialogs.modals << Convert(0, 0);
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    const TBMPARRAY& a = f.window->document().texture();
    QCOMPARE(QString::fromStdString(a.fmt()), QString("8-bit trans INDEXED"));
    QCOMPARE(a.CellMipCount(0), 2);
    // Every level keeps the clear half clear and the opaque half entry 9.
    for (int level = 0; level <= 2; ++level) {
        // Level 0 is the cell; level n is GetMip(0, n - 1).
        const Raster image = level == 0 ? a.GetCell(0) : a.GetMip(0, level - 1);
        QCOMPARE(int(image.ScanLine(0)[0]), 0);
        // The last column is taken from each level's own width.
        QCOMPARE(int(image.ScanLine(0)[image.Width() - 1]), 9);
    }
}

// Qt Test's main runs every PicturesTest slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
