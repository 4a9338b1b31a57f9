// What a modder meets in everyday use of the desktop program: the first
// start, batches without a level colour map, failed opens, what the screen
// says about the texture, the file dialogs and the recent files. Driven
// through actions, clicks and keys, with dialogs answered by the test.
#include "AppFixture.h"
#include "app/ImageArea.h"
#include "app/MainWindow.h"
#include "app/SecondaryWindows.h"
#include "app/Settings.h"
#include "app/adpMRU.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <QAction>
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

QTEST_MAIN(EverydayTest)
#include "everyday_test.moc"
