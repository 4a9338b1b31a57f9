// The container browser's grid of thumbnails, driven as a user does: the view
// buttons, clicks on thumbnails and names, typing in the filter box; on
// containers and colour maps built here.
#include "AppFixture.h"
#include "app/BrowserThumbnails.h"
#include "app/ContainerBrowser.h"
#include "app/MainWindow.h"
#include "support/ContainerBuilder.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace veldo;

namespace {

using test::MatBuilder;
using test::MatCell;

std::vector<std::uint8_t> Indexed(std::uint8_t index, int size = 8) {
    MatBuilder m(TFormat::INDEX);
    m.cell({size, size, 0, 1, std::vector<std::uint8_t>(std::size_t(size * size), index)});
    return m.Build();
}

// A 16-bit RGB565 texture of one colour.
std::vector<std::uint8_t> Rgb565(int w, int h, std::uint16_t colour) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back(std::uint8_t(colour)), pixels.push_back(std::uint8_t(colour >> 8));
    MatBuilder m(TFormat::RGB565);
    m.cell({w, h, 0, 1, pixels});
    return m.Build();
}

constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    app::Tgobview* v = nullptr;

    // The configured container holds the colour maps of levels 01 and 16:
    // entry i of level 01's is (i, 1, 255 - i), of level 16's (i, 16, 255 - i).
    Fixture() {
        settings.setContainerPath(write("cfg/res2.gob", test::LevelMapsGob()));
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        v = test::child<app::Tgobview>(window, "gobview");
    }

    // Opens a container or folder through the menu, in a browser large enough
    // to show a few rows of thumbnails.
    void open(const QString& path) {
        dialogs.files << path;
        const bool folder = QFileInfo(path).isDir();
        window->findChild<QAction*>(folder ? "Browsematsinfolder1" : "OpenGOBGOO1")->trigger();
        v->resize(720, 560);
        QVERIFY(QTest::qWaitForWindowExposed(v));
    }
    void showGrid() {
        QTest::mouseClick(test::child<QToolButton>(v, "ShowGrid"), Qt::LeftButton);
        QVERIFY(test::child<QListView>(v, "Grid")->isVisible());
    }
    QModelIndex at(int row) const { return test::child<app::ThumbnailModel>(v, "Thumbnails")->index(row, 0); }
    int state(int row) const { return at(row).data(app::ThumbnailModel::StateRole).toInt(); }
    QString text(int row) const { return at(row).data(Qt::DisplayRole).toString(); }
    QImage picture(int row) const { return at(row).data(Qt::DecorationRole).value<QImage>(); }
    QRgb centre(int row) const { return picture(row).pixel(48, 48); }
    // Waits until every row the grid shows has its thumbnail or its error.
    [[nodiscard]] bool drawn() const {
        return QTest::qWaitFor(
            [this] {
                for (int row = 0; row < test::child<app::ThumbnailModel>(v, "Thumbnails")->rowCount(); ++row)
                    if (!test::child<QListView>(v, "Grid")->isRowHidden(row) &&
                        state(row) == app::ThumbnailModel::Pending)
                        return false;
                return true;
            },
            20000);
    }
    void clickThumbnail(int row) {
        QTest::mouseClick(test::child<QListView>(v, "Grid")->viewport(), Qt::LeftButton, {},
                          test::child<QListView>(v, "Grid")->visualRect(at(row)).center());
    }
    void clickName(int row) {
        QTest::mouseClick(test::child<QListWidget>(v, "ListBox1")->viewport(), Qt::LeftButton, {},
                          test::child<QListWidget>(v, "ListBox1")
                              ->visualItemRect(test::child<QListWidget>(v, "ListBox1")->item(row))
                              .center());
    }
    QRgb shown() const {
        const std::uint32_t c = test::ShownColour(*window);
        if (c == test::kNothingShown) return 0; // no opaque colour
        return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
    }
    // The rows each view shows.
    QList<int> listed() const {
        QList<int> rows;
        for (int row = 0; row < test::child<QListWidget>(v, "ListBox1")->count(); ++row)
            if (!test::child<QListWidget>(v, "ListBox1")->item(row)->isHidden()) rows << row;
        return rows;
    }
    QList<int> inGrid() const {
        QList<int> rows;
        for (int row = 0; row < test::child<app::ThumbnailModel>(v, "Thumbnails")->rowCount(); ++row)
            if (!test::child<QListView>(v, "Grid")->isRowHidden(row)) rows << row;
        return rows;
    }
};

