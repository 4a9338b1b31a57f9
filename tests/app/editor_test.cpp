// The open and save commands and the texture editor, driven through the main
// window with every dialog and modal window answered by the test.
#include "AppFixture.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Set8bitFormat.h"
#include "app/Settings.h"
#include "app/TextureDocument.h"
#include "app/TextureEditor.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "model/ColorEncodings.h"
#include "model/MipMaps.h"
#include "model/Util.h"
#include "support/BmpBuilder.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <functional>

using namespace veldo;

namespace {

struct Fixture : test::AppFixture {
    app::MainWindow window{settings, dialogs};
    QStringList startup = std::exchange(dialogs.messages, {}); // no container configured

    QString status() { return test::child<QLabel>(window, "StatusPanel1")->text(); }
    void trigger(const char* action) { window.findChild<QAction*>(action)->trigger(); }
    void expectNoSurprises() {
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join("; ")));
    }
    // Opens the editor on a new texture, worked by work; the windows it
    // opens in turn (the converter) are answered by then.
    using Answer = std::function<int(QDialog*)>;
    void editNew(Answer work, std::initializer_list<Answer> then = {}) {
        dialogs.modals << std::move(work);
        for (const Answer& a : then)
            dialogs.modals << a;
        trigger("Createnewmatfrombmps1");
        expectNoSurprises();
    }
};

// An 8-bit image alternating indices a and b, with a palette where entry 3 is
// the mean of entries 1 and 2.
Raster Checker8(int w, int h, std::uint8_t a = 1, std::uint8_t b = 2) {
    Raster r(w, h, PixelFormat::pf8bit);
    TCMPPal pal{};
    pal[1] = {0, 0, 0};
    pal[2] = {200, 200, 200};
    pal[3] = {100, 100, 100};
    for (int i = 4; i < 256; ++i)
        pal[std::size_t(i)] = {255, 0, std::uint8_t(i)};
    r.SetPalette(pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.ScanLine(y)[x] = (x + y) % 2 ? b : a;
    return r;
}

Raster Filled(int w, int h, PixelFormat pf, unsigned seed) {
    Raster r(w, h, pf);
    const auto p = test::Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    return r;
}

// The texture being built: each cell's width with its mips' ("32/16"), and
// the cell selected in the list.
QString EditorState(const app::EditMatForm* e) {
    QStringList cells;
    const TBMPARRAY& t = e->texture();
    for (int c = 0; c < t.GetCellCount(); ++c) {
        QString cell = QString::number(t.GetCell(c).Width());
        for (int m = 0; m < t.CellMipCount(c); ++m)
            cell += "/" + QString::number(t.GetMip(c, m).Width());
        cells << cell;
    }
    return cells.join(' ') + " @" +
           QString::number(test::child<QListWidget>(e, "CellsListBox")->currentRow());
}

// Works the editor as its user does (clicks and keys), noting the state
// (EditorState) after each step that may change it.
struct EditorUser {
    app::EditMatForm* e = nullptr;
    QStringList states;

    QListWidget* cells() const { return test::child<QListWidget>(e, "CellsListBox"); }
    bool enabled(const char* button) const { return test::child<QPushButton>(e, button)->isEnabled(); }
    void log() { states << EditorState(e); }
    // Takes over the editor window d, chooses the format of box item and
    // count mips; false when the window did not become active.
    bool begin(QDialog* d, int item, int count) {
        e = static_cast<app::EditMatForm*>(d);
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d)) return false;
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(item);
        e->FormatComboBoxClick();
        e->selectMips(count);
        return true;
    }
    void click(const char* button) {
        QTest::mouseClick(test::child<QPushButton>(e, button), Qt::LeftButton);
        log();
    }
    void key(QWidget* to, Qt::Key k, Qt::KeyboardModifiers mods) {
        QTest::keyClick(to, k, mods);
        log();
    }
    void undo() { key(e, Qt::Key_Z, Qt::ControlModifier); }
    void redo() { key(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void select(int row) {
        QTest::mouseClick(cells()->viewport(), Qt::LeftButton, {},
                          cells()->visualItemRect(cells()->item(row)).center());
    }
    // Clicks the mip count radio button.
    void mips(int count) {
        const auto buttons = test::child<QGroupBox>(e, "MipRadioGroup")->findChildren<QRadioButton*>();
        QTest::mouseClick(buttons.at(count), Qt::LeftButton);
        log();
    }
};

// The converter's answer: convert.
int ClickConvert(QDialog* d) {
    QTest::mouseClick(d->findChild<QPushButton*>("ConvertButton"), Qt::LeftButton);
    return d->result();
}

int ClickOk(QDialog* dialog) {
    QTest::mouseClick(
        dialog->findChild<QPushButton*>(dialog->objectName() == "EditMatForm" ? "OKButton" : "OKBtn"),
        Qt::LeftButton);
    return dialog->result();
}

} // namespace

class EditorTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void gameTexturesSaveAsTheyWereAndKeyTheirIndex();
    void eightBitBmpThroughTheChooserSavedAsMatAndReadBack();
    void otherBmpsGetTheFormatOfTheirPixels_data();
    void otherBmpsGetTheFormatOfTheirPixels();
    void scriptSavedAndReopened();
    void failingScriptShowsTheClassNameAndChangesNothing();
    void saveAsPictureOtherTypesAndCancel();
    void editorBuildsATwoCellTextureWithGeneratedMips();
    void editorDithers565MipsAndAsksAbove256();
    void editorRefusesAMismatchedFile();
    void eachFormatTakesItsOwnPictures_data();
    void eachFormatTakesItsOwnPictures();
    void editorRemovesTheMiddleOfThreeCells();
    void cancelKeepsTheCurrentTexture();
    void noticesInTheEditorShowWhileItIsOpen();
    void editorUndoesAndRedoesEveryChange();
    void editorReplacesCellsAndMakesMipsUndoably();
    void failedReplacementChangesNothing_data();
    void ownPaletteTexturesShowTheirPlainFormat_data();
    void ownPaletteTexturesShowTheirPlainFormat();
    void failedReplacementChangesNothing();
};

void EditorTest::eightBitBmpThroughTheChooserSavedAsMatAndReadBack() {
    Fixture f;
    const Raster bmp = Checker8(64, 64);
    WriteBMP(bmp, f.dir.file("wall.bmp"));
    f.dialogs.modals << [](QDialog* d) {
        auto* chooser = static_cast<app::Set8bitFormatForm*>(d);
        if (chooser->findChild<QRadioButton*>("FormatItem2")->text() !=
            "8 bit texture with internal CMP  (experimental, not supported in Jedi Knight)")
            return 99;
        chooser->select(1);
        return ClickOk(d);
    };
    f.window.OpenImage(f.path("wall.bmp"));
    QVERIFY(test::Idle());
    f.expectNoSurprises();
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("8-bit trans INDEXED"));
    QCOMPARE(f.window.windowTitle(), QString("Veldo - wall.bmp"));
    QVERIFY(QRegularExpression("^bmp loaded in \\d+ ms$").match(f.status()).hasMatch());
    QVERIFY(f.window.document().colourMap().GetRGB() == bmp.Palette()); // the grid shows the BMP's palette
    QVERIFY(test::child<QAction>(f.window, "AddCell")->isEnabled());
    QVERIFY(test::child<QAction>(f.window, "AddCellPopup")->isEnabled());

    // Saved under a name without extension, with the MAT type selected.
    f.dialogs.saves << f.path("tex");
    f.dialogs.saveFilters << "Sith Engine Texture - MAT (*.mat)";
    f.dialogs.answers << true; // yes, without the BMP's palette
    f.window.findChild<QAction*>("FileSaveAs")->trigger();
    QCOMPARE(f.status(), QString("Saved tex.mat"));
    TMAT reader(TFormat::BMP);
    const TBMPARRAY back = reader.LoadFromFile(f.dir.file("tex.mat"), 0);
    QCOMPARE(back.fmt(), std::string("8-bit trans INDEXED"));
    QVERIFY(std::equal(bmp.Bits(), bmp.Bits() + bmp.ByteCount(), back.CellImage(0).Bits()));

    // The chooser keeps its selection between uses; closing it without OK
    // leaves the texture "8-bit INDEXED".
    f.dialogs.modals << [](QDialog* d) {
        const int kept = static_cast<app::Set8bitFormatForm*>(d)->selected();
        return kept == 1 ? int(QDialog::Rejected) : 99;
    };
    f.window.OpenImage(f.path("wall.bmp"));
    QVERIFY(test::Idle());
    f.expectNoSurprises();
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("8-bit INDEXED"));
}

void EditorTest::otherBmpsGetTheFormatOfTheirPixels_data() {
    QTest::addColumn<int>("pixelFormat");
    QTest::addColumn<QString>("name");
    QTest::newRow("565") << int(PixelFormat::pf16bit) << "16-bit RGB565";
    QTest::newRow("1555") << int(PixelFormat::pf15bit) << "16-bit ARGB1555";
    QTest::newRow("24") << int(PixelFormat::pf24bit) << "24-bit RGB";
    QTest::newRow("32") << int(PixelFormat::pf32bit) << "32-bit RGBA";
}

void EditorTest::otherBmpsGetTheFormatOfTheirPixels() {
    QFETCH(int, pixelFormat);
    QFETCH(QString, name);
    Fixture f;
    Raster img = Filled(16, 8, PixelFormat(pixelFormat), 3);
    if (img.pixelFormat() == PixelFormat::pf15bit) img.Bits()[1] |= 0x80;
    WriteBMP(img, f.dir.file("x.bmp"));
    f.window.OpenImage(f.path("x.bmp"));
    QVERIFY(test::Idle());
    f.expectNoSurprises();
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), name);
    QVERIFY(test::child<app::ImageArea>(f.window, "Image1")->hasPicture());
    // Saved as a MAT at once.
    f.dialogs.saves << f.path("x.mat");
    f.trigger("FileSaveAs");
    TMAT reader(TFormat::BMP);
    QCOMPARE(reader.LoadFromFile(f.dir.file("x.mat"), 0).fmt(), name.toStdString());
}

