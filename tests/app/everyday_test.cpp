// What a modder meets in everyday use of the desktop program: the first
// start, batches without a level colour map, failed opens, what the screen
// says about the texture, the file dialogs and the recent files. Driven
// through actions, clicks and keys, with dialogs answered by the test.
#include "AppFixture.h"
#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/ConvertPicture.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Settings.h"
#include "app/TextureDocument.h"
#include "app/TextureEditor.h"
#include "colormap/ColorMap.h"
#include "formats/Bmp.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

using namespace veldo;

namespace {

// Wraps the shared fixture. The window is built only by start(), from the fixture's settings and
// dialogs, so anything set in settings before start() is what the window sees when it is
// constructed.
struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    void start() { window = std::make_unique<app::MainWindow>(settings, dialogs); }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    // Reads the label named "StatusPanel" followed by the number, so status(1) reads
    // "StatusPanel1".
    QString status(int i) { return test::child<QLabel>(window, "StatusPanel" + QString::number(i))->text(); }
    // A failing QVERIFY returns from this helper only, but the failure is still recorded against
    // the running test function.
    void waitForBatch() { QVERIFY(test::BatchDone(*window)); }
    QStringList log() { return test::BatchLog(*window); }
};

// Builds MAT file bytes with `cells` cells, each w x h with `levels` levels. When `pixels` is
// empty, each cell gets a pattern seeded by its cell index, so cells differ. Otherwise the same
// given bytes go into every cell.
std::vector<std::uint8_t> Mat(TFormat format, int cells, int w, int h, int levels,
                              std::vector<std::uint8_t> pixels = {}, int transparent = 0) {
    test::MatBuilder b(format);
    // Bytes per pixel come from the builder's header. For example, a 16-bit format gives 2 and a
    // 32-bit format gives 4.
    const int bpp = b.header.bits / 8;
    for (int c = 0; c < cells; ++c)
        b.cell({w, h, transparent, levels,
                pixels.empty() ? test::Pattern(test::LevelBytes(w, h, levels, bpp), unsigned(c)) : pixels});
    // Only the two CMP-indexed formats carry a palette trailer, and it is the ramp palette.
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        b.trailer = test::PaletteBytes(test::RampPalette());
    return b.Build();
}

