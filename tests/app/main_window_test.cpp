// The main window driven through its real actions and widgets, on the
// offscreen platform, with dialogs answered by the test and settings in a
// temporary INI file.
#include "AppFixture.h"
#include "app/Batch.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Settings.h"
#include "app/TextureDocument.h"
#include "colormap/ColorMap.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <filesystem>

using namespace veldo;

namespace {

// A window with its own settings file and scripted dialogs.
struct Fixture : test::AppFixture {
    // Built as the fixture is constructed and declared before startup, so the window's constructor
    // has already run when startup takes the messages it queued and empties the list for the
    // test's own checks.
    std::unique_ptr<app::MainWindow> window = MakeWindow();
    // Shown 1:1 (kept from file to file), as the sizes below are worked out.
    std::unique_ptr<app::MainWindow> MakeWindow() {
        // Every window made here shares the fixture's settings and scripted dialogs, so a second
        // window reads back what the first one wrote and answers from the same queued replies.
        auto w = std::make_unique<app::MainWindow>(settings, dialogs);
        // The panel sizes compared below, such as 32 x 16 for a 32 x 16 texture or 64 x 64 before
        // any zoom step, rely on this 1:1 start.
        w->zoomToActualSize();
        return w;
    }
    // No container is configured: start-up says nothing (checked in startsEmpty).
    QStringList startup = std::exchange(dialogs.messages, {});

    // findChild gives null when no action has that object name; most tests trigger the result at
    // once, and only the command table test checks it first.
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    // The status labels are named StatusPanel0, StatusPanel1 and so on: panel 0 shows the pixel
    // under the mouse, as "(63, 0)", and panel 1 the load time, as "mat loaded in 12 ms".
    QString status(int i) { return test::child<QLabel>(window, "StatusPanel" + QString::number(i))->text(); }
    // The text of the messages window.
    QString messages() {
        // The header reports go into the Memo1 text box of the messages window named "mess",
        // whether or not that window is shown.
        return test::child<QPlainTextEdit>(test::child<app::MessagesWindow>(window, "mess"), "Memo1")
            ->toPlainText();
    }
    // An empty window shows "-1,-1,-1,-1" here; after a mouse move over a texture it shows "r, g,
    // b, a", with a stored word in hex for the 16-bit formats.
    QString rgb() { return test::child<QLabel>(window, "LabelRGB")->text(); }
};

// Builds a MAT file in memory with cells cells of w x h pixels and levels levels each, every cell
// getting the given transparent flag; with no pixels each cell gets a pattern seeded by its index,
// so cells differ, and with pixels every cell shares those bytes, which must then cover all levels
// (16 * 16 + 8 * 8 + 4 * 4 pixels for three levels from 16).
std::vector<std::uint8_t> Mat(TFormat format, int cells, int w, int h, int levels,
                              std::vector<std::uint8_t> pixels = {}, int transparent = 0) {
    test::MatBuilder b(format);
    // Bytes per pixel from the header's bit depth, used to size the pattern, so RGB565 at 16 bits
    // gives 2 and RGB888 at 24 gives 3.
    const int bpp = b.header.bits / 8;
    for (int c = 0; c < cells; ++c)
        b.cell({w, h, transparent, levels,
                pixels.empty() ? test::Pattern(test::LevelBytes(w, h, levels, bpp), unsigned(c)) : pixels});
    // Only the two CMP formats carry a palette after the cells, here a ramp, which is why a file
    // of one of them changes the colour map away from the default.
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        b.trailer = test::PaletteBytes(test::RampPalette());
    return b.Build();
}

} // namespace

// Each slot builds its own Fixture, so windows, settings and queued dialog answers never carry
// over from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs cleanup after every test function and after each data row, so the dialog check
    // covers each case on its own.
    void cleanup() { test::CheckDialogs(); }
    void startsEmpty();
    void opensEveryDrawingPath_data();
    void opensEveryDrawingPath();
    void slidersFollowCellsAndMips();
    void badFileShowsTheErrorAndChangesNothing();
    void zoomSteps();
    void pixelReadout_data();
    void pixelReadout();
    void recentFiles();
    void recentFilesSurviveARestartWithoutStaleValues();
    void optionsOkVersusCloseBox();
    void theTKeyIsNotSwallowed();
    void unreadableFilesChangeNothing_data();
    void unreadableFilesChangeNothing();
    void filesAreReadOffTheGuiThreadAndShownInTurn();
    void repeatedNoticesShowInOneBox_data();
    void repeatedNoticesShowInOneBox();
    void hugeHeaderReportsAreCut();
    void texturesPastThePixelBudgetAreRefused();
    void everyCommandOpensItsOwnDialog_data();
    void everyCommandOpensItsOwnDialog();
    void transparentViewLeavesOutTheBottomLeftColour();
    void halfClearPixelsAreBlendedOnce_data();
    void halfClearPixelsAreBlendedOnce();
};

// A window with no texture: placeholder labels, a zero slider range, the pop-up Add Cell disabled,
// the zoom and view keys bound, and no message at start-up.
void MainWindowTest::startsEmpty() {
    Fixture f;
    // With no file open the title carries the version; once a file is shown it becomes "Veldo - "
    // and the file name.
    QCOMPARE(f.window->windowTitle(), QString("Veldo Ver. 1.4.1"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("n/a"));
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("0"));
    QCOMPARE(test::child<QLabel>(f.window, "Label17")->text(), QString("0"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelRGB")->text(), QString("-1,-1,-1,-1"));
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 0);
    // The empty panel keeps 256 x 256, its size before any texture sets it.
    QCOMPARE(test::child<QWidget>(f.window, "Panel2")->size(), QSize(256, 256));
    QVERIFY(!test::child<QAction>(f.window, "AddCellPopup")->isEnabled());
    QCOMPARE(f.action("In1")->shortcut(), QKeySequence(Qt::Key_Equal));
    QCOMPARE(f.action("Out1")->shortcut(), QKeySequence(Qt::Key_Minus));
    QCOMPARE(f.action("Home1")->shortcut(), QKeySequence(Qt::Key_0));
    QCOMPARE(f.action("ViewTiled1")->shortcut(), QKeySequence(Qt::Key_I));
    QCOMPARE(f.action("FileExit")->statusTip(), QString("Exit this application"));
    QCOMPARE(f.startup, QStringList{});
}

// One row per drawing path: the stored format, its transparent flag, the text the format label
// shows and the pixel format the image area draws with; RGBA4444 is drawn through the 32-bit path
// and ARGB1555 through the 15-bit one.
void MainWindowTest::opensEveryDrawingPath_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("transparent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pictureFormat");
    QTest::newRow("INDEX") << int(TFormat::INDEX) << 0 << "8-bit INDEXED" << int(PixelFormat::pf8bit);
    QTest::newRow("INDEXT") << int(TFormat::INDEXT) << 1 << "8-bit trans INDEXED" << int(PixelFormat::pf8bit);
    QTest::newRow("INDEXCMP") << int(TFormat::INDEXCMP) << 0 << "8-bit INDEXED int CMP"
                              << int(PixelFormat::pf8bit);
    QTest::newRow("RGB565") << int(TFormat::RGB565) << 0 << "16-bit RGB565" << int(PixelFormat::pf16bit);
    QTest::newRow("ARGB1555") << int(TFormat::ARGB1555) << 1 << "16-bit ARGB1555"
                              << int(PixelFormat::pf15bit);
    QTest::newRow("RGBA4444") << int(TFormat::RGBA4444) << 0 << "16-bit RGBA4444"
                              << int(PixelFormat::pf32bit);
    QTest::newRow("RGB888") << int(TFormat::RGB888) << 0 << "24-bit RGB" << int(PixelFormat::pf24bit);
    QTest::newRow("RGBA8888") << int(TFormat::RGBA8888) << 0 << "32-bit RGBA" << int(PixelFormat::pf32bit);
}

