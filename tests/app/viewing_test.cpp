// Looking at textures in the desktop program: zoom keys and the Ctrl wheel,
// fitting large textures, drops on the window, Page Up and Page Down through
// a folder, playing cells, the light-level strip, the window's remembered
// geometry and text that shows whole in a large font. Driven through keys,
// wheel and drop events and actions, on a shown window.
#include "AppFixture.h"
#include "app/ContainerBrowser.h"
#include "app/ImageArea.h"
#include "app/LightLevels.h"
#include "app/MainWindow.h"
#include "app/TextureDocument.h"
#include "app/ZoomState.h"
#include "colormap/ColorMap.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "support/BmpBuilder.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

using namespace veldo;

Q_DECLARE_METATYPE(veldo::app::ZoomState)

namespace {

struct Fixture : test::AppFixture {
    std::unique_ptr<app::MainWindow> window;
    Fixture() { start(); }
    void start(QSize size = QSize(1280, 800)) {
        window = std::make_unique<app::MainWindow>(settings, dialogs);
        if (size.isValid()) window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    QString status(int i) { return test::child<QLabel>(window, "StatusPanel" + QString::number(i))->text(); }
    QSize zoomed() { return test::child<QWidget>(window, "Panel2")->size(); }
    QWidget* view() { return test::child<QScrollArea>(window, "ScrollBox1")->viewport(); }
    bool open(const QString& path) {
        window->OpenImage(path);
        return test::Idle();
    }
};

std::vector<std::uint8_t> Mat(TFormat format, int cells, int w, int h, int levels = 1,
                              std::vector<std::uint8_t> pixels = {}) {
    test::MatBuilder b(format);
    const int bpp = b.header.bits / 8;
    for (int c = 0; c < cells; ++c)
        b.cell({w, h, format == TFormat::INDEXT ? 1 : 0, levels,
                pixels.empty() ? test::Pattern(test::LevelBytes(w, h, levels, bpp), unsigned(c)) : pixels});
    return b.Build();
}

// An 8-bit texture whose pixels all hold one index: its colour at any light
// level is that of one palette entry.
std::vector<std::uint8_t> OneIndexMat(TFormat format, std::uint8_t index, int cells = 1) {
    return Mat(format, cells, 8, 8, 1, std::vector<std::uint8_t>(64, index));
}

void Drop(QWidget* target, const QStringList& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's event handler: QApplication passes a drop on
    // only while a drag from the platform is under way.
    static_cast<QObject*>(target)->event(&drop);
    delete mime;
}

void CtrlWheel(QWidget* target, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    const QPointF at(target->width() / 2, target->height() / 2);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class ViewingTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { test::CheckDialogs(); }
    void zoomStateShownSize_data();
    void zoomStateShownSize();
    void zoomStateSteps_data();
    void zoomStateSteps();
    void zoomKeys_data();
    void zoomKeys();
    void ctrlWheel_data();
    void ctrlWheel();
    void wholeMultiplesAreCrisp();
    void checkerboardStaysInScreenSpace_data();
    void checkerboardStaysInScreenSpace();
    void smallTexturesFitInsideTheView_data();
    void smallTexturesFitInsideTheView();
    void largeTexturesFitTheWindow_data();
    void largeTexturesFitTheWindow();
    void drops_data();
    void drops();
    void aTextureAndItsColourMapDroppedTogether();
    void failedDropsChangeNothing_data();
    void failedDropsChangeNothing();
    void onlyFilesVeldoOpensCanBeDragged_data();
    void onlyFilesVeldoOpensCanBeDragged();
    void pageDownAndUpStepThroughTheFolder();
    void playingCells();
    void lightLevelStrip_data();
    void lightLevelStrip();
    void aSecondWindowGetsTheFirstsGeometry();
    void textShowsWholeInALargeFont();
};

// The zoom as a value, without widgets: the size a picture is shown at in a
// view, fitted or at a factor, and the status bar's percentage.
void ViewingTest::zoomStateShownSize_data() {
    QTest::addColumn<app::ZoomState>("zoom");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QString>("percent");
    using Z = app::ZoomState;
    // 700 / 64 = 10.9, 650 / 64 = 10.2: ten times, within the view.
    QTest::newRow("small fitted by whole multiples")
        << Z::Fitted() << QSize(64, 64) << QSize(700, 650) << QSize(640, 640) << "1000%";
    QTest::newRow("small just under a multiple")
        << Z::Fitted() << QSize(64, 64) << QSize(639, 900) << QSize(576, 576) << "900%";
    // 400 / 1024 = 0.390625.
    QTest::newRow("large fitted below 1:1")
        << Z::Fitted() << QSize(1024, 1024) << QSize(500, 400) << QSize(400, 400) << "39%";
    // 500 / 2048 = 0.244140625; 64 x that = 15.6, truncated inside the view.
    QTest::newRow("wide fitted") << Z::Fitted() << QSize(2048, 64) << QSize(500, 400) << QSize(500, 15)
                                 << "24%";
    QTest::newRow("a little larger than the view")
        << Z::Fitted() << QSize(64, 64) << QSize(60, 80) << QSize(60, 60) << "94%";
    QTest::newRow("factor ignores the view")
        << Z::At(2) << QSize(64, 32) << QSize(10, 10) << QSize(128, 64) << "200%";
    QTest::newRow("two thirds rounds")
        << Z::At(2.0 / 3) << QSize(64, 64) << QSize(500, 500) << QSize(43, 43) << "67%";
    QTest::newRow("smallest step") << Z::At(1.0 / 16) << QSize(64, 64) << QSize(500, 500) << QSize(4, 4)
                                   << "6.3%";
    QTest::newRow("never below one pixel")
        << Z::At(1.0 / 16) << QSize(8, 2) << QSize(500, 500) << QSize(1, 1) << "6.3%";
}

void ViewingTest::zoomStateShownSize() {
    QFETCH(app::ZoomState, zoom);
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    QFETCH(QSize, shown);
    QFETCH(QString, percent);
    QCOMPARE(zoom.shownSize(picture, view), shown);
    QCOMPARE(app::ZoomState::PercentText(zoom.factor(picture, view)), percent);
}

// Steps up and down the ladder and 10-pixel steps, from the size shown.
void ViewingTest::zoomStateSteps_data() {
    QTest::addColumn<app::ZoomState>("from");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<app::ZoomState>("to");
    using Z = app::ZoomState;
    const QSize p64(64, 64);
    QTest::newRow("1:1 one up") << Z::At(1) << p64 << 1 << 0 << Z::At(2);
    QTest::newRow("1:1 three up") << Z::At(1) << p64 << 3 << 0 << Z::At(4);
    QTest::newRow("1:1 one down") << Z::At(1) << p64 << -1 << 0 << Z::At(2.0 / 3);
    QTest::newRow("1:1 four down") << Z::At(1) << p64 << -4 << 0 << Z::At(1.0 / 4);
    // Fitted at ten times in a 700 x 650 view.
    QTest::newRow("fitted one up") << Z::Fitted() << p64 << 1 << 0 << Z::At(12);
    QTest::newRow("fitted one down") << Z::Fitted() << p64 << -1 << 0 << Z::At(8);
    QTest::newRow("no step below the smallest") << Z::At(1.0 / 16) << p64 << -1 << 0 << Z::At(1.0 / 16);
    // 2048 x 20 = 40960 pixels: beyond the largest side.
    QTest::newRow("no step beyond the largest side") << Z::At(16) << QSize(2048, 64) << 1 << 0 << Z::At(16);
    // A 3-pixel picture: 2/3 gives 2 pixels, a size of its own.
    QTest::newRow("tiny picture") << Z::At(1) << QSize(3, 3) << -1 << 0 << Z::At(2.0 / 3);
    QTest::newRow("ten pixels in") << Z::At(1) << p64 << 0 << 10 << Z::At(74.0 / 64);
    QTest::newRow("ten pixels out stops at 1:1") << Z::At(1) << p64 << 0 << -10 << Z::At(1);
    QTest::newRow("ten pixels out from 2:1") << Z::At(2) << p64 << 0 << -10 << Z::At(118.0 / 64);
    QTest::newRow("ten pixels out of a fitted large picture")
        << Z::Fitted() << QSize(1024, 1024) << 0 << -10 << Z::At(650.0 / 1024);
}

void ViewingTest::zoomStateSteps() {
    QFETCH(app::ZoomState, from);
    QFETCH(QSize, picture);
    QFETCH(int, steps);
    QFETCH(int, pixels);
    QFETCH(app::ZoomState, to);
    const QSize view(700, 650);
    const app::ZoomState z = steps ? from.stepped(steps, picture, view) : from.grown(pixels, picture, view);
    QCOMPARE(z.mode(), to.mode());
    QCOMPARE(z.factor(picture, view), to.factor(picture, view));
}

// From a 64 x 64 texture at 1:1. "=", "-" and "0" keep their 10-pixel steps
// (Out stops at 1:1); "+", the keypad and Ctrl with + or - step through the
// zoom factors, below 1:1 too.
void ViewingTest::zoomKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("zoom");
    QTest::newRow("= in by 10 pixels") << int(Qt::Key_Equal) << 0 << 1 << QSize(74, 74) << "116%";
    QTest::newRow("- stops at 1:1") << int(Qt::Key_Minus) << 0 << 1 << QSize(64, 64) << "100%";
    QTest::newRow("0 home") << int(Qt::Key_0) << 0 << 1 << QSize(64, 64) << "100%";
    QTest::newRow("+") << int(Qt::Key_Plus) << 0 << 1 << QSize(128, 128) << "200%";
    QTest::newRow("+ + +") << int(Qt::Key_Plus) << 0 << 3 << QSize(256, 256) << "400%";
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 1 << QSize(128, 128)
                              << "200%";
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 1 << QSize(43, 43) << "67%";
    QTest::newRow("keypad - x4") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 4 << QSize(16, 16)
                                 << "25%";
    QTest::newRow("keypad - to the smallest")
        << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 20 << QSize(4, 4) << "6.3%";
    QTest::newRow("ctrl -") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << 2 << QSize(32, 32) << "50%";
    QTest::newRow("ctrl +") << int(Qt::Key_Plus) << int(Qt::ControlModifier) << 1 << QSize(128, 128)
                            << "200%";
}

void ViewingTest::zoomKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QFETCH(QSize, size);
    QFETCH(QString, zoom);
    Fixture f;
    QVERIFY(f.open(f.write("a.mat", Mat(TFormat::RGB888, 1, 64, 64))));
    f.window->zoomToActualSize(); // a small texture opens fitted
    QCOMPARE(f.zoomed(), QSize(64, 64));
    QCOMPARE(f.status(2), QString("100%"));
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(f.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.zoomed(), size);
    QCOMPARE(f.status(2), zoom);
    QVERIFY(f.dialogs.unexpected.isEmpty() && f.dialogs.messages.isEmpty());
}