void EditorTest::scriptSavedAndReopened() {
    Fixture f;
    test::MatBuilder b(TFormat::RGB565);
    for (int c = 0; c < 2; ++c)
        b.cell({32, 32, 0, 3, test::Pattern(test::LevelBytes(32, 32, 3, 2), unsigned(c))});
    f.window.OpenImage(QString::fromStdString(f.dir.write("wall.mat", b.Build())));
    QVERIFY(test::Idle());
    f.dialogs.saves << f.path("tex");
    f.dialogs.saveFilters << "VELDO Script with Bitmaps (*.veldos)";
    f.trigger("FileSaveAs");
    QCOMPARE(f.status(), QString("Saved tex.veldos"));
    QVERIFY(QFileInfo::exists(f.path("tex_Cell1_Mip1.bmp")));
    const TBMPARRAY before = f.window.document().texture();
    f.window.OpenImage(f.path("tex.veldos"));
    QVERIFY(test::Idle());
    f.expectNoSurprises();
    QCOMPARE(f.window.windowTitle(), QString("Veldo - tex.veldos"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("16-bit RGB565"));
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 1);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->maximum(), 2);
    for (int c = 0; c < 2; ++c)
        for (int level = 0; level < 3; ++level) {
            const Raster x = before.GetBMP(c, level), y = f.window.document().texture().GetBMP(c, level);
            QVERIFY(std::equal(x.Bits(), x.Bits() + x.ByteCount(), y.Bits()));
        }
}

void EditorTest::failingScriptShowsTheClassNameAndChangesNothing() {
    // Each message names the script it is about.
    Fixture f;
    test::MatBuilder b(TFormat::RGB888);
    b.cell({8, 8, 0, 1, test::Pattern(192)});
    f.window.OpenImage(QString::fromStdString(f.dir.write("good.mat", b.Build())));
    QVERIFY(test::Idle());
    f.dir.write("bad.veldos", std::string("FORMAT: 24-bit RGB\r\nTEXTURES: x\r\n"));
    f.window.OpenImage(f.path("bad.veldos"));
    QVERIFY(test::Idle());
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), f.dir.file("c.bmp"));
    WriteBMP(Filled(8, 8, PixelFormat::pf16bit, 1), f.dir.file("d.bmp"));
    f.dir.write("mixed.veldos", std::string("FORMAT: 24-bit RGB\r\nTEXTURES: 2\r\nc.bmp\r\nd.bmp\r\n"));
    f.window.OpenImage(f.path("mixed.veldos"));
    QVERIFY(test::Idle());
    QCOMPARE(f.dialogs.takeMessages(),
             (QStringList{"Cannot open bad.veldos: ' x' is not a valid integer value",
                          "Cannot open mixed.veldos: Bitmaps are not the same pixel format!"}));
    QCOMPARE(f.window.windowTitle(), QString("Veldo - good.mat"));
    QCOMPARE(f.window.recentFiles().items().size(), 1);
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("24-bit RGB"));
}

void EditorTest::saveAsPictureOtherTypesAndCancel() {
    Fixture f;
    test::MatBuilder b(TFormat::INDEXT);
    b.cell({4, 4, 1, 1, std::vector<std::uint8_t>(16, 0)});
    f.window.OpenImage(QString::fromStdString(f.dir.write("t.mat", b.Build())));
    QVERIFY(test::Idle());
    f.dialogs.saves << f.path("pic.bmp");
    f.trigger("FileSaveAs");
    QCOMPARE(f.status(), QString("Saved pic.bmp"));
    // The picture as drawn: every pixel keyed out shows the 1-pixel checkerboard.
    const Raster pic = ReadBMP(f.dir.file("pic.bmp")).image;
    QCOMPARE(pic.Pixel(0, 0), 0xC0C0C0u);
    QCOMPARE(pic.Pixel(1, 0), 0x808080u);

    f.dialogs.saves << f.path("notes.txt");
    f.trigger("FileSaveAs");
    QCOMPARE(f.status(), QString());
    QVERIFY(!QFileInfo::exists(f.path("notes.txt")));
    test::child<QLabel>(f.window, "StatusPanel1")->setText("before");
    f.dialogs.saves << QString();
    f.trigger("FileSaveAs");
    QCOMPARE(f.status(), QString());
    f.expectNoSurprises();
}

void EditorTest::editorBuildsATwoCellTextureWithGeneratedMips() {
    Fixture f;
    WriteBMP(Checker8(64, 64), f.dir.file("a.bmp"));
    WriteBMP(Checker8(32, 32, 2, 1), f.dir.file("b.bmp"));
    f.dialogs.files << f.path("a.bmp") << f.path("b.bmp");
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        if (test::child<QPushButton>(e, "AddCellButton")->isEnabled() ||
            test::child<QPushButton>(e, "RemoveCellButton")->isEnabled())
            return 99;
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(0);
        e->FormatComboBoxClick();
        if (!test::child<QPushButton>(e, "AddCellButton")->isEnabled() ||
            test::child<QComboBox>(e, "FormatComboBox")->itemText(0) != "8-bit ")
            return 98;
        e->selectMips(2);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        if (test::child<QListWidget>(e, "CellsListBox")->count() != 2 ||
            test::child<QListWidget>(e, "CellsListBox")->item(1)->text() != "Cell 1")
            return 97;
        if (test::child<QListWidget>(e, "MipsListBox")->count() != 2 ||
            test::child<QListWidget>(e, "MipsListBox")->item(1)->text() != "Cell 0, mip 1")
            return 96;
        // The mips of the cells may be made again; the format stays.
        if (!test::child<QGroupBox>(e, "MipRadioGroup")->isEnabled() ||
            test::child<QComboBox>(e, "FormatComboBox")->isEnabled())
            return 95;
        return ClickOk(d);
    };
    f.trigger("Createnewmatfrombmps1");
    f.expectNoSurprises();
    const TBMPARRAY& t = f.window.document().texture();
    QCOMPARE(t.GetCellCount(), 2);
    QCOMPARE(t.CellMipCount(1), 2);
    QCOMPARE(t.fmt(), std::string("8-bit INDEXED"));
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 1);
    QCOMPARE(f.window.windowTitle(), QString("Veldo - new texture - not saved")); // no file's name
    // Every 2 x 2 and 4 x 4 block averages to (100, 100, 100): palette entry 3.
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 2; ++m) {
            const Raster mip = t.GetMip(c, m);
            QCOMPARE(mip.Width(), (c == 0 ? 64 : 32) >> (m + 1));
            QVERIFY(
                std::all_of(mip.Bits(), mip.Bits() + mip.ByteCount(), [](std::uint8_t i) { return i == 3; }));
        }
}