// Opens through File > Open, whose file dialog returns the path queued in f.dialogs.files.
void MainWindowTest::opensEveryDrawingPath() {
    QFETCH(int, format);
    QFETCH(int, transparent);
    QFETCH(QString, name);
    QFETCH(int, pictureFormat);
    Fixture f;
    // Two cells of 32 x 16 pixels with three levels each, so Label3 reads 2, and Label17 and the
    // mip slider's maximum read 2, the levels below the top one.
    const QString path = f.write("wall.mat", Mat(TFormat(format), 2, 32, 16, 3, {}, transparent));
    f.dialogs.files << path;
    f.action("FileOpen")->trigger();
    // Reading happens off the GUI thread, so every check of the shown texture waits for the window
    // to go idle first.
    QVERIFY(test::Idle());
    QVERIFY2(f.dialogs.unexpected.isEmpty() && f.dialogs.messages.isEmpty(),
             qPrintable(f.dialogs.messages.join("; ")));
    QCOMPARE(f.window->windowTitle(), QString("Veldo - wall.mat"));
    // The load time varies from run to run, so only the shape of the status text is matched.
    QVERIFY(QRegularExpression("^mat loaded in \\d+ ms$").match(f.status(1)).hasMatch());
    QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("32"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelHeight")->text(), QString("16"));
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), name);
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("2"));
    QCOMPARE(test::child<QLabel>(f.window, "Label17")->text(), QString("2"));
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 1);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->maximum(), 2);
    QCOMPARE(int(test::child<app::ImageArea>(f.window, "Image1")->pictureFormat()), pictureFormat);
    // At 1:1 the panel takes the texture's own 32 x 16 size.
    QCOMPARE(test::child<QWidget>(f.window, "Panel2")->size(), QSize(32, 16));
    // Each file shown appends a report that starts with its name between "===" marks, followed by
    // the HEADER block.
    QVERIFY(f.messages().startsWith("=== wall.mat ===\nHEADER\nMAT \nver: 50\n"));
    // A successful open puts the full path at the head of the recent list.
    QCOMPARE(f.window->recentFiles().items(), QStringList{path});
}