// A BMP of 4 bits per pixel, which the reader does not decode.
std::vector<std::uint8_t> FourBitBmp(int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes. For w = 64 this gives (256 + 31) / 32 = 8
    // words, which is 32 bytes per row.
    const int row = ((w * 4 + 31) / 32) * 4;
    // The pixel data starts after the 14-byte file header, the 40-byte info header and 16
    // four-byte palette entries, so at 118. For 64 x 8 the whole file is 118 + 32 * 8 = 374 bytes.
    const std::uint32_t offset = 14 + 40 + 16 * 4, size = offset + std::uint32_t(row * h);
    std::vector<std::uint8_t> b;
    // All header fields are written little-endian, with the low byte first.
    auto u16 = [&](std::uint32_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    b.push_back('B'), b.push_back('M');
    // This is the file header: total size, a reserved zero, then the offset of the pixel data.
    u32(size), u32(0), u32(offset);
    // This is the info header: its own size of 40, width, height, one plane, 4 bits per pixel, no
    // compression, and the image byte count.
    u32(40), u32(std::uint32_t(w)), u32(std::uint32_t(h)), u16(1), u16(4), u32(0),
        u32(std::uint32_t(row * h));
    // These are the resolution fields, followed by 16 palette colours used and 0 marked important.
    u32(2835), u32(2835), u32(16), u32(0);
    // Each entry repeats one byte in its three colour bytes and leaves the fourth byte zero. For
    // example, i = 2 gives 0x222222 and i = 15 gives 0xFFFFFF.
    for (int i = 0; i < 16; ++i)
        u32(std::uint32_t(i * 0x111111));
    // Pads the vector out to `size`, filling every pixel byte with the same value.
    b.resize(size, 0x12);
    return b;
}

// Makes a raster of the given pixel format whose bytes are a pattern seeded by `seed`, so
// different seeds give different pictures.
Raster Filled(int w, int h, PixelFormat pf, unsigned seed) {
    Raster r(w, h, pf);
    const auto p = test::Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    return r;
}

// An 8 x 8 8-bit picture of one index in a gray ramp palette, the ramp
// reversed when asked.
Raster OneIndex(std::uint8_t index, bool reversed) {
    // Every one of the 64 pixels holds `index`. With the reversed ramp, index 10 shows palette
    // entry 10, which is gray 255 - 10 = 245.
    Raster r(8, 8, PixelFormat::pf8bit);
    TCMPPal pal{};
    for (int i = 0; i < 256; ++i) {
        const auto v = std::uint8_t(reversed ? 255 - i : i);
        pal[std::size_t(i)] = {v, v, v};
    }
    r.SetPalette(pal);
    std::fill(r.Bits(), r.Bits() + r.ByteCount(), index);
    return r;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int count = 0;
    // Returns false so the paint event still reaches the widget. It is only counted, never
    // swallowed.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

} // namespace

// Qt runs cleanup after each test function, so every test's queued dialog answers are checked by
// test::CheckDialogs before the next test starts.
class EverydayTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void firstStartShowsOnlyTheWindow_data();
    void firstStartShowsOnlyTheWindow();
    void matsToScriptsWithoutTheLevelsColourMap_data();
    void matsToScriptsWithoutTheLevelsColourMap();
    void editorIsThereWheneverATextureIsShown_data();
    void editorIsThereWheneverATextureIsShown();
    void failedOpensLeaveTheScreenAsItWas_data();
    void failedOpensLeaveTheScreenAsItWas();
    void captionNamesEditorAndBrowserResults();
    void typedLightLevelApplies();
    void colourMapBoxNamesTheLoadedFile();
    void tiledViewShowsTheCurrentPicture();
    void progressBarIsFullAfterDone();
    void loadTimeLeavesOutTheChooser();
    void saveWithNothingShownWritesNothing();
    void readoutTextsShowWhole_data();
    void readoutTextsShowWhole();
    void secondPaletteIsConvertedOrRefused_data();
    void secondPaletteIsConvertedOrRefused();
    void savingAPicturesPaletteAsMatAsksFirst_data();
    void savingAPicturesPaletteAsMatAsksFirst();
    void paletteFileTypeFollowsTheExtension_data();
    void paletteFileTypeFollowsTheExtension();
    void recentFilesAreAbsoluteAndReportsNamed();
    void fileShortcutsWithControl_data();
    void fileShortcutsWithControl();
    void leavingWithAnUnsavedEditorResultAsks_data();
    void leavingWithAnUnsavedEditorResultAsks();
    void secondaryWindowsOpenOverTheMainWindow_data();
    void secondaryWindowsOpenOverTheMainWindow();
    void windowTitlesAndVersion();
};

// The first row sets no container. The second sets a path to a file that is never written.
void EverydayTest::firstStartShowsOnlyTheWindow_data() {
    QTest::addColumn<QString>("container"); // "" none, "missing", or a file written
    QTest::addColumn<QString>("status");    // what status panel 1 says, in part ("" empty)
    QTest::newRow("nothing configured") << ""
                                        << "";
    QTest::newRow("configured, missing") << "missing"
                                         << "gone/res.gob";
}

// On a first start, even a configured container that is missing must not pop up a message box.
// Only status panel 1 speaks, naming the path and pointing to Options, and the colour map box
// stays empty.
void EverydayTest::firstStartShowsOnlyTheWindow() {
    QFETCH(QString, container);
    QFETCH(QString, status);
    Fixture f;
    // The path is set before start() because the window reads its settings when it is constructed.
    if (container == "missing") f.settings.setContainerPath(f.path("gone/res.gob"));
    f.start();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    if (status.isEmpty()) {
        QCOMPARE(f.status(1), QString());
    } else {
        QVERIFY2(f.status(1).contains(status) && f.status(1).contains("Options"), qPrintable(f.status(1)));
    }
    // With no container read, the colour map box lists no entries.
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->count(), 0);
}

// Crosses the two ways of converting a folder's MATs with whether a container is set. The
// container, when there is one, holds a colour map but not the level's dflt.cmp.
void EverydayTest::matsToScriptsWithoutTheLevelsColourMap_data() {
    QTest::addColumn<bool>("folder");    // "Browse mat's in folder" > "Convert All", else the batch
    QTest::addColumn<bool>("container"); // a container without the level's colour map, else none
    QTest::newRow("batch, container without dflt.cmp") << false << true;
    QTest::newRow("batch, no container") << false << false;
    QTest::newRow("folder, container without dflt.cmp") << true << true;
    QTest::newRow("folder, no container") << true << false;
}

