// The texture document's contract: what each setter changes and signals, and
// that the main window and the container browser show what it holds.
#include "AppFixture.h"
#include "app/ContainerBrowser.h"
#include "app/MainWindow.h"
#include "app/TextureDocument.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace veldo;

namespace {

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    explicit Fixture(bool container = false) {
        if (container)
            settings.setContainerPath(
                write("res.gob", test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1, true)}})));
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        window->show();
    }
    app::TextureDocument& doc() { return window->document(); }
    QString label(const char* name) { return window->findChild<QLabel*>(name)->text(); }
    std::uint32_t shownColour() { return test::ShownColour(*window); }
};

Raster Filled(int w, int h, PixelFormat format, std::uint8_t value) {
    Raster r(w, h, format);
    std::fill(r.Bits(), r.Bits() + r.ByteCount(), value);
    return r;
}

// An 8-bit texture of cells whose pixels all hold index, in a palette whose
// entry i is (i, 2, 255 - i).
TBMPARRAY IndexedTexture(int cells, std::uint8_t index) {
    TCMPPal palette{};
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = {std::uint8_t(i), 2, std::uint8_t(255 - i)};
    TBMPARRAY t;
    t.fmt("8-bit INDEXED");
    for (int c = 0; c < cells; ++c) {
        Raster cell = Filled(8, 4, PixelFormat::pf8bit, index);
        cell.SetPalette(palette);
        t.AddCellFromBMP(cell);
    }
    t.SetCMP(palette);
    return t;
}

TCMP LoadedCmp(const QString& file) {
    TCMP cmp;
    cmp.LoadCMPFromFile(file.toStdString(), 0);
    return cmp;
}

} // namespace

class DocumentTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void settingATextureEmitsOneChangeAndTheWindowShowsIt_data();
    void settingATextureEmitsOneChangeAndTheWindowShowsIt();
    void aColourMapRedrawsAnEightBitTexture();
    void aLightLevelRecoloursOnlyEightBitCells();
    void theBrowserShowsTexturesThroughItsHost();
    void theBrowserShowsATextureThroughTheDocument();
};

void DocumentTest::settingATextureEmitsOneChangeAndTheWindowShowsIt_data() {
    QTest::addColumn<bool>("indexed");
    QTest::newRow("24-bit") << false;
    QTest::newRow("8-bit") << true;
}

// Set on the document directly, a texture is shown as one opened is: its
// sizes and counts in the image info, cell 0 drawn, the sliders at 0 with
// the cells' range, the editor enabled. An indexed one brings its palette.
void DocumentTest::settingATextureEmitsOneChangeAndTheWindowShowsIt() {
    QFETCH(bool, indexed);
    Fixture f;
    // The window was on cell 2 of another texture.
    TBMPARRAY before = IndexedTexture(3, 1);
    f.window->BMPArrayDisplay(before, TMAT(TFormat::INDEX));
    auto* cells = f.window->findChild<QSlider*>("Cell_TrackBar");
    cells->setValue(2);

    QSignalSpy changed(&f.doc(), &app::TextureDocument::textureChanged);
    QSignalSpy recoloured(&f.doc(), &app::TextureDocument::textureRecoloured);
    QSignalSpy colourMap(&f.doc(), &app::TextureDocument::colourMapChanged);
    TBMPARRAY texture;
    if (indexed) {
        texture = IndexedTexture(2, 7);
    } else {
        texture.fmt("24-bit RGB");
        for (int c = 0; c < 2; ++c)
            texture.AddCellFromBMP(Filled(16, 4, PixelFormat::pf24bit, std::uint8_t(c + 1)));
    }
    f.doc().setTexture(texture, indexed ? TFormat::INDEX : TFormat::RGB888);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(recoloured.count(), 0);
    QCOMPARE(colourMap.count(), indexed ? 1 : 0);
    QCOMPARE(f.doc().format(), indexed ? TFormat::INDEX : TFormat::RGB888);
    QCOMPARE(f.label("LabelWidth"), QString(indexed ? "8" : "16"));
    QCOMPARE(f.label("LabelHeight"), QString("4"));
    QCOMPARE(f.label("LabelFormat"), QString(indexed ? "8-bit INDEXED" : "24-bit RGB"));
    QCOMPARE(f.label("Label3"), QString("2"));
    QCOMPARE(cells->value(), 0);
    QCOMPARE(cells->maximum(), 1);
    QCOMPARE(f.window->shownBitmap().Width(), indexed ? 8 : 16);
    QCOMPARE(f.shownColour(), indexed ? RGBToColor(7, 2, 248) : RGBToColor(1, 1, 1));
    QVERIFY(f.window->findChild<QAction*>("AddCell")->isEnabled());
    if (indexed) QCOMPARE(f.doc().colourMap().GetRGB()[7], (RGBTriple{7, 2, 248}));
}