// The cell slider spans the cells and the mip slider the levels of the current cell, and changing
// the cell starts again at the top level.
void MainWindowTest::slidersFollowCellsAndMips() {
    Fixture f;
    // Four cells of 16 x 16 with three levels give a cell range of 0..3 and a mip range of 0..2.
    f.window->OpenImage(f.write("a.mat", Mat(TFormat::RGB565, 4, 16, 16, 3)));
    QVERIFY(test::Idle());
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 3);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->maximum(), 2);
    // Level 2 of a 16-pixel cell is 16 / 2 / 2 = 4 pixels wide, in both the image area and the
    // shown bitmap.
    test::child<QSlider>(f.window, "Mip_TrackBar")->setValue(2);
    QCOMPARE(test::child<app::ImageArea>(f.window, "Image1")->picture().Width(), 4);
    QCOMPARE(f.window->shownBitmap().Width(), 4);
    // Moving to cell 3 resets the mip slider to 0, so the shown bitmap is the full 16 pixels
    // again.
    test::child<QSlider>(f.window, "Cell_TrackBar")->setValue(3);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->value(), 0);
    QCOMPARE(f.window->shownBitmap().Width(), 16);

    // One cell without mips: both ranges stay 0..0.
    f.window->OpenImage(f.write("b.mat", Mat(TFormat::RGB565, 1, 16, 16, 1)));
    QVERIFY(test::Idle());
    // One cell with one level: Label3 reads 1 and Label17 reads 0, the levels below the top one.
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->maximum(), 0);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->maximum(), 0);
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("1"));
    QCOMPARE(test::child<QLabel>(f.window, "Label17")->text(), QString("0"));
    // Three files shown: three header reports.
    f.window->OpenImage(f.write("c.mat", Mat(TFormat::INDEX, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    // The regex counts HEADER only at the start of a line, so each of the three reports counts
    // once and a line merely containing the word is not counted.
    QCOMPARE(f.messages().count(QRegularExpression("(^|\n)HEADER\n")), 3);
}

// A file that fails to parse leaves the shown texture, title, status text and recent list as they
// were.
void MainWindowTest::badFileShowsTheErrorAndChangesNothing() {
    Fixture f;
    f.window->OpenImage(f.write("good.mat", Mat(TFormat::RGB565, 1, 16, 16, 1)));
    QVERIFY(test::Idle());
    const QString status = f.status(1);
    std::vector<std::uint8_t> bad = Mat(TFormat::RGB565, 1, 16, 16, 1);
    // Overwriting byte 3 of the header makes the reader reject the file with "Not a valid MAT
    // file!".
    bad[3] = 'X';
    f.window->OpenImage(f.write("bad.mat", bad));
    QVERIFY(test::Idle());
    // A single message box names the file and gives the reader's reason.
    QCOMPARE(f.dialogs.takeMessages(), QStringList{"Cannot open bad.mat: Not a valid MAT file!"});
    // The earlier texture stays shown, so its title, status text, one recent entry and width of 16
    // are all unchanged.
    QCOMPARE(f.window->windowTitle(), QString("Veldo - good.mat"));
    QCOMPARE(f.status(1), status);
    QCOMPARE(f.window->recentFiles().items().size(), 1);
    QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("16"));
}

// Each zoom step in adds 10 pixels to the panel's width and scales the height to keep the
// texture's shape; Home returns to 1:1.
void MainWindowTest::zoomSteps() {
    Fixture f;
    f.window->OpenImage(f.write("a.mat", Mat(TFormat::RGB888, 1, 64, 64, 1)));
    QVERIFY(test::Idle());
    QList<int> sizes;
    // Three steps in from 64 x 64 give 74, 84 and 94 on each side.
    for (int i = 0; i < 3; ++i)
        f.action("In1")->trigger(), sizes << test::child<QWidget>(f.window, "Panel2")->width()
                                          << test::child<QWidget>(f.window, "Panel2")->height();
    QCOMPARE(sizes, (QList<int>{74, 74, 84, 84, 94, 94}));
    sizes.clear();
    // Four steps out from 94 give 84, 74 and 64, and the fourth leaves 64 x 64, so here zooming
    // out goes no further than 1:1.
    for (int i = 0; i < 4; ++i)
        f.action("Out1")->trigger(), sizes << test::child<QWidget>(f.window, "Panel2")->width()
                                           << test::child<QWidget>(f.window, "Panel2")->height();
    QCOMPARE(sizes, (QList<int>{84, 84, 74, 74, 64, 64, 64, 64}));

    // The zoom carries over to the next file, and it was back at 1:1, so a 128 x 64 texture starts
    // at its own size.
    f.window->OpenImage(f.write("b.mat", Mat(TFormat::RGB888, 1, 128, 64, 1)));
    QVERIFY(test::Idle());
    f.action("In1")->trigger();
    // One step in on 128 x 64: width 128 + 10 = 138, height 64 * 138 / 128 = 69.
    QCOMPARE(test::child<QWidget>(f.window, "Panel2")->size(), QSize(138, 69));
    f.action("In1")->trigger();
    f.action("Home1")->trigger();
    // After two steps in, Home brings the panel back to the texture's own 128 x 64.
    QCOMPARE(test::child<QWidget>(f.window, "Panel2")->size(), QSize(128, 64));
}

void MainWindowTest::pixelReadout_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("transparent");
    QTest::addColumn<QByteArray>("pixel");
    QTest::addColumn<QString>("rgba");
    QTest::addColumn<QString>("index");
    // Packs each int into one byte, so pixel bytes can be written in stored order, low byte first
    // for the 16-bit words.
    auto bytes = [](std::initializer_list<int> b) {
        QByteArray a;
        for (int x : b)
            a.append(char(x));
        return a;
    };
    // Every channel as stored, as an 8-bit value (never premultiplied); every
    // 16-bit format with its stored word; no index for textures without.
    // Index 40 of the built-in colour map, which every MAT opens with.
    QTest::newRow("8-bit") << int(TFormat::INDEX) << 0 << bytes({40}) << "187, 187, 187, -1"
                           << "40";
    // The two bytes are read low first, so {0xFF, 0xFF} is the word 0xFFFF, shown in hex after the
    // channels.
    QTest::newRow("565 white") << int(TFormat::RGB565) << 0 << bytes({0xFF, 0xFF})
                               << "255, 255, 255, -1 (0xFFFF)"
                               << "";
    // With the transparent flag set, a zero word reads as black with alpha 0.
    QTest::newRow("1555 see-through black")
        << int(TFormat::ARGB1555) << 1 << bytes({0, 0}) << "0, 0, 0, 0 (0x0000)"
        << "";
    // The RGBA4444 word holds red in the top nibble and alpha in the lowest, so a word of all ones
    // is white at alpha 15 of 15, or 255.
    QTest::newRow("4444 opaque white")
        << int(TFormat::RGBA4444) << 0 << bytes({0xFF, 0xFF}) << "255, 255, 255, 255 (0xFFFF)"
        << "";
    // Alpha 8 of 15 is 136 of 255; the stored white stays white.
    QTest::newRow("4444 half") << int(TFormat::RGBA4444) << 0 << bytes({0xF8, 0xFF})
                               << "255, 255, 255, 136 (0xFFF8)"
                               << "";
    // Stored word 0x6C78: 6, 12, 7, 8 of 15 are 102, 204, 119, 136.
    QTest::newRow("4444 fade") << int(TFormat::RGBA4444) << 0 << bytes({0x78, 0x6C})
                               << "102, 204, 119, 136 (0x6C78)"
                               << "";
    // Word 0xF801: the top five bits 11111 give red 255, green and blue are zero, and the low bit
    // set gives alpha 255.
    QTest::newRow("5551 red") << int(TFormat::RGBA5551) << 0 << bytes({0x01, 0xF8})
                              << "255, 0, 0, 255 (0xF801)"
                              << "";
    // 24- and 32-bit pixels are stored blue first, so bytes 1, 2, 3 read as red 3, green 2, blue
    // 1.
    QTest::newRow("888") << int(TFormat::RGB888) << 0 << bytes({1, 2, 3}) << "3, 2, 1, -1"
                         << "";
    QTest::newRow("8888") << int(TFormat::RGBA8888) << 0 << bytes({1, 2, 3, 255}) << "3, 2, 1, 255"
                          << "";
    // A glow texel: stored (255, 209, 80) at alpha 232, drawn premultiplied.
    QTest::newRow("8888 glow") << int(TFormat::RGBA8888) << 0 << bytes({80, 209, 255, 232})
                               << "255, 209, 80, 232"
                               << "";
}