bool IsChecker(QRgb c) {
    return c == qRgb(0x80, 0x80, 0x80) || c == qRgb(0xC0, 0xC0, 0xC0);
}

} // namespace

class BrowserThumbnailsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void gridShowsEachMatWithItsNameSizeAndFormat();
    void thumbnailsTakeTheColoursAClickShows_data();
    void thumbnailsTakeTheColoursAClickShows();
    void bothViewsSelectTheSameTexture();
    void filterHidesNamesInBothViews();
    void unreadableTexturesShowTheMarkerAndTheirError();
    void onlyTheThumbnailsShownAreDrawn();
    void lateThumbnailsOfAnEarlierListAreDropped();
    void thumbnailsAreKeptByEntryUntilTheirContainerGoes();
};

void BrowserThumbnailsTest::gridShowsEachMatWithItsNameSizeAndFormat() {
    Fixture f;
    // Left half clear (the key index 0), right half index 6.
    std::vector<std::uint8_t> glass(16 * 8, 6);
    for (int y = 0; y < 8; ++y)
        std::fill_n(glass.begin() + y * 16, 8, 0);
    MatBuilder trans(TFormat::INDEXT);
    trans.cell({16, 8, 1, 1, glass});
    f.open(f.write("lvl/level.gob", test::BuildGob({{"mat\\01wall.mat", Indexed(5)},
                                                    {"cmp\\x.cmp", test::TintedCmp(3)},
                                                    {"mat\\16glass.mat", trans.Build()},
                                                    {"16sky.mat", Rgb565(4, 2, 0xF800)},
                                                    {"16big.mat", Rgb565(256, 128, 0x001F)}})));
    QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->count(), 4);
    QVERIFY(!test::child<QListView>(f.v, "Grid")->isVisible()); // the list is shown first, as it always was
    f.showGrid();
    QCOMPARE(test::child<QListView>(f.v, "Grid")->model()->rowCount(), 4);
    QVERIFY(f.drawn());
    QCOMPARE(f.text(0), QString("01wall.mat\n8 x 8\n8-bit INDEXED"));
    QCOMPARE(f.text(1), QString("16glass.mat\n16 x 8\n8-bit trans INDEXED"));
    QCOMPARE(f.text(2), QString("16sky.mat\n4 x 2\n16-bit RGB565"));
    QCOMPARE(f.text(3), QString("16big.mat\n256 x 128\n16-bit RGB565"));
    QCOMPARE(f.at(0).data(Qt::ToolTipRole).toString(), QString("mat\\01wall.mat"));

    // Each fills the cell's width, aspect kept; small ones enlarged.
    QCOMPARE(f.picture(0).size(), QSize(96, 96));
    QCOMPARE(f.centre(0), qRgb(5, 1, 250)); // level 01's colour map
    const QImage g = f.picture(1);
    QCOMPARE(qAlpha(g.pixel(48, 10)), 0); // 16 x 8 is 96 x 48, centred
    QVERIFY(IsChecker(g.pixel(20, 48)));  // the clear half over the checkerboard
    QCOMPARE(g.pixel(70, 48), qRgb(6, 16, 249));
    QCOMPARE(f.centre(2), kRed);
    QCOMPARE(f.centre(3), kBlue);
    QCOMPARE(qAlpha(f.picture(3).pixel(48, 10)), 0);

    // Each cell has room for the three lines, drawn or not yet.
    QVERIFY(test::child<QListView>(f.v, "Grid")->visualRect(f.at(3)).height() >=
            96 + 3 * test::child<QListView>(f.v, "Grid")->fontMetrics().height());

    // And the grid paints them.
    const QImage screen = test::child<QListView>(f.v, "Grid")->viewport()->grab().toImage();
    const QRect cell = test::child<QListView>(f.v, "Grid")->visualRect(f.at(2));
    QCOMPARE(screen.pixel(cell.center().x(), cell.top() + 48), kRed);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void BrowserThumbnailsTest::thumbnailsTakeTheColoursAClickShows_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("GOB: the level's colour map") << "gob" << qRgb(5, 16, 250);
    QTest::newRow("BAF: its own palette") << "baf" << qRgb(11, 22, 33);
    QTest::newRow("folder: the current colour map") << "folder" << qRgb(2, 7, 253);
}

