// What a modder meets in everyday use of the desktop program: the first
// start, batches without a level colour map, failed opens, what the screen
// says about the texture, the file dialogs and the recent files. Driven
// through actions, clicks and keys, with dialogs answered by the test.
#include "AppFixture.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/SecondaryWindows.h"
#include "app/Settings.h"
#include "app/Batch.h"
#include "app/adpMRU.h"
#include "app/gobform.h"
#include "colormap/ColorMap.h"
#include "formats/BMP_IO.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

using namespace veldo;

namespace {

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    void start() { window = std::make_unique<app::MainWindow>(settings, dialogs); }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    QString status(int i) { return window->StatusPanel[i]->text(); }
    void waitForBatch() { QTRY_VERIFY_WITH_TIMEOUT(!window->BatchForm_->busy(), 20000); }
    QStringList log() { return window->BatchForm_->Memo1->toPlainText().split('\n'); }
};

std::vector<std::uint8_t> Mat(TFormat format, int cells, int w, int h, int levels,
                              std::vector<std::uint8_t> pixels = {}, int transparent = 0) {
    test::MatBuilder b(format);
    const int bpp = b.header.bits / 8;
    for (int c = 0; c < cells; ++c)
        b.cell({w, h, transparent, levels,
                pixels.empty() ? test::Pattern(test::LevelBytes(w, h, levels, bpp), unsigned(c)) : pixels});
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        b.trailer = test::PaletteBytes(test::RampPalette());
    return b.Build();
}

} // namespace

class EverydayTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsOnlyTheWindow_data();
    void firstStartShowsOnlyTheWindow();
    void matsToScriptsWithoutTheLevelsColourMap_data();
    void matsToScriptsWithoutTheLevelsColourMap();
};

void EverydayTest::firstStartShowsOnlyTheWindow_data() {
    QTest::addColumn<QString>("container"); // "" none, "missing", or a file written
    QTest::addColumn<QString>("status");    // what status panel 1 says, in part ("" empty)
    QTest::newRow("nothing configured") << "" << "";
    QTest::newRow("configured, missing") << "missing" << "gone/res.gob";
}

void EverydayTest::firstStartShowsOnlyTheWindow() {
    QFETCH(QString, container);
    QFETCH(QString, status);
    Fixture f;
    if (container == "missing") f.settings.setContainerPath(f.path("gone/res.gob"));
    f.start();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    if (status.isEmpty()) {
        QCOMPARE(f.status(1), QString());
    } else {
        QVERIFY2(f.status(1).contains(status) && f.status(1).contains("Options"), qPrintable(f.status(1)));
    }
    QCOMPARE(f.window->ComboBox1->count(), 0);
}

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
    if (container)
        f.settings.setContainerPath(f.write("cfg/level.gob", test::BuildGob({{"misc\\16fall.cmp", test::TintedCmp(16)}})));
    f.start();
    QVERIFY(f.dialogs.messages.isEmpty());
    const QString floor = f.write("m/floor.mat", Mat(TFormat::RGB565, 1, 8, 8, 1));
    const QString wall = f.write("m/wall.mat", Mat(TFormat::INDEX, 1, 8, 8, 1, std::vector<std::uint8_t>(64, 4)));
    if (folder) {
        f.dialogs.files << f.path("m");
        f.action("Browsematsinfolder1")->trigger();
        QTest::mouseClick(f.window->gobview->ConvertToBmp, Qt::LeftButton);
    } else {
        f.dialogs.fileLists << QStringList{floor, wall};
        f.action("BatchConvertMATBMP1")->trigger();
    }
    f.waitForBatch();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join("; ")));
    QStringList expected{"Saved MTS and bmp(s): floor.mat cmp: none needed",
                         "Saved MTS and bmp(s): wall.mat cmp: built-in (dflt.cmp not found)", "-Done-"};
    if (!folder) expected.prepend("2 File(s) selected to convert");
    QCOMPARE(f.log(), expected);
    QVERIFY(QFileInfo::exists(f.path("m/floor.veldos")));
    const RGBTriple c = DefaultCMPPal()[4];
    QCOMPARE(ReadBMP(f.dir.file("m/wall_Cell0.bmp")).Pixel(0, 0), RGBToColor(c.r, c.g, c.b));
}

QTEST_MAIN(EverydayTest)
#include "everyday_test.moc"