// Fills a 64 x 64 texture with one pixel value, moves the mouse over it and compares the
// coordinates, colour and index readouts.
void MainWindowTest::pixelReadout() {
    QFETCH(int, format);
    QFETCH(int, transparent);
    QFETCH(QByteArray, pixel);
    QFETCH(QString, rgba);
    QFETCH(QString, index);
    Fixture f;
    std::vector<std::uint8_t> pixels;
    // The same bytes are repeated for all 4096 pixels of the single level, so whichever pixel the
    // mouse lands on reads the same.
    for (int i = 0; i < 64 * 64; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    f.window->OpenImage(f.write("p.mat", Mat(TFormat(format), 1, 64, 64, 1, pixels, transparent)));
    QVERIFY(test::Idle());
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    // Stretched to 128 x 128, the mouse at (127, 0) is pixel 63 of row 0.
    test::child<QWidget>(f.window, "Panel2")->resize(128, 128);
    // Both the panel and the image area are stretched, so the mouse position has to be scaled back
    // to texture pixels.
    test::child<app::ImageArea>(f.window, "Image1")->resize(128, 128);
    // The mouse handler is called directly with widget coordinates, so no real cursor or event is
    // needed on the offscreen platform.
    f.window->Image1MouseMove(127, 0);
    QCOMPARE(f.status(0), QString("(63, 0)"));
    QCOMPARE(f.rgb(), rgba);
    // LabelIndex stays empty for formats without an index.
    QCOMPARE(test::child<QLabel>(f.window, "LabelIndex")->text(), index);
}

// The recent list keeps the newest entry first, matches names without regard to case, holds at
// most ten entries and reopens an entry when it is clicked.
void MainWindowTest::recentFiles() {
    Fixture f;
    f.window->OpenImage(f.write("a.mat", Mat(TFormat::RGB565, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    f.window->OpenImage(f.write("b.mat", Mat(TFormat::RGB565, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    const QString upper = QString::fromStdString(f.dir.file("A.MAT"));
    f.window->recentFiles().AddItem(upper); // the same name in other case: moved to the top in the new case
    QCOMPARE(f.window->recentFiles().items(),
             (QStringList{upper, QString::fromStdString(f.dir.file("b.mat"))}));
    // Eleven more names on top of two: thirteen entries, cut to ten, f10 down to f1, so f0 and
    // both earlier files drop off the end.
    for (int i = 0; i < 11; ++i)
        f.window->recentFiles().AddItem(QString("f%1.mat").arg(i));
    QCOMPARE(f.window->recentFiles().items().size(), 10);
    QCOMPARE(f.window->recentFiles().items().first(), QString("f10.mat"));
    QCOMPARE(f.window->recentFiles().items().last(), QString("f1.mat"));
    // A name containing & is listed with && so the menu shows the ampersand instead of taking it
    // as a mnemonic marker.
    f.window->recentFiles().AddItem("R&D.mat");
    QCOMPARE(test::child<QMenu>(f.window, "Reopen1")->actions().first()->text(), QString("R&&D.mat"));
    // Clicking an entry reopens the file and moves it to the top.
    const QString a = QString::fromStdString(f.dir.file("a.mat"));
    // After these two additions the list reads x.mat, a.mat, R&D.mat and so on, so menu action 1
    // is a.mat.
    f.window->recentFiles().AddItem(a);
    f.window->recentFiles().AddItem("x.mat");
    // Triggering the entry reopens the file, which moves it back to the top and puts its name in
    // the title.
    test::child<QMenu>(f.window, "Reopen1")->actions()[1]->trigger();
    QVERIFY(test::Idle());
    QCOMPARE(f.window->recentFiles().items().first(), a);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - a.mat"));
}

// Entries are read from the "mru" group at start-up and written back when the window is destroyed.
void MainWindowTest::recentFilesSurviveARestartWithoutStaleValues() {
    Fixture f;
    // Destroying the window first makes it write its list now, so the keys set next are not
    // overwritten by that write later.
    f.window.reset();
    f.store.beginGroup("mru");
    f.store.setValue("MRU1", "one.mat");
    f.store.setValue("MRU2", "two.mat");
    // MRU3 is left out, and the list read back simply skips the gap, giving three entries.
    f.store.setValue("MRU4", "four.mat");
    f.store.endGroup();
    f.window = std::make_unique<app::MainWindow>(f.settings, f.dialogs);
    QCOMPARE(f.window->recentFiles().items(), (QStringList{"one.mat", "two.mat", "four.mat"}));
    f.window->recentFiles().AddItem("new.mat");
    f.window.reset(); // the list is written when the window goes
    f.store.beginGroup("mru");
    // The four entries are written back as MRU1 to MRU4 with no gap and no extra keys, and MRU4
    // now holds four.mat from its new place in the list.
    QCOMPARE(f.store.childKeys(), (QStringList{"MRU1", "MRU2", "MRU3", "MRU4"}));
    QCOMPARE(f.store.value("MRU4").toString(), QString("four.mat"));
    f.store.endGroup();
    f.window = std::make_unique<app::MainWindow>(f.settings, f.dialogs);
    QCOMPARE(f.window->recentFiles().items(), (QStringList{"new.mat", "one.mat", "two.mat", "four.mat"}));
    // The Reopen menu holds one action per entry.
    QCOMPARE(test::child<QMenu>(f.window, "Reopen1")->actions().size(), 4);
}

// Edits in the options window are stored only through OK; closing the window throws them away.
void MainWindowTest::optionsOkVersusCloseBox() {
    Fixture f;
    QCOMPARE(f.settings.containerPath(), QString());
    f.action("Options1")->trigger();
    app::OptionsWindow* options = test::child<app::OptionsWindow>(f.window, "OptionsForm");
    QVERIFY(options->isVisible());
    test::child<QLineEdit>(options, "Edit_Container")->setText("/games/res2.gob");
    // After close the stored path is still empty, and reopening the options window shows the
    // stored value rather than the text typed before.
    options->close(); // the close box stores nothing
    QCOMPARE(f.settings.containerPath(), QString());
    f.action("Options1")->trigger();
    QCOMPARE(test::child<QLineEdit>(options, "Edit_Container")->text(), QString());
    f.dialogs.files << "/games/JKMRES.Goo";
    // The browse button takes its path from the queued file dialog answer.
    QTest::mouseClick(options->findChild<QPushButton*>("Button_ContainerBrowse"), Qt::LeftButton);
    QCOMPARE(test::child<QLineEdit>(options, "Edit_Container")->text(), QString("/games/JKMRES.Goo"));
    // A second browse answered with a .cmp path leaves the field as it was.
    f.dialogs.files << "/games/dflt.cmp";
    QTest::mouseClick(options->findChild<QPushButton*>("Button_ContainerBrowse"), Qt::LeftButton);
    QCOMPARE(test::child<QLineEdit>(options, "Edit_Container")->text(), QString("/games/JKMRES.Goo"));
    // OK hides the window and stores the path in the settings.
    QTest::mouseClick(options->findChild<QPushButton*>("OKBUT"), Qt::LeftButton);
    QVERIFY(!options->isVisible());
    QCOMPARE(f.settings.containerPath(), QString("/games/JKMRES.Goo"));
    // The path is used as soon as OK is pressed, and at the next start.
    QCOMPARE(f.window->document().containerPath(), QString("/games/JKMRES.Goo"));
    // A new window built on the same settings reads the stored path back into its document.
    f.window = std::make_unique<app::MainWindow>(f.settings, f.dialogs);
    QCOMPARE(f.window->document().containerPath(), QString("/games/JKMRES.Goo"));
}

// The typed path has several t characters, and each one has to reach the line edit instead of
// being taken by the window.
void MainWindowTest::theTKeyIsNotSwallowed() {
    Fixture f;
    // The window is shown so that focus and key clicks reach the line edit.
    f.window->show();
    f.action("Options1")->trigger();
    QLineEdit* edit =
        test::child<QLineEdit>(test::child<app::OptionsWindow>(f.window, "OptionsForm"), "Edit_Container");
    edit->setFocus();
    QTest::keyClicks(edit, "/tmp/textures.gob");
    QCOMPARE(edit->text(), QString("/tmp/textures.gob"));
}

// Each row names a file the window cannot show, how it is opened and the text the single message
// box must contain.
void MainWindowTest::unreadableFilesChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is not there
    QTest::addColumn<bool>("fromMenu");    // File > Open, else the command line
    QTest::addColumn<QString>("message");  // what the one box says, in part
    // The same corrupted MAT as in badFileShowsTheErrorAndChangesNothing, turned into row data.
    std::vector<std::uint8_t> bad = Mat(TFormat::RGB565, 1, 16, 16, 1);
    bad[3] = 'X';
    const QByteArray invalid(reinterpret_cast<const char*>(bad.data()), qsizetype(bad.size()));
    QTest::newRow("other extension, command line")
        << "readme.txt" << QByteArray("text") << false << "readme.txt";
    QTest::newRow("other extension, menu") << "readme.txt" << QByteArray("text") << true << "readme.txt";
    QTest::newRow("missing MAT, command line") << "gone.mat" << QByteArray() << false << "gone.mat";
    QTest::newRow("missing MAT, menu") << "gone.mat" << QByteArray() << true << "gone.mat";
    QTest::newRow("missing BMP, command line") << "gone.bmp" << QByteArray() << false << "gone.bmp";
    QTest::newRow("missing script, menu") << "gone.veldos" << QByteArray() << true << "gone.veldos";
    QTest::newRow("invalid MAT, menu") << "bad.mat" << invalid << true << "Not a valid MAT file!";
}

void MainWindowTest::unreadableFilesChangeNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fromMenu);
    QFETCH(QString, message);
    Fixture f;
    // A texture with its own palette, so that a reset colour map shows.
    f.window->OpenImage(f.write("good.mat", Mat(TFormat::INDEXCMP, 1, 16, 16, 1)));
    QVERIFY(test::Idle());
    // The transparent view is switched on so a failed open can be seen to keep it.
    f.action("ViewasTransparent1")->trigger();
    // Caption, status text, recent list, colour map and picture are saved here to be compared
    // after the failed open.
    const QString caption = f.window->windowTitle(), status = f.status(1);
    const QStringList recent = f.window->recentFiles().items();
    const TCMPPal palette = f.window->document().colourMap().GetRGB();
    const Raster picture = test::child<app::ImageArea>(f.window, "Image1")->picture();
    // The INDEXCMP file brings its own ramp palette, so a reset to the default map would make the
    // comparison below fail.
    QVERIFY(palette != DefaultCMPPal());

    // An empty byte row gives only a path in the temporary folder, with no file written there.
    const QString path =
        bytes.isEmpty() ? f.path(name.toStdString())
                        : f.write(name.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // File > Open takes the path from the queued file dialog answer; the other route calls
    // OpenImage directly, as the command line does.
    if (fromMenu) {
        f.dialogs.files << path;
        f.action("FileOpen")->trigger();
    } else {
        f.window->OpenImage(path);
    }
    QVERIFY(test::Idle());
    // Exactly one box is shown for each failure, whatever the route.
    const QStringList shown = f.dialogs.takeMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(message), qPrintable(shown[0]));
    QCOMPARE(f.window->windowTitle(), caption);
    QCOMPARE(f.window->recentFiles().items(), recent);
    QCOMPARE(f.status(1), status);
    QVERIFY(f.window->document().colourMap().GetRGB() == palette);
    QVERIFY(test::child<QAction>(f.window, "ViewasTransparent1")->isChecked());
    // Sizes are compared first, so std::equal never reads past the end of a shorter new picture.
    QCOMPARE(test::child<app::ImageArea>(f.window, "Image1")->picture().ByteCount(), picture.ByteCount());
    QVERIFY(std::equal(picture.Bits(), picture.Bits() + picture.ByteCount(),
                       test::child<app::ImageArea>(f.window, "Image1")->picture().Bits()));
    // The format label still shows the earlier texture's format.
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("8-bit INDEXED int CMP"));
}

// OpenImage returns before the file is read: the cursor shows busy and nothing changes until the
// window is idle, after which the files appear in the order they were asked for.
void MainWindowTest::filesAreReadOffTheGuiThreadAndShownInTurn() {
    Fixture f;
    const QString a = f.write("a.mat", Mat(TFormat::RGB565, 1, 256, 256, 1));
    const QString b = f.write("b.mat", Mat(TFormat::RGB888, 2, 64, 64, 1));
    // Two opens in a row, both started before either file has been read.
    f.window->OpenImage(a);
    f.window->OpenImage(b);
    // Back at once, busy, with nothing changed yet.
    QVERIFY(QGuiApplication::overrideCursor());
    // The title and cell count are still those of the empty window.
    QCOMPARE(f.window->windowTitle(), QString("Veldo Ver. 1.4.1"));
    QCOMPARE(test::child<QLabel>(f.window, "Label3")->text(), QString("0"));
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat"));
    // Both files were shown in turn, so the recent list has b then a, newest first, and two
    // reports were written.
    QCOMPARE(f.window->recentFiles().items(), (QStringList{b, a}));
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("24-bit RGB"));
    QCOMPARE(f.messages().count(QRegularExpression("(^|\n)HEADER\n")), 2);
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Each script lists cells whose files cannot be found; identical notices are counted and shown
// together in a single box.
void MainWindowTest::repeatedNoticesShowInOneBox_data() {
    QTest::addColumn<QString>("cells"); // the script's cell lines
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("one") << "TEXTURES: 1\r\na.bmp\r\n" << QStringList{"a.bmp no longer exists"};
    // Sixteen empty lines give sixteen notices about an empty name, folded into one line ending
    // "(16 times)".
    QTest::newRow("sixteen empty lines")
        << "TEXTURES: 16\r\n" + QString("\r\n").repeated(16) << QStringList{" no longer exists (16 times)"};
    // a.bmp appears twice and b.bmp once, giving two lines, a.bmp first.
    QTest::newRow("two kinds") << "TEXTURES: 3\r\na.bmp\r\nb.bmp\r\na.bmp\r\n"
                               << QStringList{"a.bmp no longer exists (2 times)\nb.bmp no longer exists"};
}

void MainWindowTest::repeatedNoticesShowInOneBox() {
    QFETCH(QString, cells);
    QFETCH(QStringList, boxes);
    Fixture f;
    // The script uses CRLF line ends, a FORMAT line and then the row's cell lines.
    f.dialogs.files << QString::fromStdString(
        f.dir.write("s.veldos", "FORMAT: 24-bit RGB\r\n" + cells.toStdString()));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    // The script does not open: one box says why, with the notices counted.
    const QStringList shown = f.dialogs.takeMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(boxes[0]), qPrintable(shown[0]));
    // The script never opened, so the title stays that of the empty window.
    QCOMPARE(f.window->windowTitle(), QString("Veldo Ver. 1.4.1"));
}

// A header with thousands of records gets a shortened report, and the messages window keeps only
// its newest lines.
void MainWindowTest::hugeHeaderReportsAreCut() {
    Fixture f;
    // One cell and 3000 texture records: 13 report lines each.
    std::vector<std::uint8_t> mat = Mat(TFormat::RGB565, 1, 8, 8, 1);
    // 3000 records in all: the one the builder wrote and 2999 more inserted below.
    const int records = 3000;
    // Inserts 2999 zeroed 40-byte records at byte 76 + 40, straight after the first.
    mat.insert(mat.begin() + 76 + 40, std::size_t(40 * (records - 1)), std::uint8_t(0));
    // Bytes 12 to 15 get 3000 low byte first, so the header counts every record present.
    for (int i = 0; i < 4; ++i)
        mat[std::size_t(12 + i)] = std::uint8_t(records >> (8 * i));
    const QString path = f.write("many.mat", mat);
    QPlainTextEdit* memo =
        test::child<QPlainTextEdit>(test::child<app::MessagesWindow>(f.window, "mess"), "Memo1");
    f.window->OpenImage(path);
    QVERIFY(test::Idle());
    QCOMPARE(test::child<QLabel>(f.window, "LabelFormat")->text(), QString("16-bit RGB565"));
    // The report lists the first records and counts the others.
    QVERIFY(memo->blockCount() <= app::MessagesWindow::kMaxReportLines + 1);
    // 2000 records are counted as not listed, so the report lists 3000 - 2000 = 1000 of them.
    QVERIFY(memo->toPlainText().contains("2000 more records not listed"));
    // The window keeps the newest lines when reports pile up.
    for (int i = 0; i < 16; ++i)
        f.window->OpenImage(path);
    QVERIFY(test::Idle());
    // After sixteen more reports the memo holds exactly kMaxLines lines, the oldest having been
    // dropped.
    QCOMPARE(memo->blockCount(), app::MessagesWindow::kMaxLines);
    // The newest report's count line sits just before the last block, so the lines kept are the
    // newest ones.
    QVERIFY(memo->document()->lastBlock().previous().text().contains("more records not listed"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

// The reader refuses a cell whose pixel count is past the limit before reading its pixels, and the
// texture already shown stays.
void MainWindowTest::texturesPastThePixelBudgetAreRefused() {
    Fixture f;
    f.window->OpenImage(f.write("good.mat", Mat(TFormat::RGB565, 1, 16, 16, 1)));
    QVERIFY(test::Idle());
    // One 8-bit cell of 8000 x 8389 pixels, 3,136 more than 8192 x 8192: the
    // pixels are all in the file (it is sparse, zeros) but are never read.
    test::MatBuilder b(TFormat::INDEX);
    // An 8-bit cell, one byte per pixel, with no pixel bytes given to the builder.
    b.cell({8000, 8389, 0, 1, {}});
    const std::vector<std::uint8_t> header = b.Build();
    const QString huge = f.write("huge.mat", header);
    // The file is grown to the full pixel size with zeros, so the refusal comes from the pixel
    // limit and not from a short file.
    std::filesystem::resize_file(huge.toStdString(), header.size() + std::uintmax_t(8000) * 8389);
    f.window->OpenImage(huge);
    QVERIFY(test::Idle());
    // 8000 * 8389 = 67,112,000 pixels, against the limit of 67,108,864 = 8192 * 8192.
    QCOMPARE(f.dialogs.takeMessages(), QStringList{"Cannot open huge.mat: Image of 8000 x 8389 pixels "
                                                   "exceeds the limit of 67108864 pixels per image"});
    QCOMPARE(f.window->windowTitle(), QString("Veldo - good.mat"));
}

// For each menu, tool bar and pop-up command: the dialogs it asks for in order, part of its file
// filter and the secondary window it shows, if any.
void MainWindowTest::everyCommandOpensItsOwnDialog_data() {
    QTest::addColumn<QString>("command");   // the action's object name
    QTest::addColumn<QStringList>("asked"); // the dialogs it asks for, cancelled
    QTest::addColumn<QString>("filter");    // part of the file dialog's filter
    QTest::addColumn<QString>("window");    // a window it shows instead
    // All four batch commands ask the same multi-file dialog.
    const QString batch = "openFiles Multi-Select files to convert(Use CTRL + A to select all)";
    // The editor's modal handler adds the cell count it finds in its list, so a row expects "modal
    // EditMatForm" followed by "N cells".
    const QStringList editor{"modal EditMatForm"};
    QTest::newRow("File > Open") << "FileOpen" << QStringList{"openFile Open"} << "*.VELDOS"
                                 << "";
    QTest::newRow("tool bar Open") << "ToolOpen" << QStringList{"openFile Open"} << "*.VELDOS"
                                   << "";
    QTest::newRow("Save Image As") << "FileSaveAs" << QStringList{"saveFile Save Image As"} << "*.mat"
                                   << "";
    QTest::newRow("tool bar Save") << "ToolSave" << QStringList{"saveFile Save Image As"} << "*.mat"
                                   << "";
    // A new mat starts with 0 cells, while editing the open one-cell texture shows 1.
    QTest::newRow("Create new mat") << "Createnewmatfrombmps1" << (editor + QStringList{"0 cells"}) << ""
                                    << "";
    QTest::newRow("Edit Mat") << "AddCell" << (editor + QStringList{"1 cells"}) << ""
                              << "";
    QTest::newRow("pop-up Add Cell") << "AddCellPopup" << (editor + QStringList{"1 cells"}) << ""
                                     << "";
    QTest::newRow("Browse mat's in folder")
        << "Browsematsinfolder1" << QStringList{"folder Browse mat's in folder"} << ""
        << "";
    QTest::newRow("Open mat from container")
        << "OpenGOBGOO1" << QStringList{"openFile Open mat from container"} << "*.baf"
        << "";
    QTest::newRow("Open Color Map") << "LoadColorMapCMP1" << QStringList{"openFile Open Color Map"} << "*.cmp"
                                    << "";
    QTest::newRow("grid's Load CMP") << "LoadCMP1" << QStringList{"openFile Open Color Map"} << "*.cmp"
                                     << "";
    QTest::newRow("Save CMP As") << "SaveCMPas1" << QStringList{"saveFile Save CMP As"} << "*.gpl"
                                 << "";
    QTest::newRow("batch mat to bmp") << "BatchConvertMATBMP1" << QStringList{batch} << "*.MAT"
                                      << "";
    QTest::newRow("batch mat to png") << "BatchConvertMATPNG1" << QStringList{batch} << "*.MAT"
                                      << "";
    QTest::newRow("batch veldos to mat") << "BatchConvertBMPs1" << QStringList{batch} << "*veldos"
                                         << "";
    QTest::newRow("tool bar Batch") << "ToolBatch" << QStringList{batch} << "*veldos"
                                    << "";
    QTest::newRow("BackGround Color") << "BackGroundColor1" << QStringList{"color"} << ""
                                      << "";
    // These commands ask for no dialog and show a window instead.
    QTest::newRow("Options") << "Options1" << QStringList{} << ""
                             << "OptionsForm";
    QTest::newRow("View Messages") << "ViewMessages1" << QStringList{} << ""
                                   << "mess";
    QTest::newRow("View Tiled") << "ViewTiled1" << QStringList{} << ""
                                << "ViewTiled";
    QTest::newRow("pop-up View Tiled") << "ViewTiledPopup" << QStringList{} << ""
                                       << "ViewTiled";
    QTest::newRow("About") << "HelpAbout" << QStringList{"modal AboutBox"} << ""
                           << "";
    QTest::newRow("8-bit Format") << "Set8bitFormat1" << QStringList{"modal Set8bitFormatForm"} << ""
                                  << "";
}

// With a one-cell texture open, each command is triggered with every dialog answered as cancelled,
// and the dialogs asked, the filter and the windows shown are checked.
void MainWindowTest::everyCommandOpensItsOwnDialog() {
    QFETCH(QString, command);
    QFETCH(QStringList, asked);
    QFETCH(QString, filter);
    QFETCH(QString, window);
    Fixture f;
    f.window->OpenImage(f.write("a.mat", Mat(TFormat::RGB565, 1, 8, 8, 1)));
    QVERIFY(test::Idle());
    // Clears what opening a.mat asked for, so only the command's own requests are compared.
    f.dialogs.asked.clear();
    f.dialogs.filtersAsked.clear();
    // Every dialog the command may ask for is cancelled.
    for (const QString& a : asked) {
        // An empty path or list stands for a cancelled file or folder dialog.
        if (a.startsWith("openFile ") || a.startsWith("folder ")) f.dialogs.files << QString();
        if (a.startsWith("openFiles ")) f.dialogs.fileLists << QStringList{};
        if (a.startsWith("saveFile ")) f.dialogs.saves << QString();
        // An invalid QColor stands for a cancelled colour dialog.
        if (a == "color") f.dialogs.colors << QColor();
        // Modal forms are answered through queued handlers, each returning Rejected.
        if (a == "modal Set8bitFormatForm")
            f.dialogs.modals << [](QDialog*) { return int(QDialog::Rejected); };
        // The handler records the cell count the editor's list shows before it rejects the dialog.
        if (a == "modal EditMatForm")
            f.dialogs.modals << [&f](QDialog* d) {
                f.dialogs.asked
                    << QString("%1 cells").arg(d->findChild<QListWidget*>("CellsListBox")->count());
                return int(QDialog::Rejected);
            };
    }
    // The About box runs its own event loop: it is closed from there.
    if (command == "HelpAbout")
        QTimer::singleShot(0, f.window.get(), [&f] {
            // Fires inside the About box's own event loop, where the active modal widget is that
            // box.
            QWidget* modal = QApplication::activeModalWidget();
            // Records "modal none" if no modal widget is active, so the comparison fails instead
            // of the test hanging.
            f.dialogs.asked << "modal " + (modal ? modal->objectName() : QString("none"));
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
    // Object names are plain ASCII, so Latin-1 conversion keeps them whole.
    QAction* action = f.action(command.toLatin1().constData());
    QVERIFY(action);
    action->trigger();
    // The exact list, in order, so an extra or missing dialog fails.
    QCOMPARE(f.dialogs.asked, asked);
    // value(0) gives an empty string when no filter was asked, so the check fails rather than
    // reading past the end.
    if (!filter.isEmpty()) QVERIFY2(f.dialogs.filtersAsked.value(0).contains(filter), qPrintable(filter));
    if (!window.isEmpty()) {
        auto* shown = f.window->findChild<QWidget*>(window);
        QVERIFY(shown && shown->isVisible());
    }
    // Nothing else opened: the other secondary windows stay hidden.
    for (const char* other : {"OptionsForm", "mess", "ViewTiled", "gobview", "BatchForm"})
        if (window != other) QVERIFY2(!f.window->findChild<QWidget*>(other)->isVisible(), other);
    // A cancelled batch still writes "-Done-" in the batch form's memo.
    if (command.startsWith("Batch") || command == "ToolBatch") // the cancelled batch says so
        QCOMPARE(test::child<QPlainTextEdit>(test::child<app::BatchForm>(f.window, "BatchForm"), "Memo1")
                     ->toPlainText(),
                 QString("-Done-"));
}

// The transparent view uses the colour of the bottom-left pixel as the see-through colour, for
// every pixel with that colour, and switches back at once.
void MainWindowTest::transparentViewLeavesOutTheBottomLeftColour() {
    Fixture f;
    // The window is shown so the panel can be grabbed as drawn.
    f.window->show();
    // A 24-bit picture, each corner its own colour: bottom-left red, the
    // transparent colour, which pixel (2, 1) has too; top-left green,
    // top-right yellow, bottom-right white, the rest blue. B,G,R bytes.
    const std::vector<std::uint8_t> red{0, 0, 255}, green{0, 255, 0}, yellow{0, 255, 255},
        white{255, 255, 255}, blue{255, 0, 0};
    std::vector<std::uint8_t> pixels;
    // Rows run from the top, so y = 3 is the bottom row and (0, 3) the bottom-left pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto& c = (x == 0 && y == 3) || (x == 2 && y == 1) ? red
                            : x == 0 && y == 0                       ? green
                            : x == 3 && y == 0                       ? yellow
                            : x == 3 && y == 3                       ? white
                                                                     : blue;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    // Opened through File > Open with the queued path.
    f.dialogs.files << f.write("key.mat", Mat(TFormat::RGB888, 1, 4, 4, 1, pixels));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    // At 1:1 each panel pixel is one texture pixel, so drawn(x, y) reads texture pixel (x, y).
    f.action("Home1")->trigger();
    const QColor panel = test::child<QWidget>(f.window, "Panel2")->palette().color(QPalette::Window);
    // The panel's background is not red, so a see-through pixel can be told from an opaque red
    // one.
    QVERIFY(panel != Qt::red);
    auto drawn = [&f](int x, int y) {
        return test::child<QWidget>(f.window, "Panel2")->grab().toImage().pixelColor(x, y);
    };
    QCOMPARE(drawn(0, 3), QColor(Qt::red));
    // With the view checked, both red pixels, the corner and (2, 1), show the panel colour, and
    // every other colour is drawn as before.
    f.action("ViewasTransparent1")->trigger();
    QVERIFY(test::child<QAction>(f.window, "ViewasTransparent1")->isChecked());
    QCOMPARE(drawn(0, 3), panel); // the bottom-left colour shows the panel
    QCOMPARE(drawn(2, 1), panel);
    QCOMPARE(drawn(0, 0), QColor(Qt::green));
    QCOMPARE(drawn(3, 0), QColor(Qt::yellow));
    QCOMPARE(drawn(3, 3), QColor(Qt::white));
    QCOMPARE(drawn(1, 1), QColor(Qt::blue));
    // Unchecked: opaque again at once.
    f.action("ViewasTransparent1")->trigger();
    // Unchecked, both red pixels are drawn red again with no reload.
    QCOMPARE(drawn(0, 3), QColor(Qt::red));
    QCOMPARE(drawn(2, 1), QColor(Qt::red));
}

// Half-clear pixels must be drawn premultiplied exactly once over the checkerboard, for every cell
// and level, while the readout shows the stored values.
void MainWindowTest::halfClearPixelsAreBlendedOnce_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("pixel"); // as stored
    // Red 255, alpha 128 (RGBA4444: red 15, alpha 8 of 15, i.e. 136): drawn
    // premultiplied once over the gray (128) and silver (192) checkerboard,
    // red + back * (255 - alpha) / 255.
    QTest::addColumn<int>("alpha");
    // Bytes in stored order blue, green, red, alpha: red 255 at alpha 128.
    QTest::newRow("RGBA8888") << int(TFormat::RGBA8888) << QByteArray("\x00\x00\xFF\x80", 4) << 128;
    // Bytes low first make word 0xF008: red 15, green 0, blue 0, alpha 8 of 15, drawn as 136.
    QTest::newRow("RGBA4444") << int(TFormat::RGBA4444) << QByteArray("\x08\xF0", 2) << 136;
}

void MainWindowTest::halfClearPixelsAreBlendedOnce() {
    QFETCH(int, format);
    QFETCH(QByteArray, pixel);
    QFETCH(int, alpha);
    Fixture f;
    // Two cells with two mips each, every pixel the same.
    std::vector<std::uint8_t> levels;
    // 16 * 16 + 8 * 8 + 4 * 4 = 336 pixels, all three levels, and both cells share them.
    for (int i = 0; i < 16 * 16 + 8 * 8 + 4 * 4; ++i)
        levels.insert(levels.end(), pixel.begin(), pixel.end());
    f.dialogs.files << f.write("half.mat", Mat(TFormat(format), 2, 16, 16, 3, levels));
    f.action("FileOpen")->trigger();
    QVERIFY(test::Idle());
    // Each of gray and silver: the red channel drawn over it, and the other two.
    auto check = [&](const char* where) {
        // The picture being drawn at the moment, so the check follows the sliders.
        const Raster& picture = test::child<app::ImageArea>(f.window, "Image1")->picture();
        QVERIFY2(picture.Width() > 0, where);
        // Counts the pixels matching the gray blend in slot 0 and the silver one in slot 1.
        int seen[2] = {0, 0};
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const std::uint32_t c = picture.Pixel(x, y);
                int back = 0;
                for (const int b : {128, 192}) {
                    // At alpha 128 over gray: 128 * 127 / 255 = 63, so red is 128 + 63 = 191 and
                    // green and blue 63; over silver 192 * 127 / 255 = 95, giving 223 and 95.
                    const int over = b * (255 - alpha) / 255;
                    // Premultiplied red 255 * alpha / 255 is alpha itself, and one unit either way
                    // allows for rounding.
                    if (std::abs(int(ColorRed(c)) - (alpha + over)) <= 1 &&
                        std::abs(int(ColorGreen(c)) - over) <= 1 && std::abs(int(ColorBlue(c)) - over) <= 1)
                        back = b;
                }
                QVERIFY2(back > 0, qPrintable(QString("%1: (%2, %3, %4) at (%5, %6)")
                                                  .arg(where)
                                                  .arg(ColorRed(c))
                                                  .arg(ColorGreen(c))
                                                  .arg(ColorBlue(c))
                                                  .arg(x)
                                                  .arg(y)));
                ++seen[back == 192];
            }
        // Both checkerboard colours must appear, so a picture drawn over only one background
        // fails.
        QVERIFY2(seen[0] > 0 && seen[1] > 0, where);
    };
    check("cell 0");
    // The readout sees the stored pixel, never the premultiplied one.
    f.window->Image1MouseMove(0, 0);
    // For RGBA4444 the readout shows alpha 136, the stored 8 of 15 on the 0..255 scale.
    QVERIFY2(f.rgb().startsWith(QString("255, 0, 0, %1").arg(alpha)), qPrintable(f.rgb()));
    // Right steps the mip slider one level down, to an 8 x 8 picture.
    QTest::keyClick(test::child<QSlider>(f.window, "Mip_TrackBar"), Qt::Key_Right);
    check("cell 0, mip 1");
    // Stepping to the next cell resets the mip slider to 0.
    QTest::keyClick(test::child<QSlider>(f.window, "Cell_TrackBar"), Qt::Key_Right);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->value(), 0);
    check("cell 1");
    // End moves the mip slider to its maximum, level 2, a 4 x 4 picture.
    QTest::keyClick(test::child<QSlider>(f.window, "Mip_TrackBar"), Qt::Key_End);
    QCOMPARE(test::child<QSlider>(f.window, "Mip_TrackBar")->value(), 2);
    check("cell 1, mip 2");
}

// The moc output included below is needed because the test class declaring Q_OBJECT sits in this
// .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
