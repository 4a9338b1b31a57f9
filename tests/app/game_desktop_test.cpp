// The whole game in the desktop program, driven as a user does: File › Open
// Game Folder lists every texture of every container below a folder in the
// container browser; Tools › Compare Containers shows what a mod changes.
// The game folders and mods are built here.
#include "AppFixture.h"
#include "app/BrowserThumbnails.h"
#include "app/CompareWindow.h"
#include "app/ContainerBrowser.h"
#include "app/MainWindow.h"
#include "support/ContainerBuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace veldo;

namespace {

using test::MatBuilder;

// An 8-bit texture, its texels given row by row.
std::vector<std::uint8_t> Indexed(int w, int h, std::vector<std::uint8_t> texels) {
    MatBuilder m(TFormat::INDEX);
    m.cell({w, h, 0, 1, std::move(texels)});
    return m.Build();
}

// A 16-bit RGB565 texture of one colour, with a mip of half its size in
// another.
std::vector<std::uint8_t> Rgb565(int w, int h, std::uint16_t colour, int levels = 1,
                                 std::uint16_t mipColour = 0) {
    std::vector<std::uint8_t> pixels;
    for (int level = 0; level < levels; ++level) {
        const std::uint16_t c = level == 0 ? colour : mipColour;
        for (int i = 0; i < (w >> level) * (h >> level); ++i)
            pixels.push_back(std::uint8_t(c)), pixels.push_back(std::uint8_t(c >> 8));
    }
    MatBuilder m(TFormat::RGB565);
    m.cell({w, h, 0, levels, pixels});
    return m.Build();
}

constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kMagenta = qRgb(255, 0, 255);

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;

    // The configured container holds the colour maps of levels 01 and 16:
    // entry i of level 01's is (i, 1, 255 - i), of level 16's (i, 16, 255 - i).
    Fixture() {
        settings.setContainerPath(write("cfg/res2.gob", test::LevelMapsGob()));
        window = std::make_unique<app::MainWindow>(settings, dialogs);
    }
};

// A game folder: the game's container, a mod's below it that has a texture
// of the same name and one that cannot be read, and a loose MAT.
struct GameFixture : Fixture {
    app::Tgobview* v = nullptr;
    QString folder;

    GameFixture() {
        // The game's own level 01 colour map: entry i is (i, 40, 255 - i).
        write("game/res1.gob",
              test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(40)},
                              {"mat\\01wall.mat", Indexed(4, 4, std::vector<std::uint8_t>(16, 5))},
                              {"mat\\shared.mat", Rgb565(4, 4, 0xF800)}}));
        // The mod has no colour maps: its level 16 texture takes the
        // configured container's.
        write("game/mods/mod.gob",
              test::BuildGob({{"mat\\shared.mat", Rgb565(8, 4, 0x001F)},
                              {"mat\\16door.mat", Indexed(4, 4, std::vector<std::uint8_t>(16, 9))},
                              {"mat\\01bad.mat", {'M', 'A', 'T', ' ', 1, 2}}}));
        write("game/extra/16loose.mat", Indexed(2, 2, {7, 7, 7, 7}));
        // A container whose directory lies beyond its end.
        write("game/zz.gob", {'G', 'O', 'B', ' ', 0x14, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
        folder = path("game");
        v = test::child<app::Tgobview>(window, "gobview");
        dialogs.files << folder;
        window->findChild<QAction*>("OpenGameFolder1")->trigger();
        v->resize(720, 560);
    }

    QTreeView* table() const { return test::child<QTreeView>(v, "GameList"); }
    app::ThumbnailModel* thumbnails() const { return test::child<app::ThumbnailModel>(v, "Thumbnails"); }
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << table()->model()->index(r, c).data().toString();
        return cells;
    }
    QList<int> shownRows() const {
        QList<int> rows;
        for (int r = 0; r < table()->model()->rowCount(); ++r) {
            const bool inTable = !table()->isRowHidden(r, QModelIndex());
            if (inTable != !test::child<QListView>(v, "Grid")->isRowHidden(r)) return {-1}; // views disagree
            if (inTable) rows << r;
        }
        return rows;
    }
    void clickRow(int r) {
        const QRect at = table()->visualRect(table()->model()->index(r, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at.center());
        QVERIFY(test::Idle());
    }
    QRgb shown() const {
        const std::uint32_t c = test::ShownColour(*window);
        return c == test::kNothingShown ? 0 : qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
    }
};

} // namespace

class GameDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void gameFolderListsEveryTextureWithItsContainer();
    void gameFolderTexturesTakeTheirContainersColours();
    void filterSearchesEveryContainer();
    void compareWindowListsAddedRemovedAndChanged();
    void compareWindowShowsOldNewAndDifference();
    void compareWindowReportsAnUnreadableSide();
};

void GameDesktopTest::gameFolderListsEveryTextureWithItsContainer() {
    GameFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.v));
    // The entry and the container that cannot be read are named in one
    // box, and the others listed.
    const QStringList messages = f.dialogs.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains("mat\\01bad.mat in " + f.path("game/mods/mod.gob") + " is left out: "),
             qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(f.path("game/zz.gob") + " is left out: "), qPrintable(messages[0]));
    // Files in path order, each container's entries in its order.
    QCOMPARE(f.table()->model()->rowCount(), 5);
    QCOMPARE(f.row(0), (QStringList{"16loose.mat", "extra/16loose.mat", "2 x 2", "8-bit INDEXED"}));
    QCOMPARE(f.row(1), (QStringList{"shared.mat", "mods/mod.gob", "8 x 4", "16-bit RGB565"}));
    QCOMPARE(f.row(2), (QStringList{"16door.mat", "mods/mod.gob", "4 x 4", "8-bit INDEXED"}));
    QCOMPARE(f.row(3), (QStringList{"01wall.mat", "res1.gob", "4 x 4", "8-bit INDEXED"}));
    QCOMPARE(f.row(4), (QStringList{"shared.mat", "res1.gob", "4 x 4", "16-bit RGB565"}));
    QCOMPARE(f.table()->model()->index(1, 1).data(Qt::ToolTipRole).toString(), f.path("game/mods/mod.gob"));
    QCOMPARE(f.table()->model()->headerData(1, Qt::Horizontal).toString(), QString("Container"));
    QVERIFY(f.table()->isVisible());
    QCOMPARE(f.v->windowTitle(), QString("Container View: game (5 textures)"));
    QVERIFY(!test::child<QPushButton>(f.v, "ConvertToBmp")->isEnabled());

    // The grid names the container under each name.
    QTest::mouseClick(test::child<QToolButton>(f.v, "ShowGrid"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int r = 0; r < 5; ++r)
                if (f.thumbnails()->index(r, 0).data(app::ThumbnailModel::StateRole).toInt() ==
                    app::ThumbnailModel::Pending)
                    return false;
            return true;
        },
        20000));
    QCOMPARE(f.thumbnails()->index(1, 0).data().toString(),
             QString("shared.mat\nmod.gob\n8 x 4\n16-bit RGB565"));
    QCOMPARE(f.thumbnails()->index(4, 0).data().toString(),
             QString("shared.mat\nres1.gob\n4 x 4\n16-bit RGB565"));
    QVERIFY(test::child<QListView>(f.v, "Grid")->visualRect(f.thumbnails()->index(1, 0)).height() >=
            96 + 4 * test::child<QListView>(f.v, "Grid")->fontMetrics().height());
    // The list view of a game folder is its table.
    QTest::mouseClick(test::child<QToolButton>(f.v, "ShowList"), Qt::LeftButton);
    QVERIFY(f.table()->isVisible());

    // A container opened after it is listed as before.
    f.dialogs.files << f.path("game/res1.gob");
    f.window->findChild<QAction*>("OpenGOBGOO1")->trigger();
    QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->count(), 2);
    QVERIFY(test::child<QListWidget>(f.v, "ListBox1")->isVisible());
    QVERIFY(!f.table()->isVisible());
    QVERIFY(test::child<QPushButton>(f.v, "ConvertToBmp")->isEnabled());
    QCOMPARE(f.thumbnails()->index(0, 0).data().toString(), QString("01wall.mat"));
}