void EverydayTest::matsToScriptsWithoutTheLevelsColourMap() {
    QFETCH(bool, folder);
    QFETCH(bool, container);
    Fixture f;
    // The only entry in this container is misc\16fall.cmp, so a lookup for dflt.cmp finds nothing.
    if (container)
        f.settings.setContainerPath(
            f.write("cfg/level.gob", test::BuildGob({{"misc\\16fall.cmp", test::TintedCmp(16)}})));
    f.start();
    QVERIFY(f.dialogs.messages.isEmpty());
    // The RGB565 floor needs no colour map. In the INDEX wall every pixel holds index 4, so its
    // colour depends entirely on which palette the conversion picks.
    const QString floor = f.write("m/floor.mat", Mat(TFormat::RGB565, 1, 8, 8, 1));
    const QString wall =
        f.write("m/wall.mat", Mat(TFormat::INDEX, 1, 8, 8, 1, std::vector<std::uint8_t>(64, 4)));
    if (folder) {
        // The folder answer is queued twice, both times m. The log below expects the textures to
        // be converted into m, which keeps the source and the destination the same folder.
        f.dialogs.files << f.path("m") << f.path("m");
        f.action("Browsematsinfolder1")->trigger();
        QTest::mouseClick(
            test::child<QPushButton>(test::child<app::Tgobview>(f.window, "gobview"), "ConvertToBmp"),
            Qt::LeftButton);
    } else {
        // The batch asks once for a list of files, and both MATs are given in that one answer.
        f.dialogs.fileLists << QStringList{floor, wall};
        f.action("BatchConvertMATBMP1")->trigger();
    }
    f.waitForBatch();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    // The folder path adds its summary line at index 2, just before "-Done-". The batch path
    // instead starts the log with the number of files selected.
    QStringList expected{"Saved MTS and bmp(s): floor.mat cmp: none needed",
                         "Saved MTS and bmp(s): wall.mat cmp: built-in (dflt.cmp not found)", "-Done-"};
    if (!folder) expected.prepend("2 File(s) selected to convert");
    if (folder) expected.insert(2, "2 texture(s) converted into " + QDir::toNativeSeparators(f.path("m")));
    QCOMPARE(f.log(), expected);
    QVERIFY(QFileInfo::exists(f.path("m/floor.veldos")));
    // Because dflt.cmp is absent, the wall's index 4 must come out as entry 4 of the built-in
    // default palette in the written BMP.
    const RGBTriple c = DefaultCMPPal()[4];
    QCOMPARE(ReadBMP(f.dir.file("m/wall_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(c.r, c.g, c.b));
}

void EverydayTest::editorIsThereWheneverATextureIsShown_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("8-bit MAT") << int(TFormat::INDEX);
    QTest::newRow("16-bit MAT") << int(TFormat::RGB565);
    QTest::newRow("32-bit MAT") << int(TFormat::RGBA8888);
}

// Opens a 2-cell texture in each bit depth. The cell editor offered by AddCell must then list both
// cells, whatever the format.
void EverydayTest::editorIsThereWheneverATextureIsShown() {
    QFETCH(int, format);
    Fixture f;
    f.start();
    // Before any texture is shown, the AddCell action is disabled.
    QVERIFY(!f.action("AddCell")->isEnabled()); // nothing shown yet
    f.dialogs.files << f.write("t.mat", Mat(TFormat(format), 2, 16, 16, 1));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    QVERIFY(f.action("AddCell")->isEnabled());
    QVERIFY(f.action("AddCellPopup")->isEnabled());
    int cellsInEditor = -1;
    // This handler counts the editor's cell list and rejects the dialog, so the open texture is
    // left as it was.
    f.dialogs.modals << [&](QDialog* d) {
        cellsInEditor = d->findChild<QListWidget*>("CellsListBox")->count();
        return int(QDialog::Rejected);
    };
    f.action("AddCell")->trigger();
    QCOMPARE(cellsInEditor, 2);
    QVERIFY(f.dialogs.unexpected.isEmpty());
}

void EverydayTest::failedOpensLeaveTheScreenAsItWas_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // what the one box says, in part
    // A 64 x 8 picture at 4 bits per pixel, which the reader refuses with a message.
    const std::vector<std::uint8_t> four = FourBitBmp(64, 8);
    QTest::newRow("4-bit BMP") << "four.bmp"
                               << QByteArray(reinterpret_cast<const char*>(four.data()),
                                             qsizetype(four.size()))
                               << "bitmap format not supported";
    QTest::newRow("text named .veldos")
        << "notes.veldos" << QByteArray("just some notes\n") << "Cannot open notes.veldos";
    // The script's lines end in CR LF. It lists one texture file, and that file is never written.
    QTest::newRow("script naming a missing BMP")
        << "s.veldos" << QByteArray("FORMAT: 24-bit RGB\r\nTEXTURES: 1\r\ngone.bmp\r\n")
        << "gone.bmp no longer exists";
}

// A good texture is opened first and its caption, recent list, palette and picture are saved. A
// failed open must then show exactly one message box and change none of these.
void EverydayTest::failedOpensLeaveTheScreenAsItWas() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Fixture f;
    f.start();
    // This 16 x 16 texture is what makes the width label read "16" at the end.
    f.dialogs.files << f.write("good.mat", Mat(TFormat::INDEXCMP, 1, 16, 16, 1));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    const QString caption = f.window->windowTitle();
    const QStringList recent = f.window->recentFiles().items();
    const TCMPPal palette = f.window->document().colourMap().GetRGB();
    const Raster picture = test::child<app::ImageArea>(f.window, "Image1")->picture();

    f.dialogs.files << f.write(name.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    const QStringList shown = f.dialogs.takeMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(message), qPrintable(shown[0]));
    QCOMPARE(f.window->windowTitle(), caption);
    QCOMPARE(f.window->recentFiles().items(), recent);
    QVERIFY(f.window->document().colourMap().GetRGB() == palette);
    // Byte counts are compared first so that std::equal cannot read past the end of a shorter
    // second picture.
    QCOMPARE(test::child<app::ImageArea>(f.window, "Image1")->picture().ByteCount(), picture.ByteCount());
    QVERIFY(std::equal(picture.Bits(), picture.Bits() + picture.ByteCount(),
                       test::child<app::ImageArea>(f.window, "Image1")->picture().Bits()));
    QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("16"));
}

