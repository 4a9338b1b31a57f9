// The colour-map panel, the container browser and the batch conversions,
// driven through the main window on containers and colour maps built here.
#include "AppFixture.h"
#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/PaletteGrid.h"
#include "app/TextureDocument.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"
#include "support/ContainerBuilder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <vector>

using namespace veldo;

namespace {

// Colour maps whose level 0 maps everything to index 0.
std::vector<std::uint8_t> Cmp(std::uint8_t tint) {
    // Each entry i of these maps is (i, tint, 255 - i), so the tint lands in the green channel and
    // tells the maps apart on screen. For example, with tint 16, entry 5 is (5, 16, 250), and at
    // level 0 every index shows entry 0, which is (0, 16, 255).
    return test::TintedCmp(tint, true);
}

// Builds a one-cell indexed MAT in which every pixel holds index. The cell takes size * size
// bytes: 64 at the default size of 8, 4096 for the 64 x 64 textures of the closing test, and 4 for
// the 2 x 2 textures of the huge extraction.
std::vector<std::uint8_t> Indexed(std::uint8_t index, int size = 8) {
    test::MatBuilder m(TFormat::INDEX);
    m.cell({size, size, 0, 1, std::vector<std::uint8_t>(std::size_t(size * size), index)});
    return m.Build();
}

// The shared test setting plus a live main window. The tests drive the window only through its
// actions, its named widgets and the scripted dialogs.
struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    QStringList startup;

    // Starts the program with a configured container holding level colour maps.
    explicit Fixture(bool configured = true) {
        // The two maps named 16fall.cmp sit in different folders with tints 16 and 99. A test can
        // then see which of the two bytes were loaded, although their names match.
        if (configured) {
            const std::string res =
                dir.write("cfg/res2.gob", test::BuildGob({{"misc\\01narsh.cmp", Cmp(1)},
                                                          {"misc\\16fall.cmp", Cmp(16)},
                                                          {"other\\16fall.cmp", Cmp(99)}}));
            // This is set before the window is built. The startup test finds the combo box already
            // filled from this container.
            settings.setContainerPath(QString::fromStdString(res));
        }
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        // The messages shown while starting are taken here so that CheckDialogs does not fail the
        // test on them. The startup test checks that there were none.
        startup = dialogs.takeMessages();
        window->show();
    }
    void waitForBatch() { QVERIFY(test::BatchDone(*window)); }
    QStringList log() { return test::BatchLog(*window); }

    // Looks up the menu or tool bar action by object name and fires it as a click would. A missing
    // action fails with its name as the message, and the helper returns before dereferencing it.
    void trigger(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        QVERIFY2(a, name);
        a->trigger();
    }
    // File > Open of a texture, read and shown.
    void open(const QString& path) {
        // The answer is queued before the action runs, because the open dialog takes it from the
        // files queue during the trigger. Idle then waits for the read that happens off the GUI
        // thread.
        dialogs.files << path;
        trigger("FileOpen");
        QVERIFY(test::Idle());
    }
    // A light level typed into its field and applied with Enter.
    void typeLightLevel(int level) {
        QLineEdit* edit = test::child<QLineEdit>(window, "Edit_LightLevel");
        edit->setFocus();
        // Selecting first makes the typed digits replace the field's current value, such as "63",
        // instead of being appended to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(level));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A colour map chosen from the container's list with the mouse.
    void chooseColourMap(int row) {
        QComboBox* box = test::child<QComboBox>(window, "ComboBox1");
        // The map is picked through the popup and a real mouse click, so the same path as a user's
        // choice runs. The click goes only after the popup is exposed and the row is scrolled into
        // view, and the helper waits for the popup to close.
        box->showPopup();
        QAbstractItemView* view = box->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const QModelIndex item = view->model()->index(row, 0);
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        QTRY_VERIFY(!view->isVisible());
    }
    // A click on the browser's item of that row.
    void clickItem(int row) {
        QListWidget* list =
            test::child<QListWidget>(test::child<app::Tgobview>(window, "gobview"), "ListBox1");
        // A row past the end gives a null item, and the QVERIFY stops the helper there. Idle is
        // needed because a click in the browser reads the texture off the GUI thread.
        QListWidgetItem* item = list->item(row);
        QVERIFY(item);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QVERIFY(test::Idle());
    }
    // Convert All to Bitmap, the files going into folder.
    void clickConvertAll(const QString& folder) {
        // Convert All asks for its destination through the folder dialog, which takes its answer
        // from the same files queue. The click does not wait for the run; the callers wait for the
        // batch or check the question asked.
        dialogs.files << folder;
        QTest::mouseClick(
            test::child<QPushButton>(test::child<app::Tgobview>(window, "gobview"), "ConvertToBmp"),
            Qt::LeftButton);
    }
};

using test::ShownColour;

} // namespace

class BrowserBatchTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls cleanup after every test function and after every data row. Leftover answers or
    // unread message boxes therefore fail the exact row that left them.
    void cleanup() { test::CheckDialogs(); }
    void startUpListsTheConfiguredContainersColourMaps();
    void lightLevelsOnAnEightBitTexture();
    void sixteenBitTextureKeepsItsColours();
    void gridKeysMoveTheCurrentCell_data();
    void gridKeysMoveTheCurrentCell();
    void paletteSavedInThreeFormats();
    void secondColourMapOfTheSameNameLoadsItsOwnBytes();
    void browseAndExtractAGobWithTwoLevels();
    void browseABafAndAFolderTwice();
    void scriptsToMatsBatch();
    void matsToScriptsBatch();
    void cancelledBatchesConvertNothing();
    void closingTheWindowStopsABatch();
    void batchOnEveryCoreKeepsInputOrderAndStopsAtABrokenTexture();
    void containerNamesNeverNameFolderFiles();
    void batchStopsAtAnIncompleteScript();
    void aHugeExtractionIsOnlyStartedWhenTheUserSaysSo();
    void convertAllOnWorkersWritesWhatOneAtATimeWrites_data();
    void convertAllOnWorkersWritesWhatOneAtATimeWrites();
};

// With the configured container, the three maps are listed in their stored order, "None" is
// selected and the light field starts at 63. No message box is shown at start.
void BrowserBatchTest::startUpListsTheConfiguredContainersColourMaps() {
    Fixture f;
    QVERIFY2(f.startup.isEmpty(), qPrintable(f.startup.join("; ")));
    QCOMPARE(test::child<QGroupBox>(f.window, "GroupBox4")->title(), QString("CMP from res2.gob"));
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->count(), 3);
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->itemText(0), QString("misc\\01narsh.cmp"));
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), QString("None"));
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("63"));
    // With no texture open, choosing a colour map changes only the grid.
    f.chooseColourMap(1);
    // Row 1 is misc\16fall.cmp with tint 16, so entry 5 reads (5, 16, 250).
    QCOMPARE(f.window->document().colourMap().GetRGB()[5], (RGBTriple{5, 16, 250}));
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("63"));
}

// A texture whose pixels all hold index 40, with a tint-1 map loaded from a file, is shown as
// entry 40, which is (40, 1, 255 - 40 = 215).
void BrowserBatchTest::lightLevelsOnAnEightBitTexture() {
    Fixture f;
    f.open(f.write("t.mat", Indexed(40)));
    f.dialogs.files << f.write("one.cmp", Cmp(1));
    f.trigger("LoadColorMapCMP1");
    QCOMPARE(ShownColour(*f.window), RGBToColor(40, 1, 215));
    f.typeLightLevel(0);
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("0"));
    QCOMPARE(ShownColour(*f.window), RGBToColor(0, 1, 255)); // level 0 maps everything to entry 0
    // The palette grid is lit as well: its entry 40 now holds entry 0's colour.
    QCOMPARE(f.window->document().colourMap().GetRGB()[40], (RGBTriple{0, 1, 255}));
    // The up button steps on from the level typed.
    QTest::mouseClick(f.window->findChild<QToolButton*>("UpDown_LightLevelUp"), Qt::LeftButton);
    // The up button moves from the typed 0 to 1, not from the old 63.
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("1"));
    f.typeLightLevel(63);
    // Going back to 63 restores the unlit colour (40, 1, 215).
    QCOMPARE(ShownColour(*f.window), RGBToColor(40, 1, 215));
}

void BrowserBatchTest::sixteenBitTextureKeepsItsColours() {
    Fixture f;
    test::MatBuilder m(TFormat::RGB565);
    // RGB565 uses two bytes per pixel: 8 x 8 pixels x 2 = 128 bytes, all 0xAB.
    m.cell({8, 8, 0, 1, std::vector<std::uint8_t>(128, 0xAB)});
    f.open(f.write("t.mat", m.Build()));
    const std::uint32_t before = ShownColour(*f.window);
    f.typeLightLevel(62);
    f.typeLightLevel(0);
    QCOMPARE(ShownColour(*f.window), before);
    QCOMPARE(f.window->document().colourMap().GetRGB()[40], (RGBTriple{0, 0, 0})); // the grid is lit
    // Choosing a colour map re-colours the texture's cells, which are not
    // 8-bit: refused, with the new colour map and level 63 already in place.
    f.chooseColourMap(0);
    QCOMPARE(f.dialogs.takeMessages(), QStringList{"BitMap not 8-bit"});
    // The new map is in place even though the texture was refused: entry 5 is (5, 1, 250).
    QCOMPARE(f.window->document().colourMap().GetRGB()[5], (RGBTriple{5, 1, 250}));
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("63"));
}