void EditorTest::editorDithers565MipsAndAsksAbove256() {
    Fixture f;
    // 565 pixels alternating red 0 and red 1 (8 as 8-bit): every block averages
    // red 4, which 5 bits cannot hold; the dither carries the error on.
    Raster cell(64, 64, PixelFormat::pf16bit);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            StoreWord(cell.ScanLine(y) + 2 * x, (x + y) % 2 ? 0x0800 : 0x0000);
    WriteBMP(cell, f.dir.file("r.bmp"));
    WriteBMP(Checker8(512, 512), f.dir.file("big.bmp"));
    f.dialogs.files << f.path("r.bmp");
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(2);
        e->FormatComboBoxClick();
        e->selectMips(2);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        return ClickOk(d);
    };
    f.trigger("Createnewmatfrombmps1");
    const Raster mip = f.window.document().texture().GetMip(0, 0);
    QCOMPARE(mip.Width(), 32);
    QCOMPARE(f.window.document().texture().GetMip(0, 1).Width(), 16);
    int ones = 0;
    for (std::size_t i = 0; i < mip.ByteCount(); i += 2) {
        const std::uint16_t w = LoadWord(mip.Bits() + i);
        QVERIFY(w == 0 || w == 0x0800);
        ones += w == 0x0800;
    }
    QVERIFY(ones > 300 && ones < 724); // about half, where plain truncation gives none

    // A 512 x 512 cell with mips asks first; No gives no mips, for later cells too.
    f.dialogs.files << f.path("big.bmp") << f.path("big.bmp");
    f.dialogs.answers << false;
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        e->start(TBMPARRAY(), e->colourMap());
        e->Update();
        test::child<QComboBox>(e, "FormatComboBox")->setEnabled(true);
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(0);
        e->FormatComboBoxClick();
        e->selectMips(2);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        return ClickOk(d);
    };
    f.trigger("Createnewmatfrombmps1");
    QCOMPARE(f.dialogs.questions,
             QStringList{"Do you want to continue even though JK doesnt support Mip-Maps for images >256?"});
    QCOMPARE(f.window.document().texture().GetCellCount(), 2);
    QCOMPARE(f.window.document().texture().GetMipCount(), 0);
    QCOMPARE(f.window.document().texture().CellMipCount(1), 0);
    f.expectNoSurprises();
}

void EditorTest::editorRefusesAMismatchedFile() {
    Fixture f;
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), f.dir.file("c.bmp"));
    f.dialogs.files << f.path("c.bmp");
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        test::child<QComboBox>(e, "FormatComboBox")->setEnabled(true);
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(0);
        e->FormatComboBoxClick();
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        return e->texture().GetCellCount() == 0 ? ClickOk(d) : 99;
    };
    // The conversion offered instead is declined.
    QString offered;
    f.dialogs.modals << [&offered](QDialog* d) {
        offered = d->findChild<QLabel*>("MismatchLabel")->text();
        QTest::mouseClick(d->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        return d->result();
    };
    f.trigger("Createnewmatfrombmps1");
    QCOMPARE(offered, QString("c.bmp is a 24-bit picture; a texture of the format \"8-bit INDEXED\" "
                              "takes 8-bit pictures with a palette"));
    QVERIFY(f.dialogs.unexpected.isEmpty());
    QCOMPARE(f.dialogs.takeMessages(), QStringList{offered});
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("0")); // OK on an empty array is Cancel
}