void ViewingTest::ctrlWheel_data() {
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QSize>("size");
    QTest::newRow("one notch up") << QList<int>{120} << int(Qt::ControlModifier) << QSize(128, 128);
    QTest::newRow("one notch down") << QList<int>{-120} << int(Qt::ControlModifier) << QSize(43, 43);
    QTest::newRow("two notches at once") << QList<int>{240} << int(Qt::ControlModifier) << QSize(192, 192);
    // A touchpad's small steps add up to a notch.
    QTest::newRow("half notches") << QList<int>{60} << int(Qt::ControlModifier) << QSize(64, 64);
    QTest::newRow("two half notches") << QList<int>{60, 60} << int(Qt::ControlModifier) << QSize(128, 128);
    QTest::newRow("without Ctrl it scrolls") << QList<int>{120, 120} << int(Qt::NoModifier) << QSize(64, 64);
}

void ViewingTest::ctrlWheel() {
    QFETCH(QList<int>, angles);
    QFETCH(int, modifiers);
    QFETCH(QSize, size);
    Fixture f;
    QVERIFY(f.open(f.write("a.mat", Mat(TFormat::RGB888, 1, 64, 64))));
    f.window->zoomToActualSize(); // a small texture opens fitted
    // The view gets what the picture leaves (Qt passes a wheel event on to
    // the parents only when it comes from the platform).
    for (int angle : angles)
        CtrlWheel(f.view(), angle, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.zoomed(), size);
}