// The grid has 16 x 16 cells, numbered 16 * row + column. The first click in most rows lands on
// (3, 2), which is cell 35. Up, down, left and right then give 35 - 16 = 19, 51, 34 and 36. The
// edge rows show that a key pressing past the grid's border leaves the cell where it is, with no
// wrap to the other side.
void BrowserBatchTest::gridKeysMoveTheCurrentCell_data() {
    QTest::addColumn<int>("column"); // the cell clicked first
    QTest::addColumn<int>("row");
    // The key is stored as an int and turned back into a Qt::Key when it is pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cell"); // the cell read out after the key
    QTest::newRow("up") << 3 << 2 << int(Qt::Key_Up) << 19;
    QTest::newRow("down") << 3 << 2 << int(Qt::Key_Down) << 51;
    QTest::newRow("left") << 3 << 2 << int(Qt::Key_Left) << 34;
    QTest::newRow("right") << 3 << 2 << int(Qt::Key_Right) << 36;
    QTest::newRow("up on the top row") << 3 << 0 << int(Qt::Key_Up) << 3;
    QTest::newRow("down on the bottom row") << 3 << 15 << int(Qt::Key_Down) << 243;
    QTest::newRow("left in the first column") << 0 << 2 << int(Qt::Key_Left) << 32;
    QTest::newRow("right in the last column") << 15 << 2 << int(Qt::Key_Right) << 47;
}

void BrowserBatchTest::gridKeysMoveTheCurrentCell() {
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, cell);
    Fixture f;
    f.dialogs.files << f.write("t.cmp", Cmp(16)); // entry i is (i, 16, 255 - i)
    f.trigger("LoadColorMapCMP1");
    // The key presses below reach the grid only when the window is the active one.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    app::PaletteGrid* grid = test::child<app::PaletteGrid>(f.window, "gridPalette");
    // The grid is split into 16 equal columns and rows, and each click goes to the centre of its
    // cell. For example, cell (3, 2) is clicked at (3w + w/2, 2h + h/2).
    const int w = grid->width() / 16, h = grid->height() / 16;
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(column * w + w / 2, row * h + h / 2));
    QCOMPARE(test::child<QLabel>(f.window, "LabelIndex")->text(), QString("Cell %1").arg(16 * row + column));
    QTest::keyClick(grid, Qt::Key(key));
    QCOMPARE(test::child<QLabel>(f.window, "LabelIndex")->text(), QString("Cell %1").arg(cell));
    // With the tint-16 map, cell 19 reads "19, 16, 236, -1".
    QCOMPARE(test::child<QLabel>(f.window, "LabelRGB")->text(),
             QString("%1, 16, %2, -1").arg(cell).arg(255 - cell));
}

void BrowserBatchTest::paletteSavedInThreeFormats() {
    Fixture f;
    // Level 0 darkens every entry of the saved palette, so the lines checked below hold "0 0 0".
    f.typeLightLevel(0);
    const char* types[3] = {"Paint Shop Pro .pal (*.pal)", "Photoshop .act (*.act)", "Gimp .gpl (*.gpl)"};
    const char* names[3] = {"p", "a", "g"};
    // Each save picks its format through the filter queued with it. The names have no extension,
    // and the files checked below carry the extension of the chosen filter, such as p.pal.
    for (int i = 0; i < 3; ++i) {
        f.dialogs.saves << f.path(names[i]);
        f.dialogs.saveFilters << types[i];
        f.trigger("SaveCMPas1");
    }
    QCOMPARE(f.dialogs.proposedNames, (QStringList{"", "", ""})); // no file opened yet
    const auto pal = test::ReadFile(f.dir.file("p.pal"));
    const std::string text(pal.begin(), pal.end());
    QVERIFY(text.find("\r\n0 0 0\r\n") != std::string::npos);
    QVERIFY(text.substr(text.size() - 7) == "0 0 0\r\n"); // index 255 is black at level 0
    // An ACT file is 256 entries of three bytes each, which is 768 bytes.
    QCOMPARE(test::ReadFile(f.dir.file("a.act")).size(), std::size_t(768));
    const auto gpl = test::ReadFile(f.dir.file("g.gpl"));
    // The GIMP palette's name line carries the saved file's name with its extension.
    QVERIFY(std::string(gpl.begin(), gpl.end()).find("Name: [g.gpl]\n") != std::string::npos);
    QVERIFY(std::string(gpl.begin(), gpl.end()).find('\r') == std::string::npos); // GIMP's LF line ends
}

void BrowserBatchTest::secondColourMapOfTheSameNameLoadsItsOwnBytes() {
    Fixture f;
    f.chooseColourMap(2); // other\16fall.cmp, the second of that name
    // Row 2 gives tint 99 and row 1 gives tint 16. The map is told apart by its place in the list,
    // not by its name.
    QCOMPARE(f.window->document().colourMap().GetRGB()[5], (RGBTriple{5, 99, 250}));
    f.chooseColourMap(1);
    QCOMPARE(f.window->document().colourMap().GetRGB()[5], (RGBTriple{5, 16, 250}));
    // Opening a GOO lists its colour maps without loading one.
    f.dialogs.files << f.write("x.goo", test::BuildGob({{"a.cmp", Cmp(7)}}));
    f.trigger("LoadColorMapCMP1");
    QCOMPARE(test::child<QGroupBox>(f.window, "GroupBox4")->title(), QString("CMP from x.goo"));
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->count(), 1);
    QCOMPARE(f.window->document().colourMap().GetRGB()[5], (RGBTriple{5, 16, 250}));
}