void EditorTest::eachFormatTakesItsOwnPictures_data() {
    QTest::addColumn<int>("item"); // of the format box
    QTest::addColumn<int>("pixelFormat");
    QTest::addColumn<QString>("result"); // the texture's format name, or why the picture is refused
    const int p8 = int(PixelFormat::pf8bit), p15 = int(PixelFormat::pf15bit), p16 = int(PixelFormat::pf16bit),
              p24 = int(PixelFormat::pf24bit), p32 = int(PixelFormat::pf32bit);
    QTest::newRow("8-bit, 8-bit BMP") << 0 << p8 << "8-bit INDEXED";
    QTest::newRow("8-bit, 32-bit BMP") << 0 << p32
                                       << "p.bmp is a 32-bit picture with alpha; a texture of the format "
                                          "\"8-bit INDEXED\" takes 8-bit pictures with a palette";
    QTest::newRow("8-bit Transparent, 8-bit BMP") << 1 << p8 << "8-bit trans INDEXED";
    QTest::newRow("565, 565 BMP") << 2 << p16 << "16-bit RGB565";
    QTest::newRow("565, 1555 BMP") << 2 << p15
                                   << "p.bmp is a 16-bit picture with 1-bit alpha (1-5-5-5); a texture of "
                                      "the format \"16-bit RGB565\" takes 16-bit 5-6-5 pictures";
    QTest::newRow("1555, 1555 BMP") << 3 << p15 << "16-bit ARGB1555";
    QTest::newRow("1555, 565 BMP") << 3 << p16
                                   << "p.bmp is a 16-bit picture (5-6-5); a texture of the format \"16-bit "
                                      "ARGB1555\" takes 16-bit 1-5-5-5 pictures";
    QTest::newRow("4444, 32-bit BMP") << 4 << p32 << "16-bit RGBA4444";
    QTest::newRow("4444, 24-bit BMP") << 4 << p24
                                      << "p.bmp is a 24-bit picture; a texture of the format \"16-bit "
                                         "RGBA4444\" takes 32-bit pictures with alpha or 16-bit 4-4-4-4 ones";
    QTest::newRow("4444, 565 BMP") << 4 << p16
                                   << "p.bmp is a 16-bit picture (5-6-5); a texture of the format \"16-bit "
                                      "RGBA4444\" takes 32-bit pictures with alpha or 16-bit 4-4-4-4 ones";
    QTest::newRow("888, 24-bit BMP") << 5 << p24 << "24-bit RGB";
    QTest::newRow("888, 32-bit BMP") << 5 << p32
                                     << "p.bmp is a 32-bit picture with alpha; a texture of the format "
                                        "\"24-bit RGB\" takes 24-bit pictures";
    QTest::newRow("8888, 32-bit BMP") << 6 << p32 << "32-bit RGBA";
    QTest::newRow("8888, 24-bit BMP") << 6 << p24
                                      << "p.bmp is a 24-bit picture; a texture of the format \"32-bit RGBA\" "
                                         "takes 32-bit pictures with alpha";
}

void EditorTest::eachFormatTakesItsOwnPictures() {
    QFETCH(int, item);
    QFETCH(int, pixelFormat);
    QFETCH(QString, result);
    Fixture f;
    Raster picture = Filled(16, 16, PixelFormat(pixelFormat), 3);
    if (picture.pixelFormat() == PixelFormat::pf15bit) picture.Bits()[1] |= 0x80;
    WriteBMP(picture, f.dir.file("p.bmp"));
    f.dialogs.files << f.path("p.bmp");
    f.dialogs.modals << [item](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        test::child<QComboBox>(e, "FormatComboBox")->setCurrentIndex(item);
        e->FormatComboBoxClick();
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        return ClickOk(d);
    };
    // A refused picture: the conversion offered instead is declined.
    const bool refused = result.startsWith("p.bmp is ");
    QString offered;
    if (refused)
        f.dialogs.modals << [&offered](QDialog* d) {
            offered = d->findChild<QLabel*>("MismatchLabel")->text();
            QTest::mouseClick(d->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
            return d->result();
        };
    f.window.findChild<QAction*>("Createnewmatfrombmps1")->trigger();
    if (refused) {
        QCOMPARE(offered, result);
        QCOMPARE(f.dialogs.takeMessages(), QStringList{result});
        QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("0"));
        return;
    }
    // Taken as it is: the file's own pixels under the item's format name.
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), result);
    QCOMPARE(f.window.document().texture().GetCellCount(), 1);
    const Raster cell = f.window.document().texture().GetCell(0);
    QCOMPARE(int(cell.pixelFormat()), pixelFormat);
    QVERIFY(std::equal(picture.Bits(), picture.Bits() + picture.ByteCount(), cell.Bits()));
}

void EditorTest::editorRemovesTheMiddleOfThreeCells() {
    Fixture f;
    TBMPARRAY start;
    start.fmt("24-bit RGB");
    Raster cells[3];
    for (int c = 0; c < 3; ++c) {
        cells[c] = Filled(32, 32, PixelFormat::pf24bit, unsigned(c + 1));
        start.AddCellFromBMP(cells[c]);
        start.AddSubMipMapFromBMP(Filled(16, 16, PixelFormat::pf24bit, 9));
        start.AddSubMipMapFromBMP(Filled(8, 8, PixelFormat::pf24bit, 9));
    }
    f.window.BMPArrayDisplay(start, TMAT(TFormat::RGB888));
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        test::child<QListWidget>(e, "CellsListBox")->setCurrentRow(1);
        QTest::mouseClick(test::child<QPushButton>(e, "RemoveCellButton"), Qt::LeftButton);
        return ClickOk(d);
    };
    f.trigger("AddCell");
    f.expectNoSurprises();
    const TBMPARRAY& t = f.window.document().texture();
    QCOMPARE(t.GetCellCount(), 2);
    QCOMPARE(t.CellMipCount(0), 2);
    QCOMPARE(t.CellMipCount(1), 2);
    const Raster kept = t.GetCell(1);
    QVERIFY(std::equal(cells[2].Bits(), cells[2].Bits() + cells[2].ByteCount(), kept.Bits()));
    // The mips are made again from the cells, replacing those the texture had.
    const Raster regenerated = t.GetMip(1, 0), want = ShrinkBox24(cells[2], 1);
    QVERIFY(std::equal(want.Bits(), want.Bits() + want.ByteCount(), regenerated.Bits()));
}