// At a whole multiple each texel is a square of one colour, and the picture
// sits in the middle of the view.
void ViewingTest::wholeMultiplesAreCrisp() {
    Fixture f;
    std::vector<std::uint8_t> pixels(8 * 8 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t((i * 97) % 251);
    QVERIFY(f.open(f.write("a.mat", Mat(TFormat::RGB888, 1, 8, 8, 1, pixels))));
    f.window->zoomToActualSize(); // a small texture opens fitted
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(f.window.get(), Qt::Key_Plus);
    QCOMPARE(f.zoomed(), QSize(24, 24));
    QCOMPARE(f.status(2), QString("300%"));
    const QImage drawn = test::child<app::ImageArea>(f.window, "Image1")->grab().toImage();
    const QImage picture = test::child<app::ImageArea>(f.window, "Image1")->drawnImage();
    const qreal dpr = drawn.devicePixelRatio();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    const QPoint at(int((3 * x + dx) * dpr), int((3 * y + dy) * dpr));
                    QCOMPARE(QColor(drawn.pixel(at)).rgb(), QColor(picture.pixel(x, y)).rgb());
                }
    const QRect shown(test::child<QWidget>(f.window, "Panel2")->mapTo(f.view(), QPoint()),
                      test::child<QWidget>(f.window, "Panel2")->size());
    QVERIFY(qAbs(shown.center().x() - f.view()->rect().center().x()) <= 1);
    QVERIFY(qAbs(shown.center().y() - f.view()->rect().center().y()) <= 1);
}