// After an open, the caption names the file. Once the editor's result replaces the texture, the
// caption marks it edited and not saved. A texture picked in the container view then names itself.
void EverydayTest::captionNamesEditorAndBrowserResults() {
    Fixture f;
    f.start();
    f.window->OpenImage(f.write("m/a.mat", Mat(TFormat::RGB565, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - a.mat"));
    // An editor result is not the file any more.
    f.dialogs.modals << [](QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        return d->result();
    };
    f.action("AddCell")->trigger();
    QCOMPARE(f.window->windowTitle(), QString("Veldo - a.mat (edited) - not saved"));
    // A texture clicked in the browser names itself.
    f.write("m/b.mat", Mat(TFormat::RGB888, 1, 8, 8, 1));
    f.dialogs.files << f.path("m");
    f.action("Browsematsinfolder1")->trigger();
    app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
    // QList::value(0) gives null when no item ends with "b.mat", which is why the pointer is
    // checked before it is clicked.
    QListWidgetItem* item =
        test::child<QListWidget>(v, "ListBox1")->findItems("b.mat", Qt::MatchEndsWith).value(0);
    QVERIFY(item);
    // Clicks the centre of the item's rectangle, in viewport coordinates, as a user would.
    QTest::mouseClick(test::child<QListWidget>(v, "ListBox1")->viewport(), Qt::LeftButton, {},
                      test::child<QListWidget>(v, "ListBox1")->visualItemRect(item).center());
    QVERIFY(test::Idle());
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("24-bit RGB"));
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat"));
    QVERIFY(f.dialogs.unexpected.isEmpty() && f.dialogs.messages.isEmpty());
}

void EverydayTest::typedLightLevelApplies() {
    Fixture f;
    f.start();
    f.window->show();
    f.window->OpenImage(
        f.write("w.mat", Mat(TFormat::INDEX, 1, 8, 8, 1, std::vector<std::uint8_t>(64, 200))));
    QVERIFY(test::Idle());
    // A separately built colour map, remapped to the same level, gives the expected colours. These
    // are then compared at index 200, the index of every pixel in the texture.
    TCMP lit;
    QLineEdit* edit = test::child<QLineEdit>(f.window, "Edit_LightLevel");
    edit->setFocus();
    edit->selectAll();
    // selectAll first, so the typed "10" replaces the current text rather than adding to it.
    QTest::keyClicks(edit, "10");
    QTest::keyClick(edit, Qt::Key_Return);
    lit.LightLevelRemap(10);
    QCOMPARE(f.window->document().colourMap().GetRGB()[200], lit.GetRGB()[200]);
    QCOMPARE(test::ShownColour(*f.window), RGBToColor(lit.GetRGB()[200]));
    // The buttons step on from the typed level.
    QTest::mouseClick(f.window->findChild<QWidget*>("UpDown_LightLevelUp"), Qt::LeftButton);
    QCOMPARE(edit->text(), QString("11"));
    lit.LightLevelRemap(11);
    QCOMPARE(test::ShownColour(*f.window), RGBToColor(lit.GetRGB()[200]));
}

void EverydayTest::colourMapBoxNamesTheLoadedFile() {
    Fixture f;
    f.settings.setContainerPath(
        f.write("cfg/res.gob", test::BuildGob({{"misc\\16fall.cmp", test::TintedCmp(16)}})));
    f.start();
    // The change handler is called directly as well as setting the index. This way the first entry
    // is loaded whether or not a signal joins the two.
    test::child<QComboBox>(f.window, "ComboBox1")->setCurrentIndex(0);
    f.window->ComboBox1Change(0);
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), QString("misc\\16fall.cmp"));
    f.dialogs.files << f.write("night.cmp", test::TintedCmp(3));
    f.action("LoadColorMapCMP1")->trigger();
    // Once a colour map is loaded from a file, the box shows that file's name in place of the
    // container entry.
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), QString("night.cmp"));
}