void DocumentTest::aColourMapRedrawsAnEightBitTexture() {
    Fixture f;
    f.doc().setTexture(IndexedTexture(1, 40), TFormat::INDEX);
    f.doc().setLightLevel(20);
    QSignalSpy recoloured(&f.doc(), &app::TextureDocument::textureRecoloured);
    QSignalSpy level(&f.doc(), &app::TextureDocument::lightLevelChanged);
    f.doc().applyColourMap(LoadedCmp(f.write("one.cmp", test::TintedCmp(9))));
    // Shown fully lit in the new map, the texture redrawn in it.
    QVERIFY(recoloured.count() >= 1);
    QCOMPARE(level.count(), 1);
    QCOMPARE(f.doc().lightLevel(), 63);
    QCOMPARE(f.window->findChild<QLineEdit*>("Edit_LightLevel")->text(), QString("63"));
    QCOMPARE(f.shownColour(), RGBToColor(40, 9, 215));
    QCOMPARE(f.doc().texture().GetCell(0).Pixel(0, 0), RGBToColor(40, 9, 215));
}

void DocumentTest::aLightLevelRecoloursOnlyEightBitCells() {
    Fixture f;
    f.doc().applyColourMap(LoadedCmp(f.write("dark.cmp", test::TintedCmp(9, true))));
    // 16-bit cells keep their colours; the colour map is lit all the same.
    TBMPARRAY wide;
    wide.fmt("16-bit RGB565");
    wide.AddCellFromBMP(Filled(4, 4, PixelFormat::pf16bit, 0xAB));
    f.doc().setTexture(wide, TFormat::RGB565);
    const std::uint32_t before = f.shownColour();
    QSignalSpy recoloured(&f.doc(), &app::TextureDocument::textureRecoloured);
    f.doc().setLightLevel(0);
    QCOMPARE(recoloured.count(), 0);
    QCOMPARE(f.shownColour(), before);
    QCOMPARE(f.doc().colourMap().GetRGB()[40], (RGBTriple{0, 9, 255}));
    QCOMPARE(f.window->findChild<QLineEdit*>("Edit_LightLevel")->text(), QString("0"));
    // 8-bit cells are redrawn at the level.
    f.doc().setLightLevel(63);
    f.doc().setTexture(IndexedTexture(1, 40), TFormat::INDEX);
    f.doc().applyColourMap(LoadedCmp(f.path("dark.cmp")));
    f.doc().setLightLevel(0);
    // Applying the map recolours at level 63 and in the map; then level 0.
    QCOMPARE(recoloured.count(), 3);
    QCOMPARE(f.shownColour(), RGBToColor(0, 9, 255));
}