void BrowserBatchTest::browseAndExtractAGobWithTwoLevels() {
    Fixture f;
    // The two MATs start with 01 and 16. The checks below show each texture drawn and converted
    // with the configured map of that number.
    const QString gob = f.write(
        "lvl/level.gob", test::BuildGob({{"mat\\01wall.mat", Indexed(5)}, {"mat\\16floor.mat", Indexed(6)}}));
    f.dialogs.files << gob;
    f.trigger("OpenGOBGOO1");
    app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
    QVERIFY(v->isVisible());
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 2);
    f.clickItem(0);
    // Index 5 under 01narsh.cmp (tint 1) gives (5, 1, 250).
    QCOMPARE(ShownColour(*f.window), RGBToColor(5, 1, 250));
    f.clickItem(1);
    // Index 6 under 16fall.cmp gives (6, 16, 255 - 6 = 249).
    QCOMPARE(ShownColour(*f.window), RGBToColor(6, 16, 249));
    QCOMPARE(v->levelColourMap(), QString("16fall.cmp"));

    f.clickConvertAll(f.path("lvl"));
    f.waitForBatch();
    QCOMPARE(f.log(), (QStringList{"Saved MTS and bmp(s): 01wall.mat cmp: 01narsh.cmp",
                                   "Saved MTS and bmp(s): 16floor.mat cmp: 16fall.cmp",
                                   "2 texture(s) converted into " + QDir::toNativeSeparators(f.path("lvl")),
                                   "-Done-"}));
    // Cell 0 of 16floor.mat is written as 16floor_Cell0.bmp in the folder chosen, in the colours
    // of its level's map.
    QCOMPARE(ReadBMP(f.dir.file("lvl/16floor_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(6, 16, 249));
    QVERIFY(f.dialogs.messages.isEmpty());

    // A second container replaces the list.
    f.dialogs.files << f.write("lvl/other.goo", test::BuildGob({{"99x.mat", Indexed(1)}}));
    f.trigger("OpenGOBGOO1");
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 1);
    // A level whose colour map the configured container lacks stops the run.
    f.clickConvertAll(f.path("lvl"));
    f.waitForBatch();
    QCOMPARE(f.dialogs.takeMessages(), QStringList{"File offset for dflt.cmp not found"});
    QCOMPARE(f.log().last(), QString("-Done-")); // the earlier run's; this one wrote none
    // The failed run added no line, so the log still holds the four lines of the first run.
    QCOMPARE(f.log().size(), 4);
    // After the failure the button is enabled again, so the user can retry.
    QVERIFY(test::child<QPushButton>(v, "ConvertToBmp")->isEnabled());
}

void BrowserBatchTest::browseABafAndAFolderTwice() {
    Fixture f;
    TCMPPal pal = test::RampPalette();
    // Entry 3 of the BAF's palette is changed, so the index-3 texture shows that colour only if it
    // is drawn with the BAF's own palette.
    pal[3] = {11, 22, 33};
    const QString baf = f.write("b/x.baf", test::BuildBaf({{"tex.mat", Indexed(3)}}, pal));
    f.dialogs.files << baf;
    f.trigger("OpenGOBGOO1");
    app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
    f.clickItem(0);
    QCOMPARE(ShownColour(*f.window), RGBToColor(11, 22, 33));
    f.clickConvertAll(f.path("b"));
    f.waitForBatch();
    // A BAF texture is logged with an empty map name after "cmp:".
    QCOMPARE(f.log(),
             (QStringList{"Saved MTS and bmp(s): tex.mat cmp: ",
                          "1 texture(s) converted into " + QDir::toNativeSeparators(f.path("b")), "-Done-"}));

    f.write("loose/16a.mat", Indexed(2));
    f.write("loose/01b.mat", Indexed(2));
    // Both browse commands take their folder from the files queue, one answer each.
    f.dialogs.files << f.path("loose") << f.path("loose");
    f.trigger("Browsematsinfolder1");
    f.trigger("Browsematsinfolder1");
    // Browsing a folder drops the container's entries, and each further browse of the folder adds
    // its files again.
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(),
             4); // the folder's two, twice: the BAF's name went
    v->close();
    // Closing the browser empties its list, so the next browse starts from none.
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 0);
    f.dialogs.files << f.path("loose");
    f.trigger("Browsematsinfolder1");
    // Both loose MATs hold index 2, so whichever file is listed first, the pixel checked is the
    // same.
    f.clickItem(0); // a loose MAT in the current colour map: the BAF texture's palette by now
    QCOMPARE(ShownColour(*f.window), RGBToColor(pal[2]));
    f.clickConvertAll(f.path("loose")); // extraction uses the level's colour map instead
    f.waitForBatch();
    QVERIFY(f.log().contains("Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp"));
    // 16a.mat is converted with 16fall.cmp: (2, 16, 253).
    QCOMPARE(ReadBMP(f.dir.file("loose/16a_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(2, 16, 253));
}

void BrowserBatchTest::scriptsToMatsBatch() {
    // No container is configured: the batch of scripts needs no colour map.
    Fixture f(false);
    QStringList scripts;
    std::filesystem::create_directories(f.dir.path() / "s");
    for (const char* n : {"a", "b", "c"}) {
        TBMPARRAY arr;
        arr.fmt("24-bit RGB");
        arr.AddCellFromBMP(Raster(8, 8, PixelFormat::pf24bit));
        // The script is saved for the MAT's path. The test lists the .veldos script of the same
        // stem, and the batch later logs saving s/<name>.mat from it.
        SaveMTS(arr, f.dir.file(std::string("s/") + n + ".mat"));
        scripts << f.path(std::string("s/") + n + ".veldos");
    }
    // The inserted bitmap is counted in "4 File(s) selected" but gets no log line. The progress
    // bar's maximum is 3, one step for each script.
    scripts.insert(1, f.path("s/a_Cell0.bmp")); // another extension: skipped without a line
    f.dialogs.fileLists << scripts;
    f.trigger("BatchConvertBMPs1");
    f.waitForBatch();
    QCOMPARE(f.log(),
             (QStringList{"4 File(s) selected to convert", "Saved MAT: " + f.path("s/a.mat"),
                          "Saved MAT: " + f.path("s/b.mat"), "Saved MAT: " + f.path("s/c.mat"), "-Done-"}));
    QCOMPARE(test::child<QProgressBar>(test::child<app::BatchForm>(f.window, "BatchForm"), "ProgressBar1")
                 ->maximum(),
             3);

    // A script naming a .bmp stops the batch with the class name.
    WriteFileAtomic(f.dir.file("s/bad.veldos"), std::string("FILENAME: wall.bmp\r\nFORMAT: 24-bit RGB\r\n"));
    f.dialogs.fileLists << QStringList{f.path("s/bad.veldos"), scripts[0]};
    f.trigger("ToolBatch"); // the tool bar's button does the same
    f.waitForBatch();
    QCOMPARE(f.dialogs.takeMessages(),
             QStringList{"Exception error raised, with message : Save MAT wrong file type " +
                         f.path("s/wall.bmp")});
    // The batch stops at the first script, so scripts[0], which follows it, is not converted and
    // the log holds only the count.
    QCOMPARE(f.log(), QStringList{"2 File(s) selected to convert"});
}

void BrowserBatchTest::matsToScriptsBatch() {
    Fixture f;
    // The tilde in 01t~1.mat is kept in the log line but replaced by an underscore in the script's
    // file name, as the check for 01t_1.veldos below shows.
    const QString a = f.write("m/16one.mat", Indexed(4)), b = f.write("m/01t~1.mat", Indexed(4));
    f.dialogs.fileLists << QStringList{a, b};
    f.trigger("BatchConvertMATBMP1");
    f.waitForBatch();
    QCOMPARE(f.log(),
             (QStringList{"2 File(s) selected to convert", "Saved MTS and bmp(s): 16one.mat cmp: 16fall.cmp",
                          "Saved MTS and bmp(s): 01t~1.mat cmp: 01narsh.cmp", "-Done-"}));
    QVERIFY(QFileInfo::exists(f.path("m/01t_1.veldos")));
    // Index 4 under 16fall.cmp gives (4, 16, 251).
    QCOMPARE(ReadBMP(f.dir.file("m/16one_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(4, 16, 251));
}

void BrowserBatchTest::cancelledBatchesConvertNothing() {
    // One real run first, so the log already has lines and the folder holds the three files it
    // wrote: 16one.mat, its script and its single cell bitmap.
    Fixture f;
    const QString mat = f.write("m/16one.mat", Indexed(4));
    f.dialogs.fileLists << QStringList{mat};
    f.trigger("BatchConvertMATBMP1");
    f.waitForBatch();
    const QStringList before = f.log();
    // Each batch command, its file dialog cancelled: the log only says
    // "-Done-", and no run starts.
    for (const char* command : {"BatchConvertMATBMP1", "BatchConvertMATPNG1", "BatchConvertBMPs1"}) {
        f.dialogs.fileLists << QStringList{};
        f.trigger(command);
        // An empty list is the dialog cancelled. The form is not busy right after the trigger, so
        // no run started.
        QVERIFY2(!test::child<app::BatchForm>(f.window, "BatchForm")->busy(), command);
    }
    const QStringList after = before + QStringList{"-Done-", "-Done-", "-Done-"};
    QCOMPARE(f.log(), after);
    // A run started late would add lines during this wait, and the second comparison would catch
    // it.
    QTest::qWait(100);
    QCOMPARE(f.log(), after);
    // The three files are the MAT, its script and its cell bitmap from the first run; the
    // cancelled commands added none.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.dir.path() / "m"), {}), 3);
}

void BrowserBatchTest::closingTheWindowStopsABatch() {
    Fixture f(false);
    // Many textures: the run is still going when the window goes, and stops
    // after the texture in hand instead of converting them all.
    const int count = 400;
    QStringList mats;
    for (int i = 0; i < count; ++i)
        mats << f.write("m/t" + std::to_string(i) + ".mat", Indexed(3, 64));
    f.dialogs.fileLists << mats;
    f.trigger("BatchConvertMATBMP1");
    // Busy right after the trigger shows the run goes on while the test continues.
    QVERIFY(test::child<app::BatchForm>(f.window, "BatchForm")->busy());
    // Destroying the window while the run is going is the case under test. The scripts counted
    // next must number fewer than the textures given.
    f.window.reset();
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path() / "m"))
        scripts += entry.path().extension() == ".veldos";
    QVERIFY2(scripts < count, qPrintable(QString::number(scripts)));
    QTest::qWait(50); // nothing of the run reaches a window that went
}

void BrowserBatchTest::batchOnEveryCoreKeepsInputOrderAndStopsAtABrokenTexture() {
    Fixture f(false);
    // Textures read on all the machine's cores: the log in the order chosen,
    // colliding names given in that order, and nothing of the textures after
    // the one that cannot be read.
    QStringList mats;
    QStringList expected{"30 File(s) selected to convert"};
    // No container is configured, so every texture is logged with this built-in map notice.
    const QString builtIn = " cmp: built-in (dflt.cmp not found)";
    for (int i = 0; i < 30; ++i) {
        QString name = QString("t%1.mat").arg(i);
        // Per the folder data row, a.b.mat writes its bitmap under the stem ab. ab.mat, later in
        // the input, is therefore the one renamed ab_2, whichever worker finishes first.
        if (i == 7) name = "a.b.mat";
        if (i == 9) name = "ab.mat";
        if (i == 20) name = "bad.mat";
        std::vector<std::uint8_t> bytes = Indexed(std::uint8_t(i));
        // A first byte of 'X' makes the file fail the reader's MAT check.
        if (i == 20) bytes[0] = 'X';
        mats << f.write(("m/" + name).toStdString(), bytes);
        // Only textures 0 to 19 are logged. Texture 20 is the broken one, and nothing after it is
        // logged.
        if (i < 20) expected << "Saved MTS and bmp(s): " + name + (i == 9 ? " as ab_2.mat" : "") + builtIn;
    }
    f.dialogs.fileLists << mats;
    f.trigger("BatchConvertMATBMP1");
    f.waitForBatch();
    // The single message is the reader's error, and the run's log ends without "-Done-".
    QCOMPARE(f.dialogs.takeMessages().size(), 1); // the reader's error, no "-Done-"
    QCOMPARE(f.log(), expected);
    QVERIFY(QFileInfo::exists(f.path("m/ab_2.veldos")));
    QVERIFY(QFileInfo::exists(f.path("m/t19_Cell0.bmp")));
    // Textures after the broken one leave no files, even if a worker had already read them.
    for (const char* gone : {"m/bad.veldos", "m/t21.veldos", "m/t21_Cell0.bmp", "m/t29.veldos"})
        QVERIFY2(!QFileInfo::exists(f.path(gone)), gone);
}

void BrowserBatchTest::containerNamesNeverNameFolderFiles() {
    Fixture f;
    // A container whose MAT is stored under an absolute path of this machine.
    const std::string victim = f.dir.write("victim/16wall.mat", Indexed(7));
    f.dialogs.files << f.write("g/level.gob", test::BuildGob({{victim, Indexed(7)}}));
    f.trigger("OpenGOBGOO1");
    app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 1);
    f.write("loose/16a.mat", Indexed(2));
    f.dialogs.files << f.path("loose");
    f.trigger("Browsematsinfolder1");

    // Every item is a file of the chosen folder, and a click shows that file.
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 1);
    for (int i = 0; i < test::child<QListWidget>(v, "ListBox1")->count(); ++i) {
        QCOMPARE(test::child<QListWidget>(v, "ListBox1")->item(i)->text(), f.path("loose/16a.mat"));
        f.clickItem(i);
        QVERIFY(!f.window->shownBitmap().Empty());
        // The pixel shown holds index 2, the loose file's index, not 7 from the file the container
        // named.
        QCOMPARE(int(f.window->shownBitmap().ScanLine(0)[0]), 2);
    }
    f.clickConvertAll(f.path("loose"));
    f.waitForBatch();
    QCOMPARE(f.log(), (QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp",
                                   "1 texture(s) converted into " + QDir::toNativeSeparators(f.path("loose")),
                                   "-Done-"}));
    QVERIFY(QFileInfo::exists(f.path("loose/16a.veldos")));
    // Nothing was written beside the path the container named.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.dir.path() / "victim"), {}), 1);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void BrowserBatchTest::batchStopsAtAnIncompleteScript() {
    Fixture f(false);
    std::filesystem::create_directories(f.dir.path() / "s");
    WriteBMP(Raster(8, 8, PixelFormat::pf24bit), f.dir.file("s/cell.bmp"));
    QStringList scripts;
    for (const char* n : {"a", "b", "c"}) {
        const std::string text = std::string("FILENAME: ") + n +
                                 ".mat\r\nFORMAT: 24-bit RGB\r\nTEXTURES: 2\r\ncell.bmp\r\ngone.bmp\r\n";
        scripts << QString::fromStdString(f.dir.write(std::string("s/") + n + ".veldos", text));
    }
    f.dialogs.fileLists << scripts;
    f.trigger("BatchConvertBMPs1");
    f.waitForBatch();
    // The first script lacks a cell: nothing is built from it and the batch
    // stops there, with the notice and the error each shown once.
    QCOMPARE(f.log().last(), QString("3 File(s) selected to convert"));
    QVERIFY(!QFileInfo::exists(f.path("s/a.mat")));
    // The two messages may arrive after the batch stops being busy, so QTRY waits for both.
    QTRY_COMPARE(f.dialogs.messages.size(), 2);
    const QStringList shown = f.dialogs.takeMessages();
    QVERIFY(shown.contains("gone.bmp no longer exists"));
    QVERIFY(shown.join("\n").contains("it lists 2 cells, 1 could be read"));
}