// Behind clear texels the view shows 8 x 8 squares of screen pixels, silver
// in the corner, whatever the zoom: no moiré of texel-sized squares at 25%,
// no squares of 32 pixels at 3200%.
void ViewingTest::checkerboardStaysInScreenSpace_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("steps"); // zoom steps from 1:1
    QTest::addColumn<int>("side");  // of the picture shown
    const int rgba = int(TFormat::RGBA8888), indexed = int(TFormat::INDEXT);
    QTest::newRow("32-bit at 25%") << rgba << -4 << 16;
    QTest::newRow("32-bit at 100%") << rgba << 0 << 64;
    QTest::newRow("32-bit at 3200%") << rgba << 12 << 2048;
    QTest::newRow("8-bit transparent at 25%") << indexed << -4 << 16;
    QTest::newRow("8-bit transparent at 3200%") << indexed << 12 << 2048;
}

void ViewingTest::checkerboardStaysInScreenSpace() {
    QFETCH(int, format);
    QFETCH(int, steps);
    QFETCH(int, side);
    Fixture f;
    // Every texel clear: all zero bytes (alpha 0, or the key index 0).
    const int bytes = format == int(TFormat::RGBA8888) ? 4 : 1;
    QVERIFY(f.open(f.write("clear.mat",
                           Mat(TFormat(format), 1, 64, 64, 1, std::vector<std::uint8_t>(64 * 64 * bytes)))));
    f.window->zoomToActualSize();
    f.window->stepZoom(steps);
    QCOMPARE(f.zoomed(), QSize(side, side));
    auto* image = test::child<app::ImageArea>(f.window, "Image1");
    const QImage drawn = image->grab(QRect(0, 0, 16, 16)).toImage();
    const qreal dpr = drawn.devicePixelRatio();
    const QRgb silver = qRgb(192, 192, 192), gray = qRgb(128, 128, 128);
    const struct {
        QPoint at;
        QRgb colour;
    } expected[] = {{{0, 0}, silver}, {{7, 7}, silver}, {{8, 0}, gray},    {{15, 7}, gray},
                    {{0, 8}, gray},   {{8, 8}, silver}, {{15, 15}, silver}};
    for (const auto& e : expected)
        QCOMPARE(QColor(drawn.pixel(e.at * dpr)).rgb(), e.colour);
}

// A small texture fitted by whole multiples stays inside the view, in a
// window of any size and after the window is made smaller.
void ViewingTest::smallTexturesFitInsideTheView_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("smaller");
    QTest::newRow("1280 x 800") << QSize(1280, 800) << QSize(900, 600);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(960, 540);
    QTest::newRow("960 x 540") << QSize(960, 540) << QSize(700, 400);
}

void ViewingTest::smallTexturesFitInsideTheView() {
    QFETCH(QSize, window);
    QFETCH(QSize, smaller);
    Fixture f;
    f.window->resize(window);
    QVERIFY(f.open(f.write("small.mat", Mat(TFormat::RGB888, 1, 64, 64))));
    const auto inside = [&] {
        const QSize view = f.view()->size(), z = f.zoomed();
        const QPoint at = test::child<QWidget>(f.window, "Panel2")->mapTo(f.view(), QPoint());
        const int factor = z.width() / 64;
        // The largest whole multiple that fits, and nothing outside the view.
        return z.width() % 64 == 0 && z.height() == z.width() && z.width() <= view.width() &&
               z.height() <= view.height() && 64 * (factor + 1) > qMin(view.width(), view.height()) &&
               at.x() >= 0 && at.y() >= 0 && at.x() + z.width() <= view.width() &&
               at.y() + z.height() <= view.height();
    };
    QTRY_VERIFY(inside());
    f.window->resize(smaller);
    QTRY_VERIFY(inside());
}

void ViewingTest::largeTexturesFitTheWindow_data() {
    QTest::addColumn<QSize>("texture");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1024 x 1024") << QSize(1024, 1024) << true;
    QTest::newRow("2048 x 64") << QSize(2048, 64) << true;
    QTest::newRow("64 x 1024") << QSize(64, 1024) << true;
    // Small textures open fitted too, by whole multiples.
    QTest::newRow("256 x 256 at 100%") << QSize(256, 256) << false;
}

