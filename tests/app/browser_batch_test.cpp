// The colour-map panel, the container browser and the batch conversions,
// driven through the main window on containers and colour maps built here.
#include "AppFixture.h"
#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/PaletteGrid.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"
#include "support/ContainerBuilder.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace veldo;

namespace {

// Colour maps whose level 0 maps everything to index 0.
std::vector<std::uint8_t> Cmp(std::uint8_t tint) {
    return test::TintedCmp(tint, true);
}

std::vector<std::uint8_t> Indexed(std::uint8_t index, int size = 8) {
    test::MatBuilder m(TFormat::INDEX);
    m.cell({size, size, 0, 1, std::vector<std::uint8_t>(std::size_t(size * size), index)});
    return m.Build();
}

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    QStringList startup;

    // Starts the program with a configured container holding level colour maps.
    explicit Fixture(bool configured = true) {
        if (configured) {
            const std::string res =
                dir.write("cfg/res2.gob", test::BuildGob({{"misc\\01narsh.cmp", Cmp(1)},
                                                          {"misc\\16fall.cmp", Cmp(16)},
                                                          {"other\\16fall.cmp", Cmp(99)}}));
            settings.setContainerPath(QString::fromStdString(res));
        }
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        startup = std::exchange(dialogs.messages, {});
    }
    void waitForBatch() { QTRY_VERIFY_WITH_TIMEOUT(!window->BatchForm_->busy(), 20000); }
    QStringList log() { return window->BatchForm_->Memo1->toPlainText().split('\n'); }
};

std::uint32_t ShownColour(const app::MainWindow& w) {
    return w.ShownBitmap.Pixel(0, 0);
}

} // namespace

class BrowserBatchTest : public QObject {
    Q_OBJECT
private slots:
    void startUpListsTheConfiguredContainersColourMaps();
    void lightLevelsOnAnEightBitTexture();
    void sixteenBitTextureKeepsItsColours();
    void gridCellReadout();
    void paletteSavedInThreeFormats();
    void secondColourMapOfTheSameNameLoadsItsOwnBytes();
    void browseAndExtractAGobWithTwoLevels();
    void browseABafAndAFolderTwice();
    void scriptsToMatsBatch();
    void matsToScriptsBatch();
    void containerNamesNeverNameFolderFiles();
    void batchStopsAtAnIncompleteScript();
    void aHugeExtractionIsOnlyStartedWhenTheUserSaysSo();
};

void BrowserBatchTest::startUpListsTheConfiguredContainersColourMaps() {
    Fixture f;
    QVERIFY2(f.startup.isEmpty(), qPrintable(f.startup.join("; ")));
    QCOMPARE(f.window->GroupBox4->title(), QString("CMP from res2.gob"));
    QCOMPARE(f.window->ComboBox1->count(), 3);
    QCOMPARE(f.window->ComboBox1->itemText(0), QString("misc\\01narsh.cmp"));
    QCOMPARE(f.window->ComboBox1->currentText(), QString("None"));
    QCOMPARE(f.window->Edit_LightLevel->text(), QString("63"));
    // With no texture open, choosing a colour map changes only the grid.
    f.window->ComboBox1Change(1);
    QCOMPARE(f.window->CurrentCMP.GetRGB()[5], (RGBTriple{5, 16, 250}));
    QCOMPARE(f.window->Edit_LightLevel->text(), QString("63"));
}