void EverydayTest::tiledViewShowsTheCurrentPicture() {
    Fixture f;
    f.start();
    // The pixel bytes are in B, G, R order, so red sets byte i + 2 and blue sets byte i of each
    // 3-byte pixel.
    std::vector<std::uint8_t> red(16 * 16 * 3, 0), blue(16 * 16 * 3, 0);
    for (std::size_t i = 0; i < red.size(); i += 3)
        red[i + 2] = 255, blue[i] = 255; // B,G,R
    f.window->OpenImage(f.write("red.mat", Mat(TFormat::RGB888, 1, 16, 16, 1, red)));
    QVERIFY(test::Idle());
    f.action("ViewTiled1")->trigger();
    QWidget* tiled = test::child<app::TiledView>(f.window, "ViewTiled");
    QVERIFY(QTest::qWaitForWindowExposed(tiled));
    QCOMPARE(tiled->grab().toImage().pixelColor(20, 20), QColor(255, 0, 0));
    // The open window is painted again when the main window's picture changes.
    PaintCounter paints;
    tiled->installEventFilter(&paints);
    f.window->OpenImage(f.write("blue.mat", Mat(TFormat::RGB888, 1, 16, 16, 1, blue)));
    QVERIFY(test::Idle());
    // Waits until the tiled window has been repainted before it is grabbed again.
    QTRY_VERIFY(paints.count > 0);
    QCOMPARE(tiled->grab().toImage().pixelColor(20, 20), QColor(0, 0, 255));
}

void EverydayTest::progressBarIsFullAfterDone() {
    Fixture f;
    f.start();
    for (const char* name : {"m/a.mat", "m/b.mat", "m/c.mat"})
        f.write(name, Mat(TFormat::RGB565, 1, 8, 8, 1));
    // Both folder answers name m, as in the folder conversion above.
    f.dialogs.files << f.path("m") << f.path("m");
    f.action("Browsematsinfolder1")->trigger();
    QTest::mouseClick(
        test::child<QPushButton>(test::child<app::Tgobview>(f.window, "gobview"), "ConvertToBmp"),
        Qt::LeftButton);
    f.waitForBatch();
    QCOMPARE(f.log().last(), QString("-Done-"));
    QProgressBar* bar =
        test::child<QProgressBar>(test::child<app::BatchForm>(f.window, "BatchForm"), "ProgressBar1");
    // After "-Done-", the progress bar must stand at its maximum and not a step short of it.
    QCOMPARE(bar->value(), bar->maximum());
}