void ViewingTest::largeTexturesFitTheWindow() {
    QFETCH(QSize, texture);
    QFETCH(bool, fits);
    Fixture f;
    if (!fits) f.window->zoomToActualSize(); // kept for the files opened next
    QVERIFY(f.open(f.write("big.mat", Mat(TFormat::RGB565, 1, texture.width(), texture.height()))));
    QCOMPARE(f.window->fitToWindow(), fits);
    const auto whole = [&] {
        const QSize view = f.view()->size();
        const QSize z = f.zoomed();
        return z.width() <= view.width() && z.height() <= view.height() &&
               (z.width() >= view.width() - 1 || z.height() >= view.height() - 1) &&
               !test::child<QScrollArea>(f.window, "ScrollBox1")->horizontalScrollBar()->isVisible() &&
               !test::child<QScrollArea>(f.window, "ScrollBox1")->verticalScrollBar()->isVisible();
    };
    if (!fits) {
        QCOMPARE(f.zoomed(), texture);
        // Fit to Window grows a small texture by a whole multiple.
        f.action("FitToWindow1")->trigger();
        QCOMPARE(f.zoomed().width() % texture.width(), 0);
        QCOMPARE(f.zoomed().width() / texture.width(), f.zoomed().height() / texture.height());
        QVERIFY(f.zoomed().width() > texture.width());
        return;
    }
    QVERIFY(whole());
    // The factor of the side that fills the view (the other is truncated).
    const int percent = qRound(100.0 * qMax(double(f.zoomed().width()) / texture.width(),
                                            double(f.zoomed().height()) / texture.height()));
    QCOMPARE(f.status(2), QString::number(percent) + "%");
    // It follows the window while it fits.
    f.window->resize(1600, 1000);
    QTRY_VERIFY(whole());
    // 1:1 shows part of it, with scroll bars; Fit to Window the whole again.
    QTest::keyClick(f.window.get(), Qt::Key_0);
    QCOMPARE(f.zoomed(), texture);
    QVERIFY(!f.window->fitToWindow());
    QTest::keyClick(f.window.get(), Qt::Key_F);
    QTRY_VERIFY(whole());
}

// Each kind of file dropped on the window goes where its menu command goes.
void ViewingTest::drops_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("colourMapBox");
    QTest::addColumn<int>("browserItems");
    QTest::newRow("MAT") << "wall.mat"
                         << "Veldo - wall.mat"
                         << "None" << -1;
    QTest::newRow("BMP") << "pic.bmp"
                         << "Veldo - pic.bmp"
                         << "None" << -1;
    QTest::newRow("PNG") << "pic.png"
                         << "Veldo - pic.png"
                         << "None" << -1;
    QTest::newRow("script") << "tex.veldos"
                            << "Veldo - tex.veldos"
                            << "None" << -1;
    QTest::newRow("CMP") << "level.cmp"
                         << "Veldo Ver. 1.4.1"
                         << "level.cmp" << -1;
    QTest::newRow("GOB") << "level.gob"
                         << "Veldo Ver. 1.4.1"
                         << "None" << 2;
    QTest::newRow("GOO") << "level.goo"
                         << "Veldo Ver. 1.4.1"
                         << "None" << 2;
    QTest::newRow("BAF") << "level.baf"
                         << "Veldo Ver. 1.4.1"
                         << "None" << 1;
}

void ViewingTest::drops() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, colourMapBox);
    QFETCH(int, browserItems);
    Fixture f;
    const std::string file = name.toStdString();
    const QString ext = QFileInfo(name).suffix();
    QString path = f.path(file);
    if (ext == "mat") f.write(file, Mat(TFormat::RGB565, 1, 16, 16));
    if (ext == "bmp") {
        test::BmpSpec bmp;
        bmp.pixels.assign(16, 0x40);
        f.write(file, test::BuildBmp(bmp));
    }
    if (ext == "png") WritePNG(Raster(4, 4, PixelFormat::pf24bit), path.toStdString());
    if (ext == "veldos") {
        TMAT mat(TFormat::BMP);
        TBMPARRAY array =
            mat.LoadFromFile(f.write("tex.mat", Mat(TFormat::RGB565, 2, 8, 8)).toStdString(), 0);
        SaveMTS(array, f.dir.file("tex.mat"));
    }
    if (ext == "cmp") f.write(file, test::TintedCmp(9));
    if (ext == "gob" || ext == "goo") {
        // A GOB's textures take their level's colour map from the container set in Options.
        f.settings.setContainerPath(
            f.write("res2.gob", test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1)}})));
        f.start();
    }
    if (ext == "gob" || ext == "goo")
        f.write(file,
                test::BuildGob({{"mat\\a.mat", test::IndexedMat(1)}, {"mat\\b.mat", test::IndexedMat(2)}}));
    if (ext == "baf") f.write(file, test::BuildBaf({{"a.mat", test::IndexedMat(1)}}, test::RampPalette()));

    Drop(f.window.get(), {path});
    QVERIFY(test::Idle());
    QVERIFY2(f.dialogs.messages.isEmpty() && f.dialogs.unexpected.isEmpty(),
             qPrintable((f.dialogs.messages + f.dialogs.unexpected).join("; ")));
    QCOMPARE(f.window->windowTitle(), caption);
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), colourMapBox);
    if (ext == "cmp") QCOMPARE(f.window->document().colourMap().GetRGB()[3], (RGBTriple{3, 9, 252}));
    QCOMPARE(test::child<app::Tgobview>(f.window, "gobview")->isVisible(), browserItems >= 0);
    if (browserItems >= 0) {
        QCOMPARE(
            test::child<QListWidget>(test::child<app::Tgobview>(f.window, "gobview"), "ListBox1")->count(),
            browserItems);
        QCOMPARE(test::child<app::Tgobview>(f.window, "gobview")->source(), path);
    }
}