void EditorTest::cancelKeepsTheCurrentTexture() {
    Fixture f;
    test::MatBuilder b(TFormat::RGB888);
    b.cell({8, 8, 0, 1, test::Pattern(192)});
    f.window.OpenImage(QString::fromStdString(f.dir.write("good.mat", b.Build())));
    QVERIFY(test::Idle());
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), f.dir.file("c.bmp"));
    f.dialogs.files << f.path("c.bmp");
    f.dialogs.modals << [](QDialog* d) {
        auto* e = static_cast<app::EditMatForm*>(d);
        QTest::mouseClick(test::child<QPushButton>(e, "AddCellButton"), Qt::LeftButton);
        if (e->texture().GetCellCount() != 2) return 99;
        d->reject(); // the close box
        return d->result();
    };
    f.trigger("AddCell");
    f.expectNoSurprises();
    QCOMPARE(f.window.document().texture().GetCellCount(), 1);
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("1"));
}

void EditorTest::noticesInTheEditorShowWhileItIsOpen() {
    Fixture f;
    test::BmpSpec four; // 4 bits a pixel: read as nothing, with a notice
    four.bitCount = 4;
    four.pixels.assign(8, 0);
    f.dialogs.files << f.write("four.bmp", test::BuildBmp(four));
    QStringList whileOpen;
    f.dialogs.modals << [&f, &whileOpen](QDialog* d) {
        static_cast<app::EditMatForm*>(d)->AddCellButtonClick(); // no format chosen yet
        QTest::qWait(10);                                        // the editor's own event loop runs
        whileOpen = f.dialogs.messages;
        d->reject();
        return d->result();
    };
    f.window.findChild<QAction*>("Createnewmatfrombmps1")->trigger();
    QCOMPARE(whileOpen, QStringList{"bitmap format not supported"});
    QCOMPARE(f.dialogs.takeMessages(), whileOpen);
}

void EditorTest::gameTexturesSaveAsTheyWereAndKeyTheirIndex() {
    Fixture f;
    // A transparent 8-bit game texture: key index 5 in cell 0's header, the
    // engine's record words, every pixel index 5 but the top-left one (0).
    test::MatBuilder b(TFormat::INDEXT);
    b.textures = {test::GameTextureRecord(218, 0)};
    std::vector<std::uint8_t> pixels(16, 5);
    pixels[0] = 0;
    b.cell({4, 4, 1, 1, pixels, 0, 5});
    const std::vector<std::uint8_t> bytes = b.Build();
    f.window.OpenImage(f.write("game.mat", bytes));
    QVERIFY(test::Idle());

    // Index 5 is keyed out: the checkerboard shows through there, and index
    // 0 is drawn in its colour.
    const Raster picture = test::child<app::ImageArea>(f.window, "Image1")->picture();
    Raster checker;
    FillCheckerboard(checker, 4, 4, 1, 0x808080, 0xC0C0C0);
    const TCMPPal pal = f.window.document().colourMap().GetRGB();
    QVERIFY(pal[0] != pal[5]);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* got = picture.ScanLine(y) + 3 * x;
            const std::uint8_t* want = checker.ScanLine(y) + 3 * x;
            if (x == 0 && y == 0) {
                QCOMPARE(RGBToColor(got[2], got[1], got[0]), RGBToColor(pal[0]));
            } else {
                QVERIFY(std::equal(got, got + 3, want));
            }
        }

    // Saved as MAT again: the same file, byte for byte.
    f.dialogs.saves << f.path("again.mat");
    f.dialogs.saveFilters << "Sith Engine Texture - MAT (*.mat)";
    f.window.findChild<QAction*>("FileSaveAs")->trigger();
    QCOMPARE(test::ReadFile(f.dir.file("again.mat")), bytes);
    f.expectNoSurprises();
}

