// What the window shows against what the game shows, driven as a user drives
// the program: menus, keys, clicks and dialog answers. After each step the
// window is checked against the texture document it draws from.
#include "AppFixture.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/LightLevels.h"
#include "app/MainWindow.h"
#include "app/PaletteGrid.h"
#include "app/SecondaryWindows.h"
#include "app/TextureDocument.h"
#include "formats/Bmp.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace veldo;

namespace {

// Colour maps whose entry i is (i, tint, 255 - i) at every light level but
// the darkest.
std::vector<std::uint8_t> Cmp(std::uint8_t tint) {
    return test::TintedCmp(tint, true);
}

// An 8-bit MAT of one size x size cell of index (or two cells, the second of
// index + 1).
std::vector<std::uint8_t> Indexed(std::uint8_t index, int cells = 1, int size = 8) {
    test::MatBuilder m(TFormat::INDEX);
    for (int c = 0; c < cells; ++c)
        m.cell(
            {size, size, 0, 1, std::vector<std::uint8_t>(std::size_t(size * size), std::uint8_t(index + c))});
    return m.Build();
}

// A MAT of format whose texels all hold the stored bytes texel.
std::vector<std::uint8_t> Solid(TFormat format, std::vector<std::uint8_t> texel, int size = 8) {
    test::MatBuilder m(format);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < size * size; ++i)
        pixels.insert(pixels.end(), texel.begin(), texel.end());
    m.cell({size, size, 0, 1, pixels});
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        m.trailer = test::PaletteBytes(test::RampPalette());
    return m.Build();
}

// An 8-bit BMP whose palette entry i is (i, 7, 7), every pixel index.
std::string IndexedBmp(const test::TempDir& dir, const std::string& name, std::uint8_t index) {
    Raster r(4, 4, PixelFormat::pf8bit);
    TCMPPal pal{};
    for (int i = 0; i < 256; ++i)
        pal[std::size_t(i)] = {std::uint8_t(i), 7, 7};
    r.SetPalette(pal);
    for (int y = 0; y < 4; ++y)
        std::fill_n(r.ScanLine(y), 4, index);
    const std::string path = dir.file(name);
    WriteBMP(r, path);
    return path;
}

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    QString res2;

    // The game's container res2.gob holds two level colour maps; it is the
    // configured container unless configured is false.
    explicit Fixture(bool configured = true) {
        res2 = write("cfg/res2.gob",
                     test::BuildGob({{"misc\\01narsh.cmp", Cmp(1)}, {"misc\\16fall.cmp", Cmp(16)}}));
        if (configured) settings.setContainerPath(res2);
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    const app::TextureDocument& doc() const { return window->document(); }
    void trigger(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        QVERIFY2(a, name);
        a->trigger();
    }
    void open(const QString& path) {
        dialogs.files << path;
        // A modal window shown before may have taken the focus.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(test::Idle());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(window.get(), k, m);
        QVERIFY(test::Idle());
    }
    QString status(int i) const {
        return test::child<QLabel>(window, "StatusPanel" + QString::number(i))->text();
    }
    QString box() const { return test::child<QComboBox>(window, "ComboBox1")->currentText(); }
    QString field() const { return test::child<QLineEdit>(window, "Edit_LightLevel")->text(); }
    app::Tgobview* browser() const { return test::child<app::Tgobview>(window, "gobview"); }
    QListWidget* list() const { return test::child<QListWidget>(browser(), "ListBox1"); }
    void clickItem(int row) {
        QListWidgetItem* item = list()->item(row);
        QVERIFY(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
        QVERIFY(test::Idle());
    }
    void openContainer(const QString& path) {
        dialogs.files << path;
        trigger("OpenGOBGOO1");
        QVERIFY(test::Idle());
    }
    // What the window shows agrees with the document: the light level field,
    // the colour-map box, the caption, the image info.
    void agrees() const {
        QCOMPARE(field(), QString::number(doc().lightLevel()));
        QCOMPARE(box(), doc().shownColourMapName());
        const QString name = doc().fileName();
        if (!name.isEmpty()) QCOMPARE(window->windowTitle(), "Veldo - " + name);
        QCOMPARE(test::child<QLabel>(window, "Label3")->text(),
                 QString::number(doc().texture().GetCellCount()));
    }
    // The colour the window shows at the top left of the texture.
    std::uint32_t shown() const { return test::ShownColour(*window); }
};

std::uint32_t Rgb(int r, int g, int b) {
    return RGBToColor(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b));
}

} // namespace

class DesktopFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void containerSetInOptionsAppliesOnOk();
    void levelMapIsNeededOnlyByTexturesThatUseOne_data();
    void levelMapIsNeededOnlyByTexturesThatUseOne();
    void brokenEntryIsNamed();
    void chosenColourMapStaysAcrossFiles();
    void lightArrowsStepFromTheDocumentsLevel();
    void steppingThroughAMixedFolderNeverStopsOnABox();
    void pageDownAfterTheOpenFileWasDeleted();
    void convertAllAsksWhereAndConvertsWhatIsShown();
    void windowFitsASmallScreen();
    void cellSliderKeepsTheLightLevel();
    void statusBarSpeaksOfTheLastFile();
    void browserKeepsTheTextureShown();
    void optionsFieldHoldsAPath();
    void keypadMinusStepsOut();
    void commandLineOpensContainersAndColourMaps();
    void paletteGridRedrawnOnLightLevelChange();
    void zoomModeIsKeptFromFileToFile();
    void dragPans();
    void fileKeysStepThroughTheFolder_data();
    void fileKeysStepThroughTheFolder();
    void dialogsStartAtTheFileShown();
    void saveDialogNameFollowsTheType();
    void proposedFolderIsChosenAsOffered();
    void editorAndBrowserKeepThePicture();
    void escapeClosesToolWindowsAndTilesSetTheLevel();
    void lightStripKeysOutIndexFive();
    void browserKeysShowTheTextureReached();
    void controlsLosingTheFocusAsTheWindowGoesCallNothingBack();
};

// Fault 1 (and 3): a container confirmed in Options is used at once.
void DesktopFaultsTest::containerSetInOptionsAppliesOnOk() {
    Fixture f(false);
    const QString level = f.write("game/level.gob", test::BuildGob({{"mat\\01wall.mat", Indexed(5)}}));
    // Without a game container the browser opens without a word.
    f.openContainer(level);
    QCOMPARE(f.list()->count(), 1);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    f.trigger("Options1");
    auto* options = test::child<app::OptionsWindow>(f.window, "OptionsForm");
    auto* edit = test::child<QLineEdit>(options, "Edit_Container");
    edit->clear();
    QTest::keyClicks(edit, f.res2);
    QTest::mouseClick(test::child<QPushButton>(options, "OKBUT"), Qt::LeftButton);
    QVERIFY(!options->isVisible());
    QCOMPARE(f.doc().containerPath(), f.res2);
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->count(), 2);
    // The texture is shown in its level's colour map: 01narsh, entry 5 = (5, 1, 250).
    f.clickItem(0);
    QCOMPARE(f.shown(), Rgb(5, 1, 250));
    QCOMPARE(f.doc().colourMap().GetRGB()[5], (RGBTriple{5, 1, 250}));
    QCOMPARE(f.browser()->levelColourMap(), QString("01narsh.cmp"));
    QVERIFY(f.status(1).isEmpty());
    f.agrees();
}

// Fault 2: a missing level colour map refuses nothing.
void DesktopFaultsTest::levelMapIsNeededOnlyByTexturesThatUseOne_data() {
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QByteArray>("mat");
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<QString>("status");
    const auto bytes = [](const std::vector<std::uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
    };
    // 24-bit texel (B, G, R) = (3, 2, 1): no colour map needed.
    QTest::newRow("24-bit") << true << bytes(Solid(TFormat::RGB888, {3, 2, 1})) << quint32(Rgb(1, 2, 3))
                            << "";
    // 565 red 31 widened by repeating its bits: 31 << 3 | 31 >> 2 = 255.
    QTest::newRow("16-bit") << true << bytes(Solid(TFormat::RGB565, {0x00, 0xF8})) << quint32(Rgb(255, 0, 0))
                            << "";
    // Its own palette: the ramp's entry 9 is (9, 246, 4).
    QTest::newRow("own palette") << true << bytes(Solid(TFormat::INDEXCMP, {9})) << quint32(Rgb(9, 246, 4))
                                 << "";
    // An 8-bit texture of level 20 in the built-in map (entry 0 is black), said so.
    QTest::newRow("8-bit, map missing") << true << bytes(Solid(TFormat::INDEX, {0})) << quint32(Rgb(0, 0, 0))
                                        << "20wall.mat in level.gob is shown in the built-in colour map: "
                                           "20val.cmp is not in res2.gob (set the "
                                           "game's container in Options › Container Location)";
    QTest::newRow("8-bit, no container")
        << false << bytes(Solid(TFormat::INDEX, {0})) << quint32(Rgb(0, 0, 0))
        << "20wall.mat in level.gob is shown in the built-in colour map: no game container is set (set the "
           "game's container in Options › Container Location)";
}