void GameDesktopTest::gameFolderTexturesTakeTheirContainersColours() {
    GameFixture f;
    QCOMPARE(f.dialogs.takeMessages().size(), 1); // the broken entry
    // Clicked: its own container's level map (tint 40), the configured
    // container's when its own lacks it (tint 16), and each of two textures
    // of one name from its own container.
    struct Case {
        int row;
        QRgb colour;
        QString map;
    };
    for (const Case& c : {Case{3, qRgb(5, 40, 250), "01narsh.cmp"}, Case{2, qRgb(9, 16, 246), "16fall.cmp"},
                          Case{0, qRgb(7, 16, 248), "16fall.cmp"}, Case{1, kBlue, ""}, Case{4, kRed, ""}}) {
        f.clickRow(c.row);
        QCOMPARE(f.shown(), c.colour);
        QCOMPARE(f.v->levelColourMap(), c.map);
        QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->currentRow(), c.row);
    }
    QCOMPARE(f.window->windowTitle().contains("shared.mat in res1.gob"), true);
    // Down in the list shows the next texture, as in a container's list.
    QTest::keyClick(f.table(), Qt::Key_Up);
    QVERIFY(test::Idle());
    QCOMPARE(f.shown(), qRgb(5, 40, 250));

    // The thumbnails take the same colours.
    QTest::mouseClick(test::child<QToolButton>(f.v, "ShowGrid"), Qt::LeftButton);
    const QRgb expected[] = {qRgb(7, 16, 248), kBlue, qRgb(9, 16, 246), qRgb(5, 40, 250), kRed};
    for (int r = 0; r < 5; ++r) {
        QTRY_COMPARE_WITH_TIMEOUT(f.thumbnails()->index(r, 0).data(app::ThumbnailModel::StateRole).toInt(),
                                  int(app::ThumbnailModel::Drawn), 20000);
        QCOMPARE(f.thumbnails()->index(r, 0).data(Qt::DecorationRole).value<QImage>().pixel(48, 48),
                 expected[r]);
    }
    QVERIFY(f.dialogs.messages.isEmpty());
}

void GameDesktopTest::filterSearchesEveryContainer() {
    GameFixture f;
    QCOMPARE(f.dialogs.takeMessages().size(), 1);
    QLineEdit* filter = test::child<QLineEdit>(f.v, "Filter");
    struct Case {
        const char* text;
        QList<int> rows;
    };
    for (const Case& c : {Case{"shared", {1, 4}}, Case{"SHA", {1, 4}}, Case{"16*", {0, 2}}, Case{"?1*", {3}},
                          Case{"nothing", {}}, Case{"", {0, 1, 2, 3, 4}}}) {
        filter->clear();
        QTest::keyClicks(filter, c.text);
        QCOMPARE(f.shownRows(), c.rows);
    }
}

namespace {

// Two containers: the game's and a mod's that changes an 8-bit texture's
// texel and a 16-bit texture's mip, adds one, leaves one out and keeps one.
struct CompareFixture : Fixture {
    app::CompareWindow* w = nullptr;
    QString oldGob, newGob;