// The browser needs no main window: a document for the colour map and the
// container path, and a host that shows what is clicked.
void DocumentTest::theBrowserShowsTexturesThroughItsHost() {
    test::AppFixture f;
    app::TextureDocument doc;
    doc.applyColourMap(LoadedCmp(f.write("c.cmp", test::TintedCmp(3))));
    struct Shown {
        QString file, name;
        std::int64_t offset;
        TCMPPal palette;
    };
    std::vector<Shown> shown;
    app::BrowserHost host;
    host.showMat = [&](const QString& file, std::int64_t offset, const TCMPPal& palette, const QString& name,
                       const QString&, const app::BrowserHost::Failed&) {
        shown.push_back({file, name, offset, palette});
    };
    host.notify = [](const std::string& text) { QFAIL(text.c_str()); };
    std::vector<std::string> converted;
    host.batchBusy = [] { return false; };
    host.runStagedBatch = [&](int count, unsigned, const app::BrowserHost::Stage& stage,
                              const app::BrowserHost::Failed&) {
        for (int i = 0; i < count; ++i)
            converted.push_back(stage(i, 0)());
    };
    QWidget parent;
    app::Tgobview view(&parent, doc, host, f.dialogs);

    f.write("loose/a.mat", test::IndexedMat(4));
    view.openfolder(f.path("loose"));
    auto* list = test::child<QListWidget>(view, "ListBox1");
    QCOMPARE(list->count(), 1);
    list->setCurrentRow(0);
    view.ListBox1Click();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].file, f.path("loose/a.mat"));
    QCOMPARE(shown[0].name, QString("a.mat"));
    QCOMPARE(shown[0].offset, std::int64_t(0));
    // A folder's textures are shown in the document's colour map.
    QVERIFY(shown[0].palette == doc.colourMap().GetRGB());
    // Converting them all runs through the host; the button waits for the end.
    auto* convert = test::child<QPushButton>(view, "ConvertToBmp");
    f.dialogs.files << f.path("loose"); // the destination
    QTest::mouseClick(convert, Qt::LeftButton);
    QCOMPARE(converted.size(), std::size_t(1));
    QVERIFY(QFileInfo::exists(f.path("loose/a.veldos")));
    QVERIFY(!convert->isEnabled());
    view.batchFinished();
    QVERIFY(convert->isEnabled());

    // A container's in its level's colour map, from the document's container.
    doc.setContainerPath(f.write("res.gob", test::BuildGob({{"misc\\16fall.cmp", test::TintedCmp(16)}})));
    view.opengob(f.write("level.gob", test::BuildGob({{"mat\\16floor.mat", test::IndexedMat(6)}})));
    list->setCurrentRow(0);
    view.ListBox1Click();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[1].name, QString("16floor.mat in level.gob"));
    QCOMPARE(shown[1].palette[6], (RGBTriple{6, 16, 249}));
}

// A click in the browser of the main window reaches the screen through the
// document: one texture change, its name, and the colour map of its level.
void DocumentTest::theBrowserShowsATextureThroughTheDocument() {
    Fixture f(true);
    QCOMPARE(f.doc().containerPath(), f.path("res.gob"));
    QCOMPARE(f.doc().containerColourMaps().size(), std::size_t(1));
    f.dialogs.files << f.write("lvl.gob", test::BuildGob({{"mat\\01wall.mat", test::IndexedMat(5)}}));
    f.window->findChild<QAction*>("OpenGOBGOO1")->trigger();
    auto* view = f.window->findChild<app::Tgobview*>("gobview");
    QVERIFY(view && view->isVisible());
    QSignalSpy changed(&f.doc(), &app::TextureDocument::textureChanged);
    QSignalSpy named(&f.doc(), &app::TextureDocument::fileNameChanged);
    QListWidget* list = test::child<QListWidget>(view, "ListBox1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QVERIFY(test::Idle());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(named.count(), 1);
    QCOMPARE(f.doc().fileName(), QString("01wall.mat in lvl.gob"));
    QVERIFY(!f.doc().unsavedEdit());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - 01wall.mat in lvl.gob"));
    QCOMPARE(f.doc().colourMap().GetRGB()[5], (RGBTriple{5, 1, 250}));
    QCOMPARE(f.shownColour(), RGBToColor(5, 1, 250));
}

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