void DesktopFaultsTest::levelMapIsNeededOnlyByTexturesThatUseOne() {
    QFETCH(bool, configured);
    QFETCH(QByteArray, mat);
    QFETCH(quint32, colour);
    QFETCH(QString, status);
    Fixture f(configured);
    const QString level =
        f.write("game/level.gob",
                test::BuildGob({{"mat\\20wall.mat", std::vector<std::uint8_t>(mat.begin(), mat.end())}}));
    f.openContainer(level);
    f.clickItem(0);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 20wall.mat in level.gob"));
    QCOMPARE(f.shown(), std::uint32_t(colour));
    QCOMPARE(f.status(1), status);
    f.agrees();
}

// Item 18: a message names the file it is about, from the browser too.
void DesktopFaultsTest::brokenEntryIsNamed() {
    Fixture f;
    std::vector<std::uint8_t> broken = Indexed(5);
    broken.resize(broken.size() - 20);
    f.openContainer(f.write("game/level.gob", test::BuildGob({{"mat\\01bad.mat", broken}})));
    f.clickItem(0);
    const QStringList messages = f.dialogs.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Cannot show 01bad.mat in level.gob: "), qPrintable(messages[0]));
}

// Fault 4: the colour map the user opened stays for the next files.
void DesktopFaultsTest::chosenColourMapStaysAcrossFiles() {
    Fixture f;
    const QString a = f.write("tex/a.mat", Indexed(5));
    f.write("tex/b.mat", Indexed(6));
    f.write("tex/c.mat", Solid(TFormat::INDEXCMP, {9}));
    f.write("tex/d.mat", Indexed(7));
    f.dialogs.files << f.write("maps/16fall.cmp", Cmp(16));
    f.trigger("LoadColorMapCMP1");
    QCOMPARE(f.box(), QString("16fall.cmp"));
    f.open(a);
    QCOMPARE(f.shown(), Rgb(5, 16, 250));
    QCOMPARE(f.box(), QString("16fall.cmp"));
    f.agrees();
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat"));
    QCOMPARE(f.shown(), Rgb(6, 16, 249));
    f.agrees();
    // A texture with its own palette is shown in it, and the box says so.
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.shown(), Rgb(9, 246, 4));
    QCOMPARE(f.box(), QString("texture's own palette"));
    f.agrees();
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.shown(), Rgb(7, 16, 248));
    QCOMPARE(f.box(), QString("16fall.cmp"));
    f.agrees();
    // A recent file too.
    test::child<QMenu>(f.window, "Reopen1")->actions().last()->trigger();
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - a.mat"));
    QCOMPARE(f.shown(), Rgb(5, 16, 250));
    f.agrees();
}

// Fault 7: the arrows step from the level the document holds.
void DesktopFaultsTest::lightArrowsStepFromTheDocumentsLevel() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5)));
    auto* down = test::child<QToolButton>(f.window, "UpDown_LightLevelDown");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(f.doc().lightLevel(), 60);
    f.agrees();
    f.open(f.write("b.mat", Indexed(5)));
    QCOMPARE(f.doc().lightLevel(), 63);
    f.agrees();
    QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(f.doc().lightLevel(), 62);
    f.agrees();
    QTest::mouseClick(test::child<QToolButton>(f.window, "UpDown_LightLevelUp"), Qt::LeftButton);
    QCOMPARE(f.doc().lightLevel(), 63);
    f.agrees();
}