// The colour map waits for the texture dropped before it, whose opening
// resets the colour map: the texture ends in the colour map dropped.
void ViewingTest::aTextureAndItsColourMapDroppedTogether() {
    Fixture f;
    const QString mat = f.write("wall.mat", OneIndexMat(TFormat::INDEX, 40));
    const QString cmp = f.write("level.cmp", test::TintedCmp(9));
    Drop(f.window.get(), {mat, cmp});
    QVERIFY(test::Idle());
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.window->windowTitle(), QString("Veldo - wall.mat"));
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), QString("level.cmp"));
    QCOMPARE(test::ShownColour(*f.window), RGBToColor(40, 9, 215));
}

void ViewingTest::failedDropsChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("MAT") << "bad.mat" << QByteArray("MAT junk");
    QTest::newRow("CMP") << "bad.cmp" << QByteArray(17216, 'x');
    QTest::newRow("short CMP") << "short.cmp" << QByteArray("CMP ");
    QTest::newRow("GOB") << "bad.gob" << QByteArray("not a container at all");
    QTest::newRow("BAF") << "bad.baf" << QByteArray("BAF");
    QTest::newRow("other kind") << "notes.txt" << QByteArray("hello");
}

void ViewingTest::failedDropsChangeNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Fixture f;
    QVERIFY(f.open(f.write("good.mat", OneIndexMat(TFormat::INDEX, 40))));
    const Raster before = test::child<app::ImageArea>(f.window, "Image1")->picture();
    const TCMPPal cmp = f.window->document().colourMap().GetRGB();
    const QString path = f.write(name.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    Drop(f.window.get(), {path});
    QVERIFY(test::Idle());
    QCOMPARE(f.dialogs.takeMessages().size(), 1);
    QCOMPARE(f.window->windowTitle(), QString("Veldo - good.mat"));
    QCOMPARE(test::child<app::ImageArea>(f.window, "Image1")->picture().ByteCount(), before.ByteCount());
    QVERIFY(std::equal(before.Bits(), before.Bits() + before.ByteCount(),
                       test::child<app::ImageArea>(f.window, "Image1")->picture().Bits()));
    QVERIFY(f.window->document().colourMap().GetRGB() == cmp);
    QCOMPARE(test::child<QComboBox>(f.window, "ComboBox1")->currentText(), QString("None"));
    QVERIFY(!test::child<app::Tgobview>(f.window, "gobview")->isVisible());
}

void ViewingTest::onlyFilesVeldoOpensCanBeDragged_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a MAT") << QStringList{"a.mat"} << true;
    QTest::newRow("upper case") << QStringList{"A.MAT"} << true;
    QTest::newRow("every kind") << QStringList{"a.mat", "b.bmp", "c.png", "d.veldos",
                                               "e.cmp", "f.gob", "g.goo", "h.baf"}
                                << true;
    QTest::newRow("a text file") << QStringList{"a.txt"} << false;
    QTest::newRow("one of them not") << QStringList{"a.mat", "a.txt"} << false;
    QTest::newRow("a folder") << QStringList{"folder.mat"} << false;
    QTest::newRow("missing") << QStringList{"gone.mat"} << false;
}

void ViewingTest::onlyFilesVeldoOpensCanBeDragged() {
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);
    Fixture f;
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& name : names) {
        if (name == "folder.mat")
            QDir().mkpath(f.path("folder.mat"));
        else if (name != "gone.mat")
            f.write(name.toStdString(), {1, 2, 3});
        urls << QUrl::fromLocalFile(f.path(name.toStdString()));
    }
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    static_cast<QObject*>(f.window.get())->event(&enter);
    QCOMPARE(enter.isAccepted(), accepted);
}