void BrowserBatchTest::lightLevelsOnAnEightBitTexture() {
    Fixture f;
    f.window->OpenImage(f.write("t.mat", Indexed(40)));
    QVERIFY(test::Idle());
    f.dialogs.files << f.write("one.cmp", Cmp(1));
    f.window->LoadCMP1Click();
    QCOMPARE(ShownColour(*f.window), RGBToColor(40, 1, 215));
    f.window->UpDown_LightLevelClick(0);
    QCOMPARE(f.window->Edit_LightLevel->text(), QString("0"));
    QCOMPARE(ShownColour(*f.window), RGBToColor(0, 1, 255)); // level 0 maps everything to entry 0
    QCOMPARE(f.window->CurrentCMP.GetRGB()[40], (RGBTriple{0, 1, 255}));
    f.window->UpDown_LightLevelClick(63);
    QCOMPARE(ShownColour(*f.window), RGBToColor(40, 1, 215));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void BrowserBatchTest::sixteenBitTextureKeepsItsColours() {
    Fixture f;
    test::MatBuilder m(TFormat::RGB565);
    m.cell({8, 8, 0, 1, std::vector<std::uint8_t>(128, 0xAB)});
    f.window->OpenImage(f.write("t.mat", m.Build()));
    QVERIFY(test::Idle());
    const std::uint32_t before = ShownColour(*f.window);
    f.window->UpDown_LightLevelClick(62);
    f.window->UpDown_LightLevelClick(0);
    QCOMPARE(ShownColour(*f.window), before);
    QCOMPARE(f.window->CurrentCMP.GetRGB()[40], (RGBTriple{0, 0, 0})); // the grid is lit
    // Choosing a colour map re-colours the texture's cells, which are not
    // 8-bit: refused, with the new colour map and level 63 already in place.
    emit f.window->ComboBox1->activated(0);
    QCOMPARE(f.dialogs.messages, QStringList{"BitMap not 8-bit"});
    QCOMPARE(f.window->CurrentCMP.GetRGB()[5], (RGBTriple{5, 1, 250}));
    QCOMPARE(f.window->Edit_LightLevel->text(), QString("63"));
}

void BrowserBatchTest::gridCellReadout() {
    Fixture f;
    f.window->show();
    f.window->gridPalette->setFocus();
    f.window->gridPalette->setCurrentCell(3, 2);
    QTRY_COMPARE(f.window->LabelIndex->text(), QString("Cell 35"));
    const RGBTriple c = f.window->CurrentCMP.GetRGB()[35];
    QCOMPARE(f.window->LabelRGB->text(), QString("%1, %2, %3, -1").arg(c.r).arg(c.g).arg(c.b));
}

void BrowserBatchTest::paletteSavedInThreeFormats() {
    Fixture f;
    f.window->UpDown_LightLevelClick(0);
    const char* types[3] = {"Paint Shop Pro .pal (*.pal)", "Photoshop .act (*.act)", "Gimp .gpl (*.gpl)"};
    const char* names[3] = {"p", "a", "g"};
    for (int i = 0; i < 3; ++i) {
        f.dialogs.saves << f.path(names[i]);
        f.dialogs.saveFilters << types[i];
        f.window->SaveCMPas1Click();
    }
    QCOMPARE(f.dialogs.proposedNames, (QStringList{"", "", ""})); // no file opened yet
    const auto pal = test::ReadFile(f.dir.file("p.pal"));
    const std::string text(pal.begin(), pal.end());
    QVERIFY(text.find("\r\n0 0 0\r\n") != std::string::npos);
    QVERIFY(text.substr(text.size() - 7) == "0 0 0\r\n"); // index 255 is black at level 0
    QCOMPARE(test::ReadFile(f.dir.file("a.act")).size(), std::size_t(768));
    const auto gpl = test::ReadFile(f.dir.file("g.gpl"));
    QVERIFY(std::string(gpl.begin(), gpl.end()).find("Name: [g.gpl]\r\n") != std::string::npos);
}

void BrowserBatchTest::secondColourMapOfTheSameNameLoadsItsOwnBytes() {
    Fixture f;
    f.window->ComboBox1Change(2); // other\16fall.cmp, the second of that name
    QCOMPARE(f.window->CurrentCMP.GetRGB()[5], (RGBTriple{5, 99, 250}));
    f.window->ComboBox1Change(1);
    QCOMPARE(f.window->CurrentCMP.GetRGB()[5], (RGBTriple{5, 16, 250}));
    // Opening a GOO lists its colour maps without loading one.
    f.dialogs.files << f.write("x.goo", test::BuildGob({{"a.cmp", Cmp(7)}}));
    f.window->LoadCMP1Click();
    QCOMPARE(f.window->GroupBox4->title(), QString("CMP from x.goo"));
    QCOMPARE(f.window->ComboBox1->count(), 1);
    QCOMPARE(f.window->CurrentCMP.GetRGB()[5], (RGBTriple{5, 16, 250}));
}

void BrowserBatchTest::browseAndExtractAGobWithTwoLevels() {
    Fixture f;
    const QString gob = f.write(
        "lvl/level.gob", test::BuildGob({{"mat\\01wall.mat", Indexed(5)}, {"mat\\16floor.mat", Indexed(6)}}));
    f.dialogs.files << gob;
    f.window->OpenGOBGOO1Click();
    app::Tgobview* v = f.window->gobview;
    QVERIFY(v->isVisible());
    QCOMPARE(v->ListBox1->count(), 2);
    v->ListBox1->setCurrentRow(0);
    v->ListBox1Click();
    QVERIFY(test::Idle());
    QCOMPARE(ShownColour(*f.window), RGBToColor(5, 1, 250));
    v->ListBox1->setCurrentRow(1);
    v->ListBox1Click();
    QVERIFY(test::Idle());
    QCOMPARE(ShownColour(*f.window), RGBToColor(6, 16, 249));
    QCOMPARE(v->Label_CMP, QString("16fall.cmp"));

    v->ConvertToBmpClick();
    f.waitForBatch();
    QCOMPARE(f.log(), (QStringList{"Saved MTS and bmp(s): 01wall.mat cmp: 01narsh.cmp",
                                   "Saved MTS and bmp(s): 16floor.mat cmp: 16fall.cmp", "-Done-"}));
    QCOMPARE(ReadBMP(f.dir.file("lvl/16floor_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(6, 16, 249));
    QVERIFY(f.dialogs.messages.isEmpty());

    // A second container replaces the list.
    f.dialogs.files << f.write("lvl/other.goo", test::BuildGob({{"99x.mat", Indexed(1)}}));
    f.window->OpenGOBGOO1Click();
    QCOMPARE(v->ListBox1->count(), 1);
    // A level whose colour map the configured container lacks stops the run.
    v->ConvertToBmpClick();
    f.waitForBatch();
    QCOMPARE(f.dialogs.messages, QStringList{"File offset for dflt.cmp not found"});
    QCOMPARE(f.log().last(), QString("-Done-")); // the earlier run's; this one wrote none
    QCOMPARE(f.log().size(), 3);
}

void BrowserBatchTest::browseABafAndAFolderTwice() {
    Fixture f;
    TCMPPal pal = test::RampPalette();
    pal[3] = {11, 22, 33};
    const QString baf = f.write("b/x.baf", test::BuildBaf({{"tex.mat", Indexed(3)}}, pal));
    f.dialogs.files << baf;
    f.window->OpenGOBGOO1Click();
    app::Tgobview* v = f.window->gobview;
    v->ListBox1->setCurrentRow(0);
    v->ListBox1Click();
    QVERIFY(test::Idle());
    QCOMPARE(ShownColour(*f.window), RGBToColor(11, 22, 33));
    v->ConvertToBmpClick();
    f.waitForBatch();
    QCOMPARE(f.log(), (QStringList{"Saved MTS and bmp(s): tex.mat cmp: ", "-Done-"}));

    f.write("loose/16a.mat", Indexed(2));
    f.write("loose/01b.mat", Indexed(2));
    f.dialogs.files << f.path("loose") << f.path("loose");
    f.window->Browsematsinfolder1Click();
    f.window->Browsematsinfolder1Click();
    QCOMPARE(v->ListBox1->count(), 4); // the folder's two, twice: the BAF's name went
    v->close();
    QCOMPARE(v->ListBox1->count(), 0);
    f.dialogs.files << f.path("loose");
    f.window->Browsematsinfolder1Click();
    v->ListBox1->setCurrentRow(0);
    v->ListBox1Click(); // a loose MAT in the current colour map: the BAF texture's palette by now
    QVERIFY(test::Idle());
    QCOMPARE(ShownColour(*f.window), RGBToColor(pal[2]));
    v->ConvertToBmpClick(); // extraction uses the level's colour map instead
    f.waitForBatch();
    QVERIFY(f.log().contains("Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp"));
    QCOMPARE(ReadBMP(f.dir.file("loose/16a_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(2, 16, 253));
}

void BrowserBatchTest::scriptsToMatsBatch() {
    Fixture f(false);
    QStringList scripts;
    std::filesystem::create_directories(f.dir.path() / "s");
    for (const char* n : {"a", "b", "c"}) {
        TBMPARRAY arr;
        arr.fmt("24-bit RGB");
        arr.AddCellFromBMP(Raster(8, 8, PixelFormat::pf24bit));
        SaveMTS(arr, f.dir.file(std::string("s/") + n + ".mat"));
        scripts << f.path(std::string("s/") + n + ".veldos");
    }
    scripts.insert(1, f.path("s/a_Cell0.bmp")); // another extension: skipped without a line
    f.dialogs.fileLists << scripts;
    f.window->BatchConvertBMPs1Click();
    f.waitForBatch();
    QCOMPARE(f.log(),
             (QStringList{"4 File(s) selected to convert", "Saved MAT: " + f.path("s/a.mat"),
                          "Saved MAT: " + f.path("s/b.mat"), "Saved MAT: " + f.path("s/c.mat"), "-Done-"}));
    QCOMPARE(f.window->BatchForm_->ProgressBar1->maximum(), 3);

    // A script naming a .bmp stops the batch with the class name.
    WriteFileAtomic(f.dir.file("s/bad.veldos"), std::string("FILENAME: wall.bmp\r\nFORMAT: 24-bit RGB\r\n"));
    f.dialogs.fileLists << QStringList{f.path("s/bad.veldos"), scripts[0]};
    f.window->BatchConvertBMPs1Click();
    f.waitForBatch();
    QCOMPARE(f.dialogs.messages,
             QStringList{"Exception error raised, with message : Save MAT wrong file type " +
                         f.path("s/wall.bmp")});
    QCOMPARE(f.log(), QStringList{"2 File(s) selected to convert"});

    f.dialogs.fileLists << QStringList{}; // cancelled
    f.window->BatchConvertBMPs1Click();
    QCOMPARE(f.log().last(), QString("-Done-"));
}

void BrowserBatchTest::matsToScriptsBatch() {
    Fixture f;
    const QString a = f.write("m/16one.mat", Indexed(4)), b = f.write("m/01t~1.mat", Indexed(4));
    f.dialogs.fileLists << QStringList{a, b};
    f.window->BatchConvertMATBMP1Click();
    f.waitForBatch();
    QCOMPARE(f.log(),
             (QStringList{"2 File(s) selected to convert", "Saved MTS and bmp(s): 16one.mat cmp: 16fall.cmp",
                          "Saved MTS and bmp(s): 01t~1.mat cmp: 01narsh.cmp", "-Done-"}));
    QVERIFY(QFileInfo::exists(f.path("m/01t_1.veldos")));
    QCOMPARE(ReadBMP(f.dir.file("m/16one_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(4, 16, 251));
}

void BrowserBatchTest::containerNamesNeverNameFolderFiles() {
    Fixture f;
    // A container whose MAT is stored under an absolute path of this machine.
    const std::string victim = f.dir.write("victim/16wall.mat", Indexed(7));
    f.dialogs.files << f.write("g/level.gob", test::BuildGob({{victim, Indexed(7)}}));
    f.window->findChild<QAction*>("OpenGOBGOO1")->trigger();
    app::Tgobview* v = f.window->gobview;
    QCOMPARE(v->ListBox1->count(), 1);
    f.write("loose/16a.mat", Indexed(2));
    f.dialogs.files << f.path("loose");
    f.window->findChild<QAction*>("Browsematsinfolder1")->trigger();

    // Every item is a file of the chosen folder, and a click shows that file.
    QCOMPARE(v->ListBox1->count(), 1);
    for (int i = 0; i < v->ListBox1->count(); ++i) {
        QListWidgetItem* item = v->ListBox1->item(i);
        QCOMPARE(item->text(), f.path("loose/16a.mat"));
        QTest::mouseClick(v->ListBox1->viewport(), Qt::LeftButton, {},
                          v->ListBox1->visualItemRect(item).center());
        QVERIFY(test::Idle());
        QCOMPARE(int(f.window->ShownBitmap.ScanLine(0)[0]), 2);
    }
    QTest::mouseClick(v->ConvertToBmp, Qt::LeftButton);
    f.waitForBatch();
    QCOMPARE(f.log(), (QStringList{"Saved MTS and bmp(s): 16a.mat cmp: 16fall.cmp", "-Done-"}));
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
    f.window->findChild<QAction*>("BatchConvertBMPs1")->trigger();
    f.waitForBatch();
    // The first script lacks a cell: nothing is built from it and the batch
    // stops there, with the notice and the error each shown once.
    QCOMPARE(f.log().last(), QString("3 File(s) selected to convert"));
    QVERIFY(!QFileInfo::exists(f.path("s/a.mat")));
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages.contains("gone.bmp no longer exists"));
    QVERIFY(f.dialogs.messages.join("\n").contains("it lists 2 cells, 1 could be read"));
}

void BrowserBatchTest::aHugeExtractionIsOnlyStartedWhenTheUserSaysSo() {
    Fixture f;
    // 5001 small textures: a script and a BMP each, 10002 files in all.
    std::vector<test::ContainerFile> files;
    for (int i = 0; i < 5001; ++i)
        files.push_back({"16t" + std::to_string(i) + ".mat", Indexed(3, 2)});
    f.dialogs.files << f.write("big/level.gob", test::BuildGob(files));
    f.window->findChild<QAction*>("OpenGOBGOO1")->trigger();
    app::Tgobview* v = f.window->gobview;
    QCOMPARE(v->ListBox1->count(), 5001);
    f.dialogs.answers << false;
    QTest::mouseClick(v->ConvertToBmp, Qt::LeftButton);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.questions[0].startsWith("Converting all will write 10002 files"));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.dir.path() / "big"), {}), 1);
    QVERIFY(f.dialogs.unexpected.isEmpty());
}

QTEST_MAIN(BrowserBatchTest)
#include "browser_batch_test.moc"