void BrowserBatchTest::aHugeExtractionIsOnlyStartedWhenTheUserSaysSo() {
    Fixture f;
    // 5001 small textures: a script and a BMP each, 10002 files in all.
    std::vector<test::ContainerFile> files;
    // Two files per texture, a script and a BMP: 5001 x 2 = 10002.
    for (int i = 0; i < 5001; ++i)
        files.push_back({"16t" + std::to_string(i) + ".mat", Indexed(3, 2)});
    f.dialogs.files << f.write("big/level.gob", test::BuildGob(files));
    f.trigger("OpenGOBGOO1");
    app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
    QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), 5001);
    // The No is queued before the click, because the question is asked during the click.
    f.dialogs.answers << false;
    f.clickConvertAll(f.path("big"));
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.questions[0].startsWith("Converting all will write 10002 files"));
    // No: no run starts, and the button stays for another try.
    QVERIFY(!test::child<app::BatchForm>(f.window, "BatchForm")->busy());
    QVERIFY(!test::child<app::BatchForm>(f.window, "BatchForm")->isVisible());
    QVERIFY(test::child<QPushButton>(v, "ConvertToBmp")->isEnabled());
    QTest::qWait(100);
    // The folder holds only level.gob: nothing was extracted.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.dir.path() / "big"), {}), 1);
    // The same No after choosing the folder offered, which did not exist:
    // it is not left behind, empty.
    f.dialogs.answers << false;
    // level_bitmaps did not exist before the question.
    f.clickConvertAll(f.path("big/level_bitmaps"));
    QCOMPARE(f.dialogs.questions.size(), 2);
    QVERIFY(!QFileInfo::exists(f.path("big/level_bitmaps")));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.dir.path() / "big"), {}), 1);
}