    CompareFixture() {
        const std::vector<std::uint8_t> same = Indexed(2, 2, {1, 2, 3, 4});
        oldGob = write("old/res1.gob", test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1)},
                                                       {"mat\\01wall.mat", Indexed(2, 2, {5, 5, 5, 5})},
                                                       {"mat\\01same.mat", same},
                                                       {"mat\\16sky.mat", Rgb565(4, 4, 0xF800, 2, 0xF800)},
                                                       {"mat\\01gone.mat", same}}));
        newGob = write("new/mod.gob", test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1)},
                                                      {"mat\\01same.mat", same},
                                                      {"mat\\16sky.mat", Rgb565(4, 4, 0xF800, 2, 0x001F)},
                                                      {"mat\\01wall.mat", Indexed(2, 2, {5, 7, 5, 5})},
                                                      {"mat\\16new.mat", Rgb565(2, 2, 0x001F)}}));
        window->findChild<QAction*>("CompareContainers1")->trigger();
        w = test::child<app::CompareWindow>(window, "CompareWindow");
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void choose(const char* button, const QString& answer) {
        dialogs.files << answer;
        QTest::mouseClick(test::child<QPushButton>(w, button), Qt::LeftButton);
    }
    QTreeWidget* list() const { return test::child<QTreeWidget>(w, "Textures"); }
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < list()->topLevelItemCount(); ++r)
            out << list()->topLevelItem(r)->text(0) + " " + list()->topLevelItem(r)->text(1) + ": " +
                       list()->topLevelItem(r)->text(2);
        return out;
    }
    void select(int r) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->topLevelItem(r)).center());
        QCOMPARE(list()->currentItem(), list()->topLevelItem(r));
    }
    // Texel (x, y) of a picture, each texel drawn as a square of side.
    QRgb texel(const char* picture, int x, int y, int side) const {
        const QImage image = test::child<QLabel>(w, picture)->pixmap().toImage();
        return image.pixel(x * side + side / 2, y * side + side / 2);
    }
};

} // namespace

void GameDesktopTest::compareWindowListsAddedRemovedAndChanged() {
    CompareFixture f;
    f.choose("OldContainer", f.oldGob);
    QCOMPARE(f.list()->topLevelItemCount(), 0); // the new side is still to come
    f.choose("NewContainer", f.newGob);
    QCOMPARE(test::child<QLineEdit>(f.w, "NewPath")->text(), f.newGob);
    QCOMPARE(test::child<QLabel>(f.w, "Summary")->text(),
             QString("2 changed, 1 added, 1 removed, 1 identical"));
    QCOMPARE(test::child<QCheckBox>(f.w, "ShowChanged")->text(), QString("changed (2)"));
    QCOMPARE(test::child<QCheckBox>(f.w, "ShowAdded")->text(), QString("added (1)"));
    QCOMPARE(test::child<QCheckBox>(f.w, "ShowRemoved")->text(), QString("removed (1)"));
    const QStringList all{"mat\\16sky.mat changed: 4 texels differ",
                          "mat\\01wall.mat changed: 1 texels differ", "mat\\16new.mat added: in mod.gob",
                          "mat\\01gone.mat removed: was in res1.gob"};
    QCOMPARE(f.rows(), all);
    // Each kind can be hidden and shown again.
    QTest::mouseClick(test::child<QCheckBox>(f.w, "ShowChanged"), Qt::LeftButton);
    QCOMPARE(f.rows(), all.mid(2));
    QTest::mouseClick(test::child<QCheckBox>(f.w, "ShowRemoved"), Qt::LeftButton);
    QCOMPARE(f.rows(), all.mid(2, 1));
    QTest::mouseClick(test::child<QCheckBox>(f.w, "ShowAdded"), Qt::LeftButton);
    QCOMPARE(f.rows(), QStringList());
    for (const char* box : {"ShowAdded", "ShowRemoved", "ShowChanged"})
        QTest::mouseClick(test::child<QCheckBox>(f.w, box), Qt::LeftButton);
    QCOMPARE(f.rows(), all);

    // Two folders compare the same way; a side compared with itself is the same.
    f.choose("OldFolder", f.path("new"));
    QCOMPARE(test::child<QLabel>(f.w, "Summary")->text(), QString("The same textures (4 identical)"));
    QCOMPARE(f.rows(), QStringList());
}