// Cells added (three as they are, one converted), moved and deleted; each
// change undone with Ctrl+Z and redone with Ctrl+Shift+Z, in the order made,
// the mips going with their cells; a new change after an undo ends the redo.
void EditorTest::editorUndoesAndRedoesEveryChange() {
    Fixture f;
    WriteBMP(Checker8(32, 32), f.dir.file("a.bmp"));
    WriteBMP(Checker8(16, 16), f.dir.file("b.bmp"));
    WriteBMP(Checker8(8, 8), f.dir.file("c.bmp"));
    WriteBMP(Filled(64, 64, PixelFormat::pf24bit, 5), f.dir.file("d.bmp"));
    for (const char* file : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "b.bmp"})
        f.dialogs.files << f.path(file);
    EditorUser user;
    bool convertedKept = false;
    f.editNew(
        [&](QDialog* d) {
            if (!user.begin(d, 0, 1)) return 90;
            if (user.enabled("UndoButton")) return 99;
            user.click("AddCellButton");
            user.click("AddCellButton");
            user.click("AddCellButton");
            user.select(2);
            user.click("MoveUpButton");
            user.undo();
            user.undo();
            user.redo();
            user.redo();
            user.redo(); // nothing left to redo
            if (user.enabled("RedoButton")) return 98;
            user.select(0);
            user.key(user.cells(), Qt::Key_Delete, Qt::NoModifier);
            user.key(user.cells(), Qt::Key_Down, Qt::AltModifier);
            user.click("AddCellButton"); // d.bmp, converted
            user.undo();
            user.redo();
            convertedKept = user.e->cellPsnr(2) > 0;
            while (user.enabled("UndoButton"))
                user.undo();
            user.redo();
            user.click("AddCellButton"); // b.bmp again: the redo is gone
            if (user.enabled("RedoButton")) return 97;
            return ClickOk(d);
        },
        {ClickConvert});
    QCOMPARE(user.states, (QStringList{"32/16 @0",          // a added
                                       "32/16 16/8 @0",     // b added
                                       "32/16 16/8 8/4 @0", // c added
                                       "32/16 8/4 16/8 @1", // c moved up
                                       "32/16 16/8 8/4 @2", // undone
                                       "32/16 16/8 @0",     // the adding of c undone
                                       "32/16 16/8 8/4 @2", // redone
                                       "32/16 8/4 16/8 @1", // redone
                                       "32/16 8/4 16/8 @1", // nothing to redo
                                       "8/4 16/8 @0",       // a deleted
                                       "16/8 8/4 @1",       // c moved down
                                       "16/8 8/4 64/32 @0", // d converted and added
                                       "16/8 8/4 @1",       // undone
                                       "16/8 8/4 64/32 @0", // redone
                                       "16/8 8/4 @1",       // and undone back to the start
                                       "8/4 16/8 @0",       "32/16 8/4 16/8 @0", "32/16 16/8 8/4 @2",
                                       "32/16 16/8 @0",     "32/16 @0",          " @-1",
                                       "32/16 @0",         // the adding of a redone
                                       "32/16 16/8 @0"})); // b added again
    QVERIFY(convertedKept);                                // the redone conversion keeps its PSNR
    QCOMPARE(f.window.document().texture().GetCellCount(), 2);
}

// A cell replaced (by the button, and by Ctrl+R with a picture that is
// converted) takes its place with mips made from the picture; choosing a mip
// count makes every cell's mips again. Each is undone and redone.
void EditorTest::editorReplacesCellsAndMakesMipsUndoably() {
    Fixture f;
    WriteBMP(Checker8(32, 32), f.dir.file("a.bmp"));
    WriteBMP(Checker8(16, 16), f.dir.file("b.bmp"));
    WriteBMP(Checker8(64, 64), f.dir.file("r.bmp"));
    WriteBMP(Filled(16, 16, PixelFormat::pf24bit, 7), f.dir.file("d.bmp"));
    for (const char* file : {"a.bmp", "b.bmp", "r.bmp", "d.bmp"})
        f.dialogs.files << f.path(file);
    EditorUser user;
    QList<double> psnr; // of cell 0 after the conversion, its undo and its redo
    f.editNew(
        [&](QDialog* d) {
            if (!user.begin(d, 0, 1)) return 90;
            if (user.enabled("ReplaceCellButton")) return 99; // nothing to replace yet
            user.click("AddCellButton");
            user.click("AddCellButton");
            user.select(1);
            user.click("ReplaceCellButton"); // r.bmp
            user.undo();
            user.redo();
            user.mips(3);
            user.mips(0);
            user.undo();
            user.undo();
            user.redo();
            user.select(0);
            user.key(user.cells(), Qt::Key_R, Qt::ControlModifier); // d.bmp, converted
            psnr << user.e->cellPsnr(0);
            user.undo();
            psnr << user.e->cellPsnr(0);
            user.redo();
            psnr << user.e->cellPsnr(0) << user.e->cellPsnr(1);
            return ClickOk(d);
        },
        {ClickConvert});
    QCOMPARE(user.states, (QStringList{"32/16 @0",                  // a added
                                       "32/16 16/8 @0",             // b added
                                       "32/16 64/32 @1",            // b replaced by r
                                       "32/16 16/8 @1",             // undone
                                       "32/16 64/32 @1",            // redone
                                       "32/16/8/4 64/32/16/8 @1",   // 3 mips made
                                       "32 64 @1",                  // none
                                       "32/16/8/4 64/32/16/8 @1",   // undone
                                       "32/16 64/32 @1",            // undone
                                       "32/16/8/4 64/32/16/8 @1",   // redone
                                       "16/8/4/2 64/32/16/8 @0",    // a replaced by d, converted
                                       "32/16/8/4 64/32/16/8 @0",   // undone
                                       "16/8/4/2 64/32/16/8 @0"})); // redone
    QCOMPARE(psnr.size(), 4);
    QVERIFY(psnr[0] > 0 && std::isfinite(psnr[0])); // the converted cell's
    QVERIFY(std::isnan(psnr[1]));                   // a as it was added
    QCOMPARE(psnr[2], psnr[0]);
    QVERIFY(std::isnan(psnr[3])); // r as it was added
    // The replacing picture is the cell, its mips made from it: a checker
    // of entries 1 and 2 averages to entry 3.
    const TBMPARRAY& t = f.window.document().texture();
    QCOMPARE(t.GetCellCount(), 2);
    const Raster r = Checker8(64, 64), cell = t.GetCell(1), mip = t.GetMip(1, 2);
    QVERIFY(std::equal(r.Bits(), r.Bits() + r.ByteCount(), cell.Bits()));
    QCOMPARE(mip.Width(), 8);
    QVERIFY(std::all_of(mip.Bits(), mip.Bits() + mip.ByteCount(), [](std::uint8_t i) { return i == 3; }));
}