void BrowserBatchTest::convertAllOnWorkersWritesWhatOneAtATimeWrites_data() {
    QTest::addColumn<bool>("folder");         // a folder of MATs, else a container
    QTest::addColumn<QStringList>("names");   // stored names, or the folder's files; "bad" ones are broken
    QTest::addColumn<QStringList>("log");     // OUT stands for the destination folder
    QTest::addColumn<QString>("message");     // the error that stops the run, if one does
    QTest::addColumn<QStringList>("written"); // the destination's files, sorted
    // A broken texture below is one whose first byte was changed, and reading it gives this error.
    const QString reader = "Not a valid MAT file!"; // the reader's word for a file without the tag
    QTest::newRow("colliding names, a broken texture in the middle")
        << false << QStringList{"mat\\16a.mat",   "MAT\\16A.MAT", "mat\\01b.mat",
                                "mat\\16bad.mat", "mat\\16c.mat", "mat\\16a.mat"}
        << QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp",
                       "Saved MTS and bmp(s): MAT\\16A.MAT as 16A_2.MAT cmp: 16fall.cmp",
                       "Saved MTS and bmp(s): 01b.mat cmp: 01narsh.cmp"}
        << reader << QStringList{"01b.veldos",      "01b_Cell0.bmp", "16A_2.veldos",
                                 "16A_2_Cell0.bmp", "16a.veldos",    "16a_Cell0.bmp"};
    QTest::newRow("colliding names, all converted")
        << false << QStringList{"mat\\16a.mat", "MAT\\16A.MAT", "mat\\01b.mat"}
        << QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp",
                       "Saved MTS and bmp(s): MAT\\16A.MAT as 16A_2.MAT cmp: 16fall.cmp",
                       "Saved MTS and bmp(s): 01b.mat cmp: 01narsh.cmp", "3 texture(s) converted into OUT",
                       "-Done-"}
        << QString() << QStringList{"01b.veldos",      "01b_Cell0.bmp", "16A_2.veldos",
                                    "16A_2_Cell0.bmp", "16a.veldos",    "16a_Cell0.bmp"};
    QTest::newRow("a level colour map the configured container lacks")
        << false << QStringList{"mat\\16a.mat", "mat\\99x.mat", "mat\\16c.mat"}
        << QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp"}
        << "File offset for dflt.cmp not found" << QStringList{"16a.veldos", "16a_Cell0.bmp"};
    QTest::newRow("a name refused")
        << false << QStringList{"mat\\16a.mat", "mat\\16\x01.mat", "mat\\16c.mat"}
        << QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp"}
        << "The container entry \"mat\\16\\x01.mat\" has a control character in its name: it is not "
           "extracted"
        << QStringList{"16a.veldos", "16a_Cell0.bmp"};
    QTest::newRow("a folder: colliding names, a broken texture in the middle")
        << true << QStringList{"16a.b.mat", "16ab.mat", "16bad.mat", "16c.mat"}
        << QStringList{"Saved MTS and bmp(s): 16a.b.mat cmp: 16fall.cmp",
                       "Saved MTS and bmp(s): 16ab.mat as 16ab_2.mat cmp: 16fall.cmp"}
        << reader << QStringList{"16a.b.veldos", "16ab_2.veldos", "16ab_2_Cell0.bmp", "16ab_Cell0.bmp"};
}