void BrowserThumbnailsTest::thumbnailsTakeTheColoursAClickShows() {
    QFETCH(QString, source);
    QFETCH(QRgb, colour);
    Fixture f;
    if (source == "gob") {
        f.open(f.write("g/level.gob", test::BuildGob({{"mat\\16wall.mat", Indexed(5)}})));
    } else if (source == "baf") {
        TCMPPal pal = test::RampPalette();
        pal[3] = {11, 22, 33};
        f.open(f.write("b/x.baf", test::BuildBaf({{"tex.mat", Indexed(3)}}, pal)));
    } else {
        f.dialogs.files << f.write("seven.cmp", test::TintedCmp(7));
        f.window->LoadCMP1Click();
        f.write("loose/01a.mat", Indexed(2));
        f.open(f.path("loose"));
    }
    f.showGrid();
    QVERIFY(f.drawn());
    QCOMPARE(f.state(0), int(app::ThumbnailModel::Drawn));
    QCOMPARE(f.centre(0), colour);
    f.clickThumbnail(0);
    QVERIFY(test::Idle());
    QCOMPARE(f.shown(), colour);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void BrowserThumbnailsTest::bothViewsSelectTheSameTexture() {
    Fixture f;
    f.open(
        f.write("g/level.gob",
                test::BuildGob({{"01a.mat", Indexed(1)}, {"01b.mat", Indexed(2)}, {"16c.mat", Indexed(3)}})));
    f.showGrid();
    f.clickThumbnail(2);
    QVERIFY(test::Idle());
    QCOMPARE(f.shown(), qRgb(3, 16, 252));
    QCOMPARE(f.v->levelColourMap(), QString("16fall.cmp"));
    QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->currentRow(), 2);

    QTest::mouseClick(test::child<QToolButton>(f.v, "ShowList"), Qt::LeftButton);
    QVERIFY(test::child<QListWidget>(f.v, "ListBox1")->isVisible() &&
            !test::child<QListView>(f.v, "Grid")->isVisible());
    QVERIFY(test::child<QToolButton>(f.v, "ShowList")->isChecked() &&
            !test::child<QToolButton>(f.v, "ShowGrid")->isChecked());
    f.clickName(0);
    QVERIFY(test::Idle());
    QCOMPARE(f.shown(), qRgb(1, 1, 254));
    f.showGrid();
    QCOMPARE(test::child<QListView>(f.v, "Grid")->currentIndex().row(), 0);
    QCOMPARE(test::child<QListView>(f.v, "Grid")->selectionModel()->selectedIndexes(),
             QModelIndexList{f.at(0)});
}