// Page Down and Page Up step through the files Veldo opens in the folder of
// the file last opened, in name order (numbers by value, case aside), and
// stop at either end; a file that cannot be read is stepped over next time.
void ViewingTest::pageDownAndUpStepThroughTheFolder() {
    Fixture f;
    for (const char* name : {"a1.mat", "a2.mat", "a10.mat", "B.mat"})
        f.write(name, Mat(TFormat::RGB565, 1, 8, 8));
    f.write("a3.mat", {'M', 'A', 'T', ' '});
    f.write("notes.txt", {1});
    f.write("pal.cmp", test::TintedCmp(1));
    QVERIFY(f.open(f.path("a2.mat")));
    struct Step {
        Qt::Key key;
        const char* caption;
        int messages;
        const char* status;
    };
    // Stepping never stops on a box: the broken file is named in the caption
    // and the status bar, and the next key steps on from it.
    const Step steps[] = {
        {Qt::Key_PageDown, "Veldo - a3.mat (cannot be shown)", 0, "Cannot open a3.mat: "},
        {Qt::Key_PageDown, "Veldo - a10.mat", 0, nullptr},
        {Qt::Key_PageDown, "Veldo - B.mat", 0, nullptr},
        {Qt::Key_PageDown, "Veldo - B.mat", 0, "B.mat is the last file in its folder"},
        {Qt::Key_PageUp, "Veldo - a10.mat", 0, nullptr},
        {Qt::Key_PageUp, "Veldo - a3.mat (cannot be shown)", 0, "Cannot open a3.mat: "},
        {Qt::Key_PageUp, "Veldo - a2.mat", 0, nullptr},
        {Qt::Key_PageUp, "Veldo - a1.mat", 0, nullptr},
        {Qt::Key_PageUp, "Veldo - a1.mat", 0, "a1.mat is the first file in its folder"},
    };
    int i = 0;
    for (const Step& s : steps) {
        QTest::keyClick(f.window.get(), s.key);
        QVERIFY(test::Idle());
        QVERIFY2(
            f.window->windowTitle() == s.caption,
            qPrintable(QString("step %1: have %2, want %3").arg(i).arg(f.window->windowTitle(), s.caption)));
        QCOMPARE(f.dialogs.messages.size(), s.messages);
        if (s.status) QVERIFY2(f.status(1).startsWith(s.status), qPrintable(f.status(1)));
        ++i;
    }
}

// The cells play one after another at the chosen rate, at the light level
// chosen, and stop when asked or when a texture of one cell is shown.
void ViewingTest::playingCells() {
    Fixture f;
    QVERIFY(!f.action("PlayCells1")->isEnabled());
    QVERIFY(f.open(f.write("anim.mat", Mat(TFormat::INDEX, 3, 8, 8))));
    QVERIFY(f.action("PlayCells1")->isEnabled());
    test::child<QLineEdit>(f.window, "Edit_LightLevel")->setText("20");
    QMetaObject::invokeMethod(test::child<QLineEdit>(f.window, "Edit_LightLevel"), "editingFinished");
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("20"));
    test::child<QSpinBox>(f.window, "CellRate")->setValue(50);
    QList<int> seen{test::child<QSlider>(f.window, "Cell_TrackBar")->value()};
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (test::child<QSlider>(f.window, "Cell_TrackBar")->value() != seen.last())
            seen << test::child<QSlider>(f.window, "Cell_TrackBar")->value();
    });
    watch.start(1);
    QTest::keyClick(f.window.get(), Qt::Key_P);
    QVERIFY(f.action("PlayCells1")->isChecked());
    QTRY_VERIFY(seen.size() >= 5);
    QCOMPARE(seen.mid(0, 5), (QList<int>{0, 1, 2, 0, 1}));
    QCOMPARE(test::child<QLineEdit>(f.window, "Edit_LightLevel")->text(), QString("20"));
    // Each frame is the cell the slider shows.
    const int cell = test::child<QSlider>(f.window, "Cell_TrackBar")->value();
    f.action("PlayCells1")->trigger();
    QVERIFY(!f.action("PlayCells1")->isChecked());
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->value(), cell);
    const Raster expected = f.window->document().texture().GetBMP(cell, 0);
    QVERIFY(
        std::equal(expected.Bits(), expected.Bits() + expected.ByteCount(), f.window->shownBitmap().Bits()));
    QTest::qWait(100);
    QCOMPARE(test::child<QSlider>(f.window, "Cell_TrackBar")->value(), cell);

    f.action("PlayCells1")->trigger();
    QVERIFY(f.open(f.write("one.mat", Mat(TFormat::INDEX, 1, 8, 8))));
    QVERIFY(!f.action("PlayCells1")->isChecked());
    QVERIFY(!f.action("PlayCells1")->isEnabled());
}

namespace {

// A colour map whose entry i is (i, 9, 255 - i) and whose light level L
// shows entry (i + L) % 256 for entry i.
std::vector<std::uint8_t> ShiftingCmp() {
    std::vector<std::uint8_t> cmp = test::TintedCmp(9);
    for (int level = 0; level < 64; ++level)
        for (int i = 0; i < 256; ++i)
            cmp[std::size_t(64 + 768 + 256 * level + i)] = std::uint8_t((i + level) % 256);
    return cmp;
}

} // namespace