// Fault 8: Page Down through broken files and 8-bit pictures shows no box.
void DesktopFaultsTest::steppingThroughAMixedFolderNeverStopsOnABox() {
    Fixture f;
    const QString a = f.write("mixed/a.mat", Indexed(5));
    std::vector<std::uint8_t> broken = Indexed(5);
    broken.resize(broken.size() - 20);
    f.write("mixed/b.mat", broken);
    IndexedBmp(f.dir, "mixed/c.bmp", 3);
    f.write("mixed/d.mat", Solid(TFormat::RGB888, {3, 2, 1}));
    f.open(a);
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat (cannot be shown)"));
    QVERIFY2(f.status(1).startsWith("Cannot open b.mat: "), qPrintable(f.status(1)));
    QVERIFY(!f.doc().hasTexture());
    QCOMPARE(f.shown(), test::kNothingShown);
    QVERIFY(!test::child<app::ImageArea>(f.window, "Image1")->hasPicture());
    f.agrees();
    // The 8-bit picture takes the format chosen last (8-bit INDEXED): no chooser.
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - c.bmp"));
    QCOMPARE(f.doc().format(), TFormat::INDEX);
    QCOMPARE(f.shown(), Rgb(3, 7, 7));
    QCOMPARE(f.box(), QString("texture's own palette"));
    f.agrees();
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - d.mat"));
    QCOMPARE(f.shown(), Rgb(1, 2, 3));
    f.agrees();
    // Back onto the broken file: named again, still no box.
    f.key(Qt::Key_PageUp);
    f.key(Qt::Key_PageUp);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat (cannot be shown)"));
    QVERIFY(f.dialogs.asked.filter("modal").isEmpty());
}

// Page Down from a file deleted since it was opened goes to the next one.
void DesktopFaultsTest::pageDownAfterTheOpenFileWasDeleted() {
    Fixture f;
    const QString a = f.write("f/a.mat", Indexed(1));
    f.write("f/b.mat", Indexed(2));
    f.write("f/c.mat", Indexed(3));
    f.open(a);
    QVERIFY(QFile::remove(a));
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat"));
    QCOMPARE(f.doc().texture().CellImage(0).ScanLine(0)[0], std::uint8_t(2));
    f.agrees();
}

// Fault 9: Convert All asks for the destination and converts what the list shows.
void DesktopFaultsTest::convertAllAsksWhereAndConvertsWhatIsShown() {
    Fixture f;
    const QString level = f.write("game/level.gob", test::BuildGob({{"mat\\01wall.mat", Indexed(1)},
                                                                    {"mat\\01floor.mat", Indexed(2)},
                                                                    {"mat\\01wall2.mat", Indexed(3)}}));
    f.openContainer(level);
    QTest::keyClicks(test::child<QLineEdit>(f.browser(), "Filter"), "wall");
    const QString out = f.path("converted");
    f.dialogs.files << out;
    QTest::mouseClick(test::child<QPushButton>(f.browser(), "ConvertToBmp"), Qt::LeftButton);
    QVERIFY(test::BatchDone(*f.window));
    QCOMPARE(f.dialogs.proposedFolders.last(), f.path("game/level_bitmaps"));
    QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(written,
             (QStringList{"01wall.veldos", "01wall2.veldos", "01wall2_Cell0.bmp", "01wall_Cell0.bmp"}));
    // Nothing beside the game's container.
    QCOMPARE(QDir(f.path("game")).entryList(QDir::Files), QStringList{"level.gob"});
    const QStringList log = test::BatchLog(*f.window);
    QVERIFY2(log.contains("2 texture(s) converted into " + QDir::toNativeSeparators(out)),
             qPrintable(log.join("\n")));
    // Cancelled: nothing is written.
    f.dialogs.files << "";
    QTest::mouseClick(test::child<QPushButton>(f.browser(), "ConvertToBmp"), Qt::LeftButton);
    QCOMPARE(QDir(f.path("game")).entryList(QDir::Files), QStringList{"level.gob"});
}

// Fault 10: the window goes down to 960 x 540 logical pixels.
void DesktopFaultsTest::windowFitsASmallScreen() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5, 1, 64)));
    f.window->resize(1, 1);
    QTRY_VERIFY(f.window->width() < 1000);
    QVERIFY2(f.window->width() <= 960 && f.window->height() <= 540,
             qPrintable(QString("%1 x %2").arg(f.window->width()).arg(f.window->height())));
}