void GameDesktopTest::compareWindowShowsOldNewAndDifference() {
    CompareFixture f;
    f.choose("OldContainer", f.oldGob);
    f.choose("NewContainer", f.newGob);

    // 01wall: texel (1, 0) went from index 5 to 7, in level 01's colour map
    // (entry i is (i, 1, 255 - i)). A 2 x 2 texture is drawn 128 times.
    f.select(1);
    const QRgb five = qRgb(5, 1, 250), seven = qRgb(7, 1, 248);
    // The texels that are the same: the new colour's brightness
    // (250 * 29 + 1 * 150 + 5 * 77) / 256 = 30, dimmed to 32 + 30 / 4 = 39.
    const QRgb same = qRgb(39, 39, 39);
    const QRgb oldWall[] = {five, five, five, five}, newWall[] = {five, seven, five, five},
               diffWall[] = {same, kMagenta, same, same};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(f.texel("OldPicture", i % 2, i / 2, 128), oldWall[i]);
        QCOMPARE(f.texel("NewPicture", i % 2, i / 2, 128), newWall[i]);
        QCOMPARE(f.texel("DifferencePicture", i % 2, i / 2, 128), diffWall[i]);
    }
    QCOMPARE(test::child<QLabel>(f.w, "LevelLabel")->text(), QString("cell 0 of 1, mip 0 of 1: 2 x 2"));

    // 16sky: its level 0 is the same red; its mip went from red to blue.
    f.select(0);
    // Red's brightness 255 * 77 / 256 = 76, dimmed to 32 + 76 / 4 = 51.
    const QRgb redSame = qRgb(51, 51, 51);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(f.texel("OldPicture", i % 4, i / 4, 64), kRed);
        QCOMPARE(f.texel("NewPicture", i % 4, i / 4, 64), kRed);
        QCOMPARE(f.texel("DifferencePicture", i % 4, i / 4, 64), redSame);
    }
    QSlider* mip = test::child<QSlider>(f.w, "Mip_TrackBar");
    QCOMPARE(mip->maximum(), 1);
    QCOMPARE(test::child<QSlider>(f.w, "Cell_TrackBar")->maximum(), 0);
    mip->setFocus();
    QTest::keyClick(mip, Qt::Key_Right);
    QCOMPARE(test::child<QLabel>(f.w, "LevelLabel")->text(), QString("cell 0 of 1, mip 1 of 2: 2 x 2"));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(f.texel("OldPicture", i % 2, i / 2, 128), kRed);
        QCOMPARE(f.texel("NewPicture", i % 2, i / 2, 128), kBlue);
        QCOMPARE(f.texel("DifferencePicture", i % 2, i / 2, 128), kMagenta);
    }

    // An added texture has its new picture only; the mip slider, shared,
    // goes back to the level it has.
    f.select(2);
    QCOMPARE(mip->value(), 0);
    QCOMPARE(f.texel("NewPicture", 1, 1, 128), kBlue);
    QCOMPARE(test::child<QLabel>(f.w, "OldPicture")->text(), QString("(added)"));
    QVERIFY(test::child<QLabel>(f.w, "DifferencePicture")->pixmap().isNull());
}

void GameDesktopTest::compareWindowReportsAnUnreadableSide() {
    CompareFixture f;
    const QString broken =
        f.write("bad/broken.gob", {'G', 'O', 'B', ' ', 0x14, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    f.choose("OldContainer", f.oldGob);
    f.choose("NewContainer", f.newGob);
    QCOMPARE(f.list()->topLevelItemCount(), 4);
    f.choose("NewContainer", broken);
    const QStringList messages = f.dialogs.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Cannot compare broken.gob with res1.gob: "), qPrintable(messages[0]));
    QVERIFY(test::child<QLabel>(f.w, "Summary")->text().startsWith("Cannot compare: "));
    QCOMPARE(f.list()->topLevelItemCount(), 0);
}

QTEST_MAIN(GameDesktopTest)
#include "game_desktop_test.moc"