void BrowserThumbnailsTest::filterHidesNamesInBothViews() {
    Fixture f;
    f.open(f.write("g/level.gob", test::BuildGob({{"mat\\01Wall.mat", Indexed(1)},
                                                  {"mat\\01floor.mat", Indexed(2)},
                                                  {"mat\\16WALLb.mat", Indexed(3)},
                                                  {"wall\\16x.mat", Indexed(4)}})));
    QCOMPARE(test::child<QLineEdit>(f.v, "Filter")->placeholderText(), QString("Filter"));
    // Typed in the list view, kept by the grid; the name, not its folder, is matched.
    QTest::keyClicks(test::child<QLineEdit>(f.v, "Filter"), "wALl");
    QCOMPARE(f.listed(), (QList<int>{0, 2}));
    QCOMPARE(f.inGrid(), (QList<int>{0, 2}));
    f.showGrid();
    QCOMPARE(f.inGrid(), (QList<int>{0, 2}));

    // In the grid, the one thumbnail left is its own texture.
    QTest::keyClick(test::child<QLineEdit>(f.v, "Filter"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(test::child<QLineEdit>(f.v, "Filter"), "FLOOR");
    QCOMPARE(f.inGrid(), QList<int>{1});
    QCOMPARE(f.listed(), QList<int>{1});
    QVERIFY(f.drawn());
    f.clickThumbnail(1);
    QVERIFY(test::Idle());
    QCOMPARE(f.shown(), qRgb(2, 1, 253));

    QTest::keyClick(test::child<QLineEdit>(f.v, "Filter"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(test::child<QLineEdit>(f.v, "Filter"), Qt::Key_Backspace);
    QCOMPARE(f.listed(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(f.inGrid(), (QList<int>{0, 1, 2, 3}));

    // Names listed while a filter is typed are filtered too.
    QTest::keyClicks(test::child<QLineEdit>(f.v, "Filter"), "16");
    f.write("loose/16a.mat", Indexed(2));
    f.write("loose/01b.mat", Indexed(2));
    f.open(f.path("loose"));
    QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->count(), 2);
    QCOMPARE(f.listed(), QList<int>{1}); // 16a.mat, listed after 01b.mat
    QCOMPARE(f.inGrid(), QList<int>{1});
}

void BrowserThumbnailsTest::unreadableTexturesShowTheMarkerAndTheirError() {
    Fixture f;
    const std::vector<std::uint8_t> whole = Indexed(4, 16);
    QVERIFY(whole.size() > 40);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 40); // pixels cut short
    MatBuilder own(TFormat::INDEXCMP);
    own.cell({2, 2, 0, 1, {9, 9, 9, 9}});
    TCMPPal ramp = test::RampPalette();
    own.trailer = test::PaletteBytes(ramp);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error; // nullptr: drawn
        QRgb colour;
    } cases[] = {
        {"01zero.mat", std::vector<std::uint8_t>(100), "Not a valid MAT file!", 0},
        // Level 99 has no colour map in the configured container: fatal only
        // to the textures that need one, as a click on them is.
        {"99dark.mat", Indexed(4), "File offset for dflt.cmp not found", 0},
        {"99glow.mat", Rgb565(2, 2, 0xF800), nullptr, kRed},
        {"99own.mat", own.Build(), nullptr, qRgb(ramp[9].r, ramp[9].g, ramp[9].b)},
        // Last: a GOB's entries run on into the next one's bytes.
        {"01cut.mat", cut, "Read beyond end of file", 0},
    };
    std::vector<test::ContainerFile> files;
    for (const auto& c : cases)
        files.push_back({c.name, c.bytes});
    f.open(f.write("g/level.gob", test::BuildGob(files)));
    f.showGrid();
    QVERIFY(f.drawn());
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto& c = cases[row];
        const QString tip = f.at(row).data(Qt::ToolTipRole).toString();
        if (c.error) {
            QCOMPARE(f.state(row), int(app::ThumbnailModel::Failed));
            QVERIFY2(tip.contains(c.error), qPrintable(tip));
            QCOMPARE(f.picture(row), app::ThumbnailModel::ErrorMarker());
            QCOMPARE(f.text(row), QString(c.name));
        } else {
            QCOMPARE(f.state(row), int(app::ThumbnailModel::Drawn));
            QCOMPARE(f.centre(row), c.colour);
        }
    }
    // A click on a broken one says why, as a click on its name does.
    f.clickThumbnail(0);
    QVERIFY(test::Idle());
    QCOMPARE(f.dialogs.takeMessages(),
             QStringList{"Cannot show 01zero.mat in level.gob: Not a valid MAT file!"});
}

void BrowserThumbnailsTest::onlyTheThumbnailsShownAreDrawn() {
    Fixture f;
    std::vector<test::ContainerFile> files;
    for (int i = 0; i < 3000; ++i)
        files.push_back({"16t" + std::to_string(i) + ".mat", Indexed(3, 2)});
    f.open(f.write("big/level.gob", test::BuildGob(files)));
    f.showGrid();
    QTRY_COMPARE_WITH_TIMEOUT(f.state(0), int(app::ThumbnailModel::Drawn), 20000);
    QVERIFY(QTest::qWaitFor([&] { return f.state(1) != app::ThumbnailModel::Pending; }, 20000));
    QTest::qWait(100);
    int drawn = 0;
    for (int row = 0; row < 3000; ++row)
        drawn += f.state(row) == app::ThumbnailModel::Drawn;
    QVERIFY2(drawn < 200, qPrintable(QString::number(drawn)));
    // Scrolled to the end, the last ones are drawn.
    test::child<QListView>(f.v, "Grid")->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(f.state(2999), int(app::ThumbnailModel::Drawn), 20000);
    QCOMPARE(f.text(2999), QString("16t2999.mat\n2 x 2\n8-bit INDEXED"));
}

// A result of an earlier list, delivered as a worker's queued call would
// deliver it, is dropped; one of the current list is taken (so the first
// check is not empty).
void BrowserThumbnailsTest::lateThumbnailsOfAnEarlierListAreDropped() {
    Fixture f;
    std::vector<test::ContainerFile> reds, blues;
    for (int i = 0; i < 3; ++i) {
        reds.push_back({"16t" + std::to_string(i) + ".mat", Rgb565(8, 8, 0xF800)});
        blues.push_back({"16t" + std::to_string(i) + ".mat", Rgb565(8, 8, 0x001F)});
    }
    const QString red = f.write("g/red.gob", test::BuildGob(reds));
    const QString blue = f.write("g/blue.gob", test::BuildGob(blues));
    app::ThumbnailModel* model = test::child<app::ThumbnailModel>(f.v, "Thumbnails");
    QImage redPicture(app::ThumbnailModel::kSize, app::ThumbnailModel::kSize, QImage::Format_RGB32);
    redPicture.fill(kRed);
    const app::ThumbnailModel::Result late{redPicture, "8 x 8\nlate", {}};

    // Another container opened meanwhile: every row keeps its own texture.
    f.open(red);
    f.showGrid();
    const quint64 redList = model->generation();
    f.open(blue);
    QVERIFY(f.drawn());
    QVERIFY(model->generation() != redList);
    for (int row = 0; row < 3; ++row)
        model->deliver(redList, row, late);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(f.centre(row), kBlue);
        QCOMPARE(f.text(row), "16t" + QString::number(row) + ".mat\n8 x 8\n16-bit RGB565");
    }
    model->deliver(model->generation(), 1, late);
    QCOMPARE(f.centre(1), kRed);
    QCOMPARE(f.text(1), QString("16t1.mat\n8 x 8\nlate"));

    // Closed meanwhile: nothing arrives in the empty window.
    f.open(red);
    const quint64 beforeClose = model->generation();
    f.v->close();
    model->deliver(beforeClose, 0, late);
    QCOMPARE(model->rowCount(), 0);

    // The program ends while thumbnails are being drawn: the browser goes
    // with its workers.
    f.open(red);
    f.showGrid();
    f.window.reset();
}

// Drawn thumbnails are kept for their entries: the same container opened
// again shows them without drawing them again; another container, or the
// same one changed on disk, drops them. Results are delivered as a worker's
// queued call would deliver them; the grid is never shown, so nothing else
// is drawn.
void BrowserThumbnailsTest::thumbnailsAreKeptByEntryUntilTheirContainerGoes() {
    Fixture f;
    std::vector<test::ContainerFile> reds, blues;
    for (int i = 0; i < 3; ++i) {
        reds.push_back({"16t" + std::to_string(i) + ".mat", Rgb565(8, 8, 0xF800)});
        blues.push_back({"16t" + std::to_string(i) + ".mat", Rgb565(8, 8, 0x001F)});
    }
    const QString red = f.write("g/red.gob", test::BuildGob(reds));
    const QString blue = f.write("g/blue.gob", test::BuildGob(blues));
    app::ThumbnailModel* model = test::child<app::ThumbnailModel>(f.v, "Thumbnails");
    QImage green(app::ThumbnailModel::kSize, app::ThumbnailModel::kSize, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    const app::ThumbnailModel::Result kept{green, "8 x 8\nkept", {}};
    const auto isKept = [&](int row) {
        return f.state(row) == app::ThumbnailModel::Drawn && f.text(row) == "16t1.mat\n8 x 8\nkept" &&
               f.centre(row) == qRgb(0, 255, 0);
    };

    f.open(red);
    model->deliver(model->generation(), 1, kept);
    QVERIFY(isKept(1));
    QCOMPARE(f.state(0), int(app::ThumbnailModel::Pending));

    // Opened again, unchanged: a new list, the same entries.
    const quint64 first = model->generation();
    f.open(red);
    QVERIFY(model->generation() != first);
    QVERIFY(isKept(1));

    // Another container with the same names: none of red's thumbnails, and
    // a late one of red's list is dropped.
    const quint64 redList = model->generation();
    f.open(blue);
    QCOMPARE(f.state(1), int(app::ThumbnailModel::Pending));
    QCOMPARE(f.text(1), QString("16t1.mat"));
    model->deliver(redList, 1, kept);
    QCOMPARE(f.state(1), int(app::ThumbnailModel::Pending));

    // Red again, then changed on disk and opened again: its old thumbnails go.
    f.open(red);
    QCOMPARE(f.state(1), int(app::ThumbnailModel::Pending));
    model->deliver(model->generation(), 1, kept);
    QVERIFY(isKept(1));
    reds.push_back({"16t3.mat", Rgb565(8, 8, 0x001F)});
    f.write("g/red.gob", test::BuildGob(reds));
    f.open(red);
    QCOMPARE(test::child<QListWidget>(f.v, "ListBox1")->count(), 4);
    QCOMPARE(f.state(1), int(app::ThumbnailModel::Pending));
}

QTEST_MAIN(BrowserThumbnailsTest)
#include "browser_thumbnails_test.moc"