void EditorTest::failedReplacementChangesNothing_data() {
    QTest::addColumn<QStringList>("cells");   // the pictures added
    QTest::addColumn<int>("selected");        // the cell replaced
    QTest::addColumn<QString>("replacement"); // the picture picked for it
    QTest::addColumn<int>("palette");         // chosen in the converter; -1: no conversion
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("states"); // after each cell added, the replacement, an undo
    QTest::newRow("unreadable picture")
        << QStringList{"a.bmp", "b.bmp", "c.bmp"} << 1 << "broken.bmp" << -1
        << "Cannot read broken.bmp: Read beyond end of file"
        << QStringList{"32/16 @0", "32/16 16/8 @0", "32/16 16/8 8/4 @0",
                       "32/16 16/8 8/4 @1", // nothing replaced
                       "32/16 16/8 @0"};    // the last change undone: the adding of c
    // The only cell is taken out before the conversion asks for a CMP file;
    // none is given.
    QTest::newRow("no colour map for the conversion")
        << QStringList{"a.bmp"} << 0 << "d.bmp" << 2 << "No colour map was chosen: the picture is not added"
        << QStringList{"32/16 @0",
                       "32/16 @0", // the cell is back
                       " @-1"};    // the adding of a undone
}

// A replacement that fails, before or after the cell was taken out, leaves
// the cells, the cell selected and the undo stack as they were.
void EditorTest::failedReplacementChangesNothing() {
    QFETCH(QStringList, cells);
    QFETCH(int, selected);
    QFETCH(QString, replacement);
    QFETCH(int, palette);
    QFETCH(QString, message);
    QFETCH(QStringList, states);
    Fixture f;
    // A texture with a palette of its own is shown: its palette, the chosen
    // colour map or a CMP file may be picked for a conversion.
    test::MatBuilder own(TFormat::INDEXCMP);
    own.cell({8, 8, 0, 1, std::vector<std::uint8_t>(64, 1)});
    own.trailer = test::PaletteBytes(test::RampPalette());
    f.window.OpenImage(QString::fromStdString(f.dir.write("own.mat", own.Build())));
    QVERIFY(test::Idle());
    WriteBMP(Checker8(32, 32), f.dir.file("a.bmp"));
    WriteBMP(Checker8(16, 16), f.dir.file("b.bmp"));
    WriteBMP(Checker8(8, 8), f.dir.file("c.bmp"));
    WriteBMP(Filled(16, 16, PixelFormat::pf24bit, 3), f.dir.file("d.bmp"));
    f.dir.write("broken.bmp", std::string("BM not a picture"));
    for (const QString& name : cells)
        f.dialogs.files << f.path(name.toStdString());
    f.dialogs.files << f.path(replacement.toStdString());
    if (palette >= 0) f.dialogs.files << ""; // no CMP file
    EditorUser user;
    QStringList messages;
    const Fixture::Answer work = [&](QDialog* d) {
        if (!user.begin(d, 0, 1)) return 90;
        for (qsizetype i = 0; i < cells.size(); ++i)
            user.click("AddCellButton");
        user.select(selected);
        user.click("ReplaceCellButton");
        messages = f.dialogs.takeMessages();
        if (user.enabled("RedoButton")) return 99;
        user.undo();
        return ClickOk(d);
    };
    if (palette < 0) {
        f.editNew(work);
    } else {
        f.editNew(work, {[palette](QDialog* d) {
                      test::child<QComboBox>(d, "PaletteComboBox")->setCurrentIndex(palette);
                      return ClickConvert(d);
                  }});
    }
    QCOMPARE(messages, QStringList{message});
    QCOMPARE(user.states, states);
}

void EditorTest::ownPaletteTexturesShowTheirPlainFormat_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("own palette") << int(TFormat::INDEXCMP) << "8-bit ";
    QTest::newRow("transparent, own palette") << int(TFormat::INDEXTCMP) << "8-bit Transparent";
}

// An 8-bit texture with a palette of its own opens in the editor as the
// plain 8-bit format of the same transparency.
void EditorTest::ownPaletteTexturesShowTheirPlainFormat() {
    QFETCH(int, format);
    QFETCH(QString, shown);
    Fixture f;
    test::MatBuilder own{TFormat(format)};
    // Cell 0's header says whether the texture is transparent.
    own.cell({8, 8, format == int(TFormat::INDEXTCMP), 1, std::vector<std::uint8_t>(64, 1)});
    own.trailer = test::PaletteBytes(test::RampPalette());
    f.window.OpenImage(QString::fromStdString(f.dir.write("own.mat", own.Build())));
    QVERIFY(test::Idle());
    QCOMPARE(f.window.document().texture().Format(), TFormat(format));
    QString text;
    f.dialogs.modals << [&](QDialog* d) {
        text = test::child<QComboBox>(d, "FormatComboBox")->currentText();
        return int(QDialog::Rejected);
    };
    f.trigger("AddCell");
    f.expectNoSurprises();
    QCOMPARE(text, shown);
}

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