// Fault 11: moving the cell slider keeps the light level.
void DesktopFaultsTest::cellSliderKeepsTheLightLevel() {
    Fixture f;
    f.dialogs.files << f.write("maps/16fall.cmp", test::TintedCmp(16));
    f.trigger("LoadColorMapCMP1");
    f.open(f.write("two.mat", Indexed(5, 2)));
    auto* down = test::child<QToolButton>(f.window, "UpDown_LightLevelDown");
    QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(f.doc().lightLevel(), 62);
    auto* cell = test::child<QSlider>(f.window, "Cell_TrackBar");
    cell->setFocus();
    QTest::keyClick(cell, Qt::Key_Right);
    QCOMPARE(cell->value(), 1);
    QCOMPARE(f.doc().lightLevel(), 62);
    // Cell 1 holds index 6, drawn in the colour map as lit at 62 (the tinted
    // map's light table keeps every index above level 0).
    QCOMPARE(f.shown(), Rgb(6, 16, 249));
    f.agrees();
}

// Fault 11: the status bar says "ms", and a script's opening clears the
// picture's message.
void DesktopFaultsTest::statusBarSpeaksOfTheLastFile() {
    Fixture f;
    f.dialogs.modals << [](QDialog*) { return int(QDialog::Rejected); };
    f.open(QString::fromStdString(IndexedBmp(f.dir, "p.bmp", 3)));
    QVERIFY2(QRegularExpression("^bmp loaded in \\d+ ms$").match(f.status(1)).hasMatch(),
             qPrintable(f.status(1)));
    f.dialogs.saves << f.path("s.veldos");
    f.dialogs.saveFilters << "VELDO Script with Bitmaps (*.veldos)";
    f.trigger("FileSaveAs");
    f.dialogs.files << f.path("s.veldos");
    f.trigger("FileOpen");
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - s.veldos"));
    QVERIFY2(!f.status(1).contains("loaded"), qPrintable(f.status(1)));
}

// Fault 11: opening the browser leaves the texture shown with its name.
void DesktopFaultsTest::browserKeepsTheTextureShown() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5)));
    f.openContainer(f.write("game/level.gob", test::BuildGob({{"01wall.mat", Indexed(1)}})));
    QVERIFY(test::child<app::ImageArea>(f.window, "Image1")->hasPicture());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - a.mat"));
    f.agrees();
}

// Fault 11: the Options field is wide enough for a path.
void DesktopFaultsTest::optionsFieldHoldsAPath() {
    Fixture f;
    f.trigger("Options1");
    auto* edit =
        test::child<QLineEdit>(test::child<app::OptionsWindow>(f.window, "OptionsForm"), "Edit_Container");
    const QString path = "/home/user/Games/Jedi Knight/Resource/Res2.gob";
    QVERIFY(edit->width() > edit->fontMetrics().horizontalAdvance(path));
    QTest::keyClick(test::child<app::OptionsWindow>(f.window, "OptionsForm"), Qt::Key_Escape);
    QVERIFY(!test::child<app::OptionsWindow>(f.window, "OptionsForm")->isVisible());
}

// Fault 11: keypad minus steps out one zoom step (2:1 to 1:1), not 10 pixels.
void DesktopFaultsTest::keypadMinusStepsOut() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5, 1, 64)));
    f.key(Qt::Key_1, Qt::ControlModifier);
    f.window->stepZoom(1);
    auto* panel = test::child<QWidget>(f.window, "Panel2");
    QCOMPARE(panel->width(), 128);
    QTest::keyClick(f.window.get(), Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(panel->width(), 64);
    // "-" itself keeps its 10-pixel step.
    QTest::keyClick(f.window.get(), Qt::Key_Plus);
    QTest::keyClick(f.window.get(), Qt::Key_Minus);
    QCOMPARE(panel->width(), 118);
}

// Item 17: a container or colour map named on the command line opens as it
// does when dropped.
void DesktopFaultsTest::commandLineOpensContainersAndColourMaps() {
    Fixture f;
    const QString level = f.write("game/level.gob", test::BuildGob({{"01wall.mat", Indexed(1)}}));
    const QString cmp = f.write("maps/16fall.cmp", test::TintedCmp(16));
    f.window->openArguments({level, cmp});
    QVERIFY(test::Idle());
    QVERIFY(f.browser()->isVisible());
    QCOMPARE(f.list()->count(), 1);
    QCOMPARE(f.box(), QString("16fall.cmp"));
    QCOMPARE(f.doc().colourMap().GetRGB()[5], (RGBTriple{5, 16, 250}));
    f.agrees();
}