// The colour of index 40 at light levels 0, 31 and 63. The built-in colour
// map's entry 40 is grey 187; its level 0 shows entry 63, black, for every
// entry from 32 on, and level 63 is the entry itself. (Its other levels are
// the nearest darker entries, left to the colour map's own tests.)
void ViewingTest::lightLevelStrip_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("loadCmp");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<QList<int>>("shown"); // level, red, green, blue; ...
    const QList<int> builtIn{0, 0, 0, 0, 63, 187, 187, 187};
    QTest::newRow("8-bit, built-in colour map") << int(TFormat::INDEX) << false << true << builtIn;
    QTest::newRow("8-bit, a CMP file")
        << int(TFormat::INDEX) << true << true << QList<int>{0, 40, 9, 215, 31, 71, 9, 184, 63, 103, 9, 152};
    QTest::newRow("8-bit transparent") << int(TFormat::INDEXT) << false << true << builtIn;
    QTest::newRow("16-bit") << int(TFormat::RGB565) << false << false << QList<int>{};
}

void ViewingTest::lightLevelStrip() {
    QFETCH(int, format);
    QFETCH(bool, loadCmp);
    QFETCH(bool, lit);
    QFETCH(QList<int>, shown);
    Fixture f;
    // Index 40 everywhere but the key pixel (index 0) of a transparent texture.
    std::vector<std::uint8_t> pixels(format == int(TFormat::RGB565) ? 128 : 64, 40);
    pixels[0] = 0;
    QVERIFY(f.open(f.write("t.mat", Mat(TFormat(format), 2, 8, 8, 1, pixels))));
    if (loadCmp) {
        f.dialogs.files << f.write("shifting.cmp", ShiftingCmp());
        f.action("LoadColorMapCMP1")->trigger();
    }
    f.action("ViewLightLevels1")->trigger();
    app::LightLevelsWindow* strip = test::child<app::LightLevelsWindow>(f.window, "LightLevels");
    QVERIFY(strip->isVisible());
    if (!lit) {
        QTRY_COMPARE(test::child<QLabel>(strip, "LightLevelsCaption")->text(),
                     QString("Light levels apply to 8-bit textures only."));
        QVERIFY(strip->levels().empty());
        return;
    }
    QTRY_COMPARE(int(strip->levels().size()), 64);
    for (qsizetype i = 0; i < shown.size(); i += 4) {
        const QImage& image = strip->levels()[std::size_t(shown[i])];
        QCOMPARE(QColor(image.pixel(3, 3)), QColor(shown[i + 1], shown[i + 2], shown[i + 3]));
        QCOMPARE(qAlpha(image.pixel(0, 0)), format == int(TFormat::INDEXT) ? 0 : 255);
    }
    // The strip follows the cell shown.
    test::child<QSlider>(f.window, "Cell_TrackBar")->setValue(1);
    QTRY_VERIFY(test::child<QLabel>(strip, "LightLevelsCaption")->text().startsWith("Cell 1, mip 0"));
}

void ViewingTest::aSecondWindowGetsTheFirstsGeometry() {
    Fixture f;
    f.window->setGeometry(QRect(60, 70, 1100, 760));
    QTRY_COMPARE(f.window->geometry().size(), QSize(1100, 760));
    const QRect first = f.window->geometry();
    QVERIFY(f.window->close());
    f.start(QSize());
    QCOMPARE(f.window->geometry(), first);
}

// In a font half as large again as usual every caption, label and status
// text of the main window shows whole.
void ViewingTest::textShowsWholeInALargeFont() {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    QApplication::setFont(large);
    {
        test::AppFixture a;
        app::MainWindow window(a.settings, a.dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.OpenImage(a.write("t.mat", Mat(TFormat::INDEXT, 2, 8, 8)));
        QVERIFY(test::Idle());
        test::child<QLabel>(window, "StatusPanel1")->setText("mat loaded in 1234mS");
        test::child<QComboBox>(window, "ComboBox1")->setEditText("16fall.cmp");
        QApplication::processEvents();
        QStringList clipped;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
            if (label->contentsRect().width() < label->fontMetrics().horizontalAdvance(label->text()) ||
                label->contentsRect().height() < label->fontMetrics().height())
                clipped << label->text();
        }
        for (QGroupBox* box : window.findChildren<QGroupBox*>())
            if (box->isVisible() && (box->width() < box->minimumSizeHint().width() ||
                                     box->height() < box->minimumSizeHint().height()))
                clipped << box->title();
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty() &&
                button->width() < button->minimumSizeHint().width())
                clipped << button->text();
        for (QWidget* field : {static_cast<QWidget*>(test::child<QLineEdit>(window, "Edit_LightLevel")),
                               static_cast<QWidget*>(test::child<QSpinBox>(window, "CellRate"))})
            if (field->width() < field->minimumSizeHint().width()) clipped << field->objectName();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    }
    QApplication::setFont(normal);
}

QTEST_MAIN(ViewingTest)
#include "viewing_test.moc"