void EverydayTest::loadTimeLeavesOutTheChooser() {
    Fixture f;
    f.start();
    // The 8-bit BMP makes opening it ask for a chooser dialog.
    WriteBMP(Filled(8, 8, PixelFormat::pf8bit, 1), f.dir.file("p.bmp"));
    // The load time is known, and shown, before the chooser opens.
    QString whileChoosing;
    // Records status panel 1 while the chooser is still open, then accepts it. The load time must
    // already be shown at that point, and must be unchanged afterwards.
    f.dialogs.modals << [&](QDialog* d) {
        whileChoosing = f.status(1);
        QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        return d->result();
    };
    f.dialogs.files << f.path("p.bmp");
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    // Only the load time may appear. For example, "bmp loaded in 12 ms" matches, while a longer
    // text or one that adds the chooser's time does not.
    QVERIFY2(QRegularExpression("^bmp loaded in \\d+ ms$").match(whileChoosing).hasMatch(),
             qPrintable(whileChoosing));
    QCOMPARE(f.status(1), whileChoosing);
}

void EverydayTest::saveWithNothingShownWritesNothing() {
    Fixture f;
    f.start();
    // With nothing open, Save As must stop at a message. It asks for no file name and leaves the
    // status empty.
    f.action("FileSaveAs")->trigger();
    const QStringList shown = f.dialogs.takeMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].startsWith("There is no texture to save"));
    QVERIFY(f.dialogs.unexpected.isEmpty()); // no save dialog was asked for
    QCOMPARE(f.status(1), QString());
}

// Each row holds a wide value its readout can show. The value is set into the label and must fit
// in full.
void EverydayTest::readoutTextsShowWhole_data() {
    QTest::addColumn<QString>("label"); // object name
    QTest::addColumn<QString>("text");
    QTest::newRow("position") << "StatusPanel0"
                              << "(484, 484)";
    QTest::newRow("palette cell") << "LabelIndex"
                                  << "Cell 255";
    QTest::newRow("format") << "LabelFormat"
                            << "8-bit INDEXED trans int CMP";
    QTest::newRow("channels") << "LabelRGB"
                              << "255, 255, 255, 255 (0xFFFF)";
}

void EverydayTest::readoutTextsShowWhole() {
    QFETCH(QString, label);
    QFETCH(QString, text);
    Fixture f;
    f.start();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* l = f.window->findChild<QLabel*>(label);
    QVERIFY(l);
    l->setText(text);
    // The label's content width must be at least the width the font needs for the text. Otherwise
    // the readout would be clipped.
    QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(text),
             qPrintable(QString("%1 wide for %2")
                            .arg(l->contentsRect().width())
                            .arg(l->fontMetrics().horizontalAdvance(text))));
}

void EverydayTest::secondPaletteIsConvertedOrRefused_data() {
    QTest::addColumn<bool>("convert"); // the user converts the picture, else declines
    QTest::newRow("converted to the texture's palette") << true;
    QTest::newRow("declined: not added") << false;
}

// A texture is built from two 8-bit BMPs that show the same index under different palettes. Adding
// the second one brings up a mismatch dialog. Converting adds it in the texture's palette, and
// declining leaves only the first cell and shows one message.
void EverydayTest::secondPaletteIsConvertedOrRefused() {
    QFETCH(bool, convert);
    Fixture f;
    f.start();
    WriteBMP(OneIndex(10, false), f.dir.file("a.bmp")); // gray 10
    WriteBMP(OneIndex(10, true), f.dir.file("b.bmp"));  // gray 245, in another palette
    f.dialogs.files << f.path("a.bmp") << f.path("b.bmp");
    QString why;
    // First modal: the editor. It selects format entry 0, presses Add Cell twice and accepts.
    f.dialogs.modals << [&](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(0);
        e->FormatComboBoxClick();
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        QTest::mouseClick(test::child<QPushButton>(e, "OKButton"), Qt::LeftButton);
        return d->result();
    };
    // Second modal: the mismatch dialog. Its text is kept for the check below, and then Convert or
    // Cancel is pressed according to the row.
    f.dialogs.modals << [&](QDialog* d) {
        why = d->findChild<QLabel*>("MismatchLabel")->text();
        QTest::mouseClick(d->findChild<QPushButton*>(convert ? "ConvertButton" : "CancelButton"),
                          Qt::LeftButton);
        return d->result();
    };
    f.action("Createnewmatfrombmps1")->trigger();
    QVERIFY2(why.contains("palette other than the texture's"), qPrintable(why));
    QVERIFY(f.dialogs.unexpected.isEmpty());
    const TBMPARRAY& t = f.window->document().texture();
    QCOMPARE(t.GetCellCount(), convert ? 2 : 1);
    if (convert) {
        // The second cell shows the picture's own gray, in the texture's palette.
        const Raster cell = t.GetCell(1);
        // The second cell's pixel index must look up gray 245 in the texture's palette, which is
        // the colour b.bmp showed. In a.bmp's ramp that is index 245, not index 10.
        QCOMPARE(t.GetCMP()[cell.ScanLine(0)[0]], (RGBTriple{245, 245, 245}));
    } else {
        const QStringList shown = f.dialogs.takeMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].contains("b.bmp has a palette other than the texture's"));
    }
}