// The palette grid is redrawn, from the document, when the light level changes.
void DesktopFaultsTest::paletteGridRedrawnOnLightLevelChange() {
    Fixture f;
    f.dialogs.files << f.write("maps/16fall.cmp", Cmp(16));
    f.trigger("LoadColorMapCMP1");
    QSignalSpy spy(&f.window->document(), &app::TextureDocument::colourMapChanged);
    auto* grid = test::child<app::PaletteGrid>(f.window, "gridPalette");
    const QColor before = grid->grab().toImage().pixelColor(7, 7);
    QCOMPARE(before, QColor(0, 16, 255));
    // Level 0 of the tinted map sends every entry to entry 0: (0, 16, 255).
    f.window->UpDown_LightLevelClick(0);
    QCOMPARE(spy.count(), 1);
    const QColor entry1 = grid->grab().toImage().pixelColor(14 + 7, 7);
    QCOMPARE(entry1, QColor(0, 16, 255));
    f.window->UpDown_LightLevelClick(63);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(grid->grab().toImage().pixelColor(14 + 7, 7), QColor(1, 16, 254));
}

// A small texture opens fitted by whole multiples; the zoom chosen is kept
// for the next file; a double-click switches between fit and 100%.
void DesktopFaultsTest::zoomModeIsKeptFromFileToFile() {
    Fixture f;
    const QString a = f.write("z/a.mat", Indexed(5, 1, 64));
    f.write("z/b.mat", Indexed(6, 1, 64));
    f.open(a);
    auto* panel = test::child<QWidget>(f.window, "Panel2");
    const QSize view = test::child<QScrollArea>(f.window, "ScrollBox1")->maximumViewportSize();
    const int fitted = 64 * (std::min(view.width(), view.height()) / 64);
    QVERIFY(fitted >= 128);
    QCOMPARE(panel->width(), fitted);
    QVERIFY(f.window->fitToWindow());
    f.key(Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(panel->width(), 64);
    QCOMPARE(f.status(2), QString("100%"));
    f.key(Qt::Key_PageDown);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - b.mat"));
    QCOMPARE(panel->width(), 64);
    f.key(Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(panel->width(), fitted);
    f.key(Qt::Key_PageUp);
    QCOMPARE(panel->width(), fitted);
    auto* image = test::child<app::ImageArea>(f.window, "Image1");
    QTest::mouseDClick(image, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(panel->width(), 64);
    QTest::mouseDClick(image, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(panel->width(), fitted);
}

// Dragging with the left or middle button moves the picture with the mouse.
void DesktopFaultsTest::dragPans() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5, 1, 64)));
    f.window->stepZoom(12); // far larger than the view
    auto* scroll = test::child<QScrollArea>(f.window, "ScrollBox1");
    auto* image = test::child<app::ImageArea>(f.window, "Image1");
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        scroll->horizontalScrollBar()->setValue(300);
        scroll->verticalScrollBar()->setValue(300);
        const QPoint from = image->mapFrom(scroll->viewport(), QPoint(100, 100));
        QTest::mousePress(image, button, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(-40, 25)),
                         QPointF(image->mapToGlobal(from + QPoint(-40, 25))), Qt::NoButton, button, {});
        QApplication::sendEvent(image, &move);
        QTest::mouseRelease(image, button, {}, from + QPoint(-40, 25));
        QCOMPARE(scroll->horizontalScrollBar()->value(), 340);
        QCOMPARE(scroll->verticalScrollBar()->value(), 275);
    }
}

// Left/Right, Space/Backspace step through the folder, Home/End go to its ends.
void DesktopFaultsTest::fileKeysStepThroughTheFolder_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Right") << int(Qt::Key_Right) << "Veldo - c.mat";
    QTest::newRow("Space") << int(Qt::Key_Space) << "Veldo - c.mat";
    QTest::newRow("Left") << int(Qt::Key_Left) << "Veldo - a.mat";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "Veldo - a.mat";
    QTest::newRow("Home") << int(Qt::Key_Home) << "Veldo - a.mat";
    QTest::newRow("End") << int(Qt::Key_End) << "Veldo - d.mat";
}

void DesktopFaultsTest::fileKeysStepThroughTheFolder() {
    QFETCH(int, key);
    QFETCH(QString, caption);
    Fixture f;
    for (const char* name : {"k/a.mat", "k/c.mat", "k/d.mat"})
        f.write(name, Indexed(5));
    f.open(f.write("k/b.mat", Indexed(6)));
    f.key(Qt::Key(key));
    QCOMPARE(f.window->windowTitle(), caption);
    f.agrees();
    // In the cell slider, Right is the slider's own.
    auto* cell = test::child<QSlider>(f.window, "Cell_TrackBar");
    cell->setFocus();
    QTest::keyClick(cell, Qt::Key_Right);
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), caption);
}