void BrowserBatchTest::convertAllOnWorkersWritesWhatOneAtATimeWrites() {
    QFETCH(bool, folder);
    QFETCH(QStringList, names);
    QFETCH(QStringList, log);
    QFETCH(QString, message);
    QFETCH(QStringList, written);
    // The same files, byte for byte, and the same log and error, from one
    // worker and from four; nothing of the textures after the one that stops
    // the run.
    std::map<std::string, std::vector<std::uint8_t>> firstRun;
    // A fresh window and folder for each worker count, so the second run cannot see the first
    // run's files.
    for (const unsigned jobs : {1u, 4u}) {
        Fixture f;
        std::vector<test::ContainerFile> entries;
        for (int i = 0; i < names.size(); ++i) {
            // Each texture gets its own index (1, 2, ...). Files written from the wrong texture
            // would then differ from those of the one-worker run.
            std::vector<std::uint8_t> bytes = Indexed(std::uint8_t(i + 1));
            if (names[i].contains("bad")) bytes[0] = 'X';
            if (folder)
                f.write("in/" + names[i].toStdString(), bytes);
            else
                entries.push_back({names[i].toStdString(), bytes});
        }
        if (folder) {
            f.dialogs.files << f.path("in");
            f.trigger("Browsematsinfolder1");
        } else {
            f.dialogs.files << f.write("in/level.gob", test::BuildGob(entries));
            f.trigger("OpenGOBGOO1");
        }
        app::Tgobview* v = test::child<app::Tgobview>(f.window, "gobview");
        QCOMPARE(test::child<QListWidget>(v, "ListBox1")->count(), int(names.size()));
        // Sets the number of workers for the conversion started by the next click.
        v->setConvertJobs(jobs);
        f.clickConvertAll(f.path("out"));
        f.waitForBatch();
        QStringList expected = log;
        // OUT in the data stands for the destination folder's native path, which is known only
        // once the fixture exists.
        expected.replaceInStrings("OUT", QDir::toNativeSeparators(f.path("out")));
        QCOMPARE(f.log(), expected);
        QCOMPARE(f.dialogs.takeMessages(), message.isEmpty() ? QStringList() : QStringList{message});
        std::map<std::string, std::vector<std::uint8_t>> files;
        QStringList found;
        for (const auto& entry : std::filesystem::directory_iterator(f.dir.path() / "out")) {
            found << QString::fromStdString(entry.path().filename().string());
            files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
        }
        // The directory listing comes in no set order, so it is sorted before comparing with the
        // sorted data.
        found.sort();
        QCOMPARE(found, written);
        // The one-worker run sets the files to match, and the four-worker run must write the same
        // names with the same bytes.
        if (jobs == 1)
            firstRun = files;
        else
            QVERIFY(files == firstRun);
        // The button is enabled again after each run, whether it finished or stopped on an error.
        QVERIFY(test::child<QPushButton>(v, "ConvertToBmp")->isEnabled());
    }
}

// QTEST_MAIN builds the application object that the widgets need before running each slot.
QTEST_MAIN(BrowserBatchTest)
#include "browser_batch_test.moc"