void EverydayTest::savingAPicturesPaletteAsMatAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("saved without the palette") << true;
    QTest::newRow("not saved") << false;
}

void EverydayTest::savingAPicturesPaletteAsMatAsksFirst() {
    QFETCH(bool, yes);
    Fixture f;
    f.start();
    // The picture shows index 10 through a reversed ramp palette, so saving it as a MAT would lose
    // the colours it shows.
    WriteBMP(OneIndex(10, true), f.dir.file("p.bmp"));
    f.dialogs.modals << [](QDialog* d) {
        // The chooser is accepted with its OK button.
        QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton); // "8 bit texture"
        return d->result();
    };
    f.dialogs.files << f.path("p.bmp");
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    f.dialogs.saves << f.path("p.mat");
    // The answer to the one question is queued. True saves the texture without the palette, and
    // false writes nothing.
    f.dialogs.answers << yes;
    f.action("FileSaveAs")->trigger();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY2(f.dialogs.questions[0].contains("keeps no palette"), qPrintable(f.dialogs.questions[0]));
    QCOMPARE(QFileInfo::exists(f.path("p.mat")), yes);
    QCOMPARE(f.status(1), yes ? QString("Saved p.mat") : QString());
}

// The file content follows a known typed extension even when another type is selected. With no
// extension, the selected type's extension is added. An unknown extension is kept as typed, and
// the content takes the selected type's format.
void EverydayTest::paletteFileTypeFollowsTheExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("type"); // the file type selected in the dialog
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow(".gpl under the PAL type") << "p.gpl"
                                             << "Paint Shop Pro .pal (*.pal)"
                                             << "p.gpl" << QByteArray("GIMP Palette");
    QTest::newRow(".pal under the GPL type") << "p.pal"
                                             << "Gimp .gpl (*.gpl)"
                                             << "p.pal" << QByteArray("JASC-PAL");
    QTest::newRow("no extension: the type's") << "p"
                                              << "Gimp .gpl (*.gpl)"
                                              << "p.gpl" << QByteArray("GIMP Palette");
    QTest::newRow("unknown extension: the type's added") << "p.txt"
                                                         << "Paint Shop Pro .pal (*.pal)"
                                                         << "p.txt" << QByteArray("JASC-PAL");
}

void EverydayTest::paletteFileTypeFollowsTheExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, type);
    QFETCH(QString, written);
    QFETCH(QByteArray, begins);
    Fixture f;
    f.start();
    f.dialogs.saves << f.path(typed.toStdString());
    f.dialogs.saveFilters << type;
    f.action("SaveCMPas1")->trigger();
    // The file is opened by the name expected on disk. A missing file fails the open check, as
    // does a wrong header.
    QFile file(f.path(written.toStdString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(begins));
}

void EverydayTest::recentFilesAreAbsoluteAndReportsNamed() {
    Fixture f;
    f.start();
    f.write("sub/a.mat", Mat(TFormat::RGB565, 1, 8, 8, 1));
    const QString cwd = QDir::currentPath();
    // The working folder is moved into sub, so the relative name "a.mat" is found there. It is
    // restored before the first entry is reopened, so that reopen runs from another folder.
    QDir::setCurrent(f.path("sub"));
    f.window->OpenImage("a.mat");
    QVERIFY(test::Idle());
    QDir::setCurrent(cwd);
    // The recent list must hold the absolute path, not the relative "a.mat" that was given.
    QCOMPARE(f.window->recentFiles().items(), QStringList{QFileInfo(f.path("sub/a.mat")).absoluteFilePath()});
    // Reopening from the list works from any folder.
    test::child<QMenu>(f.window, "Reopen1")->actions().first()->trigger();
    QVERIFY(test::Idle());
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    // Each report in the messages window is headed by its file's name.
    const QString text =
        test::child<QPlainTextEdit>(test::child<app::MessagesWindow>(f.window, "mess"), "Memo1")
            ->toPlainText();
    // Two reports, one from the first open and one from the reopen, so the header line appears
    // exactly twice.
    QCOMPARE(text.count("=== a.mat ===\nHEADER\n"), 2);
}