// File › Open starts in the folder of the file shown; Save proposes its name.
void DesktopFaultsTest::dialogsStartAtTheFileShown() {
    Fixture f;
    f.open(f.write("deep/wall.mat", Indexed(5)));
    f.open(f.write("deep/floor.mat", Indexed(6)));
    QCOMPARE(f.dialogs.startFolders.last(), f.path("deep"));
    f.dialogs.saves << "";
    f.trigger("FileSaveAs");
    QCOMPARE(f.dialogs.proposedNames.last(), f.path("deep/floor.mat"));
    // Saved as a PNG once, it is proposed with the PNG type and extension.
    f.dialogs.saves << f.path("deep/copy.png");
    f.dialogs.saveFilters << "PNG picture (*.png)";
    f.trigger("FileSaveAs");
    QVERIFY(QFileInfo::exists(f.path("deep/copy.png")));
    f.dialogs.saves << "";
    f.trigger("FileSaveAs");
    QCOMPARE(f.dialogs.proposedNames.last(), f.path("deep/floor.png"));
    QCOMPARE(f.dialogs.initialFilters.last(), QString("PNG picture (*.png)"));
}

// Opening the editor (and cancelling it) or the browser keeps the picture
// shown, with the caption and Image Info that name it.
void DesktopFaultsTest::editorAndBrowserKeepThePicture() {
    Fixture f;
    f.open(f.write("k/wall.mat", Indexed(5, 1, 16)));
    auto* image = test::child<app::ImageArea>(f.window, "Image1");
    const std::uint32_t colour = f.shown();
    QCOMPARE(image->picture().Width(), 16);
    const auto same = [&] {
        QVERIFY(image->hasPicture());
        QCOMPARE(image->picture().Width(), 16);
        QCOMPARE(f.shown(), colour);
        QCOMPARE(f.window->windowTitle(), QString("Veldo - wall.mat"));
        QCOMPARE(test::child<QLabel>(f.window, "LabelWidth")->text(), QString("16"));
        f.agrees();
    };
    f.dialogs.modals << [&](QDialog*) {
        same(); // while the editor is open
        return int(QDialog::Rejected);
    };
    f.trigger("AddCell");
    QVERIFY(test::Idle());
    same();
    f.dialogs.files << f.path("k");
    f.trigger("Browsematsinfolder1");
    QVERIFY(test::Idle());
    QCOMPARE(f.list()->count(), 1);
    same();
}

// In the program's own save dialog, the proposed name's extension follows
// the type the user picks.
void DesktopFaultsTest::saveDialogNameFollowsTheType() {
    Fixture f;
    app::QtDialogs real;
    QString type = "BMP picture (*.bmp)";
    const QString types = app::QtFilter("Sith Engine Texture - MAT |*.mat|VELDO Script with Bitmaps|*.veldos|"
                                        "BMP picture|*.bmp|PNG picture|*.png");
    QStringList seen;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        seen << name->text() << combo->currentText();
        QTest::keyClick(combo, Qt::Key_Down); // the PNG type
        seen << name->text();
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Up); // the script type
        seen << name->text();
        dialog->reject();
    });
    QCOMPARE(real.saveFile(nullptr, "Save Image As", types, &type, f.path("deep/floor.bmp")), QString());
    QCOMPARE(seen, (QStringList{"floor.bmp", "BMP picture (*.bmp)", "floor.png", "floor.veldos"}));
}

// The folder a dialog proposes (Convert All's "<container>_bitmaps") need not
// exist: Enter chooses it as offered, and it is there; a declined dialog
// leaves no folder behind.
void DesktopFaultsTest::proposedFolderIsChosenAsOffered() {
    Fixture f;
    app::QtDialogs real;
    const QString proposed = f.path("level_bitmaps");
    for (const bool keep : {true, false}) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (keep) {
                // A refusal would come as a message box over the dialog.
                QTimer::singleShot(0, [] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                        box->reject();
                });
                QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
            }
            if (dialog->isVisible()) dialog->reject();
        });
        const QString chosen = real.folder(nullptr, "Convert All to Bitmap: destination folder", proposed);
        QCOMPARE(chosen, keep ? proposed : QString());
        QCOMPARE(QFileInfo(proposed).isDir(), keep);
        QDir().rmdir(proposed);
    }
}

// Escape closes the light levels and the tiled view; a click on a level's
// tile shows the texture at that level.
void DesktopFaultsTest::escapeClosesToolWindowsAndTilesSetTheLevel() {
    Fixture f;
    f.open(f.write("a.mat", Indexed(5)));
    f.key(Qt::Key_L);
    auto* levels = test::child<app::LightLevelsWindow>(f.window, "LightLevels");
    QVERIFY(levels->isVisible());
    QTRY_COMPARE(int(levels->levels().size()), 64);
    auto* strip = test::child<QWidget>(levels, "LightStrip");
    // 8 x 8 texels at the largest whole multiple (12: 96 pixels) with a
    // margin of 4 and the number below: level 0's tile starts at (4, 4).
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(f.doc().lightLevel(), 0);
    f.agrees();
    levels->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(levels));
    QTest::keyClick(levels, Qt::Key_Escape);
    QVERIFY(!levels->isVisible());
    f.key(Qt::Key_I);
    auto* tiled = test::child<QWidget>(f.window, "ViewTiled");
    QVERIFY(tiled->isVisible());
    tiled->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tiled));
    QTest::keyClick(tiled, Qt::Key_Escape);
    QVERIFY(!tiled->isVisible());
}

// A transparent texture whose key index is 5: index 5 shows through in the
// light-level strip, index 0 does not.
void DesktopFaultsTest::lightStripKeysOutIndexFive() {
    Fixture f;
    test::MatBuilder m(TFormat::INDEXT);
    std::vector<std::uint8_t> pixels(64, 40);
    pixels[0] = 5, pixels[1] = 0;
    test::MatCell cell{8, 8, 1, 1, pixels};
    cell.Pad1 = 5;
    m.cell(cell);
    f.open(f.write("key5.mat", m.Build()));
    QCOMPARE(f.doc().texture().keyIndex, 5);
    f.key(Qt::Key_L);
    auto* levels = test::child<app::LightLevelsWindow>(f.window, "LightLevels");
    QTRY_COMPARE(int(levels->levels().size()), 64);
    for (int level : {0, 63}) {
        const QImage& image = levels->levels()[std::size_t(level)];
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(1, 0)), 255);
        QCOMPARE(qAlpha(image.pixel(2, 0)), 255);
    }
}

// Up and Down in the browser's list, and in its grid, show the texture reached.
void DesktopFaultsTest::browserKeysShowTheTextureReached() {
    Fixture f;
    f.openContainer(f.write("game/level.gob", test::BuildGob({{"mat\\01a.mat", Indexed(1)},
                                                              {"mat\\01b.mat", Indexed(2)},
                                                              {"mat\\01c.mat", Indexed(3)}})));
    f.clickItem(0);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 01a.mat in level.gob"));
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Down);
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 01b.mat in level.gob"));
    QCOMPARE(f.shown(), Rgb(2, 1, 253));
    QTest::keyClick(f.list(), Qt::Key_End);
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 01c.mat in level.gob"));
    QTest::mouseClick(test::child<QToolButton>(f.browser(), "ShowGrid"), Qt::LeftButton);
    auto* grid = test::child<QListView>(f.browser(), "Grid");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    QVERIFY(test::Idle());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 01a.mat in level.gob"));
    f.agrees();
}

// The window's controls go after its private part. A control that has the
// focus when the window goes loses it then, and signals: the colour-map box
// whose text names another of its colour maps chooses that one, the
// light-level field applies the level typed in. Neither reaches the window's
// part that is gone (an AddressSanitizer build sees any such call).
void DesktopFaultsTest::controlsLosingTheFocusAsTheWindowGoesCallNothingBack() {
    for (const char* name : {"ComboBox1", "Edit_LightLevel"}) {
        Fixture f;
        auto* box = test::child<QComboBox>(f.window, "ComboBox1");
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentIndex(), 0);
        box->setEditText(box->itemText(1));
        test::child<QLineEdit>(f.window, "Edit_LightLevel")->setText("20");
        auto* control = test::child<QWidget>(f.window, name);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        // The level and the colour map have not been applied yet.
        QCOMPARE(f.doc().lightLevel(), 63);
        QCOMPARE(f.doc().shownColourMapName(), QString("None"));
        f.window.reset();
    }
}

QTEST_MAIN(DesktopFaultsTest)
#include "desktop_faults_test.moc"