void EverydayTest::fileShortcutsWithControl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("asked"); // what the shortcut leads to
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << "open";
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << "save";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << "quit";
}

void EverydayTest::fileShortcutsWithControl() {
    QFETCH(int, key);
    QFETCH(QString, asked);
    Fixture f;
    f.start();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The window is activated so the key click goes to it and its shortcuts fire.
    f.window->activateWindow();
    // An empty answer cancels the open dialog, so the only effect left to check is that one dialog
    // was asked for.
    if (asked == "open") f.dialogs.files << QString(); // the open dialog is cancelled
    QTest::keyClick(f.window.get(), Qt::Key(key), Qt::ControlModifier);
    if (asked == "open") QCOMPARE(f.dialogs.filtersAsked.size(), 1);
    if (asked == "save") QVERIFY(f.dialogs.takeMessages().value(0).startsWith("There is no texture to save"));
    // Quitting hides the window. QTRY_VERIFY waits in case that happens through the event loop.
    if (asked == "quit") QTRY_VERIFY(!f.window->isVisible());
}

void EverydayTest::leavingWithAnUnsavedEditorResultAsks_data() {
    QTest::addColumn<bool>("leave");
    QTest::newRow("leaves") << true;
    QTest::newRow("stays") << false;
}

void EverydayTest::leavingWithAnUnsavedEditorResultAsks() {
    QFETCH(bool, leave);
    Fixture f;
    f.start();
    f.window->show();
    f.window->OpenImage(f.write("a.mat", Mat(TFormat::RGB565, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    // Accepting the editor leaves an unsaved result, which is what makes leaving ask.
    f.dialogs.modals << [](QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        return d->result();
    };
    f.action("AddCell")->trigger();
    // True answers the question by leaving, so the window must then be hidden. False keeps it
    // shown.
    f.dialogs.answers << leave;
    f.action("FileExit")->trigger();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.questions[0].contains("not saved"));
    QCOMPARE(f.window->isVisible(), !leave);
}

void EverydayTest::secondaryWindowsOpenOverTheMainWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Options") << "Options1";
    QTest::newRow("Container View") << "Browsematsinfolder1";
}

void EverydayTest::secondaryWindowsOpenOverTheMainWindow() {
    QFETCH(QString, command);
    Fixture f;
    f.start();
    // The window is moved off the screen corner, so a child window placed over its centre can be
    // told apart from one placed at a default position.
    f.window->move(300, 200);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The container view asks for a folder first, and it is given the fixture's temporary folder.
    if (command == "Browsematsinfolder1") f.dialogs.files << f.dir.path().c_str();
    f.action(command.toLatin1().constData())->trigger();
    QWidget* shown = command == "Options1"
                         ? static_cast<QWidget*>(test::child<app::OptionsWindow>(f.window, "OptionsForm"))
                         : test::child<app::Tgobview>(f.window, "gobview");
    QVERIFY(shown->isVisible());
    // The two frame centres may differ by less than 40 pixels in x plus y. For example, an offset
    // of (30, 5) passes and one of (30, 15) fails.
    const QPoint offset = shown->frameGeometry().center() - f.window->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() < 40, qPrintable(QString("%1, %2").arg(offset.x()).arg(offset.y())));
}

void EverydayTest::windowTitlesAndVersion() {
    Fixture f;
    f.start();
    // The editor and the About box are looked up as children of the main window without opening
    // them.
    QCOMPARE(test::child<app::EditMatForm>(f.window, "EditMatForm")->windowTitle(), QString("Edit Mat"));
    QWidget* about = test::child<app::AboutBox>(f.window, "AboutBox");
    QStringList texts;
    for (QLabel* l : about->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains("Version 1.4.1"));
    QVERIFY(f.window->windowTitle().endsWith("1.4.1"));
    about->adjustSize();
    // Wide enough for a title bar that shows its title.
    QVERIFY(about->width() >= about->fontMetrics().horizontalAdvance("About") + 200);
}

QTEST_MAIN(EverydayTest)
#include "everyday_test.moc"
