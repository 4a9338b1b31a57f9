// The main window's picture: the sliders, the three drawing routines over the
// checkerboard, zoom, the pixel readout, the transparent view, the tiled
// preview and the background colour.
#include "app/MainWindow.h"

#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/LightLevels.h"
#include "app/PaletteGrid.h"
#include "app/SecondaryWindows.h"
#include "model/Util.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace veldo::app {

namespace {
constexpr std::uint32_t kCheckerBack = 0x808080;  // gray
constexpr std::uint32_t kCheckerFront = 0xC0C0C0; // silver

// The zoom factors the stepping commands and the mouse wheel go through:
// fractions below 1:1 for textures larger than the screen, whole multiples
// above it so that texels stay square.
constexpr double kZoomSteps[] = {1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1,  2,  3,
                                 4,        5,       6,       8,       10,      12,      16,      20, 24, 32};
// The picture area never grows beyond this many pixels a side by stepping.
constexpr double kMaxZoomedSide = 32768;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
} // namespace

void MainWindow::setPicture(const Raster& picture) {
    image_->setPicture(picture, picture.pixelFormat());
}

void MainWindow::clearPicture() {
    image_->clearPicture();
}

void MainWindow::resizePanel2(int width, int height) {
    picturePanel_->resize(width, height);
    image_->setGeometry(0, 0, width, height);
    showZoom();
}

void MainWindow::showZoom() {
    if (!statusPanels_[2]) return; // still being built
    const int w = image_->picture().Width();
    if (w == 0 || picturePanel_->width() == 0) {
        statusPanels_[2]->clear();
        return;
    }
    const double percent = 100.0 * picturePanel_->width() / w;
    statusPanels_[2]->setText(
        (percent < 10 ? QString::number(percent, 'f', 1) : QString::number(qRound(percent))) + "%");
}

QSize MainWindow::viewSize() const {
    // Before the window is first laid out the view has no size of its own
    // yet: it is taken as the size a window opens with.
    if (!scrollArea_->isVisible()) {
        const int frame = 2 * viewFrame_->frameWidth() + 4;
        return QSize(kFirstView - frame, kFirstView - frame);
    }
    return scrollArea_->maximumViewportSize();
}

void MainWindow::fitPicture() {
    const int w = image_->picture().Width(), h = image_->picture().Height();
    const QSize view = viewSize();
    if (w == 0 || h == 0 || view.isEmpty()) return;
    double factor = std::min(double(view.width()) / w, double(view.height()) / h);
    // A picture smaller than the view grows by whole multiples only.
    if (factor >= 1) factor = std::floor(factor);
    resizePanel2(std::max(1, int(w * factor)), std::max(1, int(h * factor)));
}

void MainWindow::FitToWindow1Click() {
    fitToWindow_ = true;
    fitPicture();
}

void MainWindow::ActualSize1Click() {
    fitToWindow_ = false;
    zoomFactor_ = 1;
    resizePanel2(image_->picture().Width(), image_->picture().Height());
}

void MainWindow::ZoomStep(int steps, QPoint anchor) {
    const int w = image_->picture().Width(), h = image_->picture().Height();
    if (w == 0 || h == 0 || picturePanel_->width() == 0 || steps == 0) return;
    // Steps are taken on the longer side, whose size the zoom factor sets
    // most precisely; a factor that rounds to the size shown is no step.
    const int side = std::max(w, h);
    const auto sideAt = [side](double f) { return std::max(1, int(std::lround(side * f))); };
    int current = w >= h ? picturePanel_->width() : picturePanel_->height();
    double factor = 0;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0) {
            const auto* next = std::find_if(std::begin(kZoomSteps), std::end(kZoomSteps),
                                            [&](double f) { return sideAt(f) > current; });
            if (next == std::end(kZoomSteps) || side * *next > kMaxZoomedSide) break;
            factor = *next;
        } else {
            const auto prev = std::find_if(std::rbegin(kZoomSteps), std::rend(kZoomSteps),
                                           [&](double f) { return sideAt(f) < current; });
            if (prev == std::rend(kZoomSteps)) break;
            factor = *prev;
        }
        current = sideAt(factor);
    }
    if (factor == 0) return;
    fitToWindow_ = false;
    zoomFactor_ = factor;
    // The texel under the anchor (the mouse, or the middle of the view)
    // stays under it.
    QWidget* view = scrollArea_->viewport();
    if (anchor.x() < 0) anchor = view->rect().center();
    const QPointF inPanel = anchor - picturePanel_->pos();
    const QPointF share(inPanel.x() / picturePanel_->width(), inPanel.y() / picturePanel_->height());
    resizePanel2(std::max(1, int(std::lround(w * factor))), std::max(1, int(std::lround(h * factor))));
    scrollArea_->horizontalScrollBar()->setValue(int(share.x() * picturePanel_->width() - anchor.x()));
    scrollArea_->verticalScrollBar()->setValue(int(share.y() * picturePanel_->height() - anchor.y()));
}

bool MainWindow::panEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton) return false;
        dragFrom_ = mouse->globalPosition().toPoint();
        dragScroll_ = {scrollArea_->horizontalScrollBar()->value(),
                       scrollArea_->verticalScrollBar()->value()};
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragFrom_.x() < 0 || !(mouse->buttons() & (Qt::LeftButton | Qt::MiddleButton))) return false;
        // The picture follows the mouse.
        const QPoint moved = mouse->globalPosition().toPoint() - dragFrom_;
        scrollArea_->horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
        scrollArea_->verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
        return false; // the readout follows the mouse too
    }
    case QEvent::MouseButtonRelease:
        dragFrom_ = QPoint(-1, -1);
        return false;
    case QEvent::MouseButtonDblClick: {
        // Double-click: fit to the window, or 1:1 when fitted already.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        if (fitToWindow_ && image_->hasPicture() && picturePanel_->width() != image_->picture().Width())
            ActualSize1Click();
        else
            FitToWindow1Click();
        return true;
    }
    default:
        return false;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == image_ || watched == scrollArea_->viewport()) && panEvent(event)) return true;
    // Keys a control uses itself are not file commands while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && (watched == cellSlider_ || watched == mipSlider_ ||
                                                      watched == cellRate_ || watched == paletteGrid_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End ||
            key == Qt::Key_Backspace || key == Qt::Key_Space) {
            event->accept();
            return true;
        }
    }
    if (watched == scrollArea_->viewport()) {
        if (event->type() == QEvent::Resize && fitToWindow_) fitPicture();
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                // Fine-grained wheels and touchpads add up to whole notches.
                wheelAngle_ += wheel->angleDelta().y();
                const int notches = wheelAngle_ / kWheelNotch;
                wheelAngle_ -= notches * kWheelNotch;
                ZoomStep(notches, wheel->position().toPoint());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::PlayCells1Click(bool play) {
    if (play && doc_->texture().GetCellCount() > 1)
        cellTimer_->start(1000 / cellRate_->value());
    else {
        cellTimer_->stop();
        playAction_->setChecked(false);
    }
}

void MainWindow::nextAnimationCell() {
    const int cells = doc_->texture().GetCellCount();
    if (cells < 2) {
        PlayCells1Click(false);
        return;
    }
    // As the engine animates a texture: cell after cell at the light level
    // and mip chosen, the sliders following without resetting either.
    const int cell = (cellSlider_->value() + 1) % cells;
    const QSignalBlocker cellBlocker(cellSlider_), mipBlocker(mipSlider_);
    cellSlider_->setValue(cell);
    if (mipSlider_->value() > doc_->texture().CellMipCount(cell)) mipSlider_->setValue(0);
    guarded([this] { TrackBarChange(); });
}

// The cell and mip keep the light level: the texture is seen as the game
// shows it at that level.
void MainWindow::Cell_TrackBarChange() {
    {
        const QSignalBlocker mipBlocker(mipSlider_);
        mipSlider_->setValue(0);
    }
    if (doc_->texture().GetCellCount() == 0) return;
    TrackBarChange();
    image_->update();
}

void MainWindow::Mip_TrackBarChange() {
    if (doc_->texture().GetMipCount() != 0) TrackBarChange();
    image_->update();
}

const Raster& MainWindow::shownBitmap() const {
    static const Raster none;
    const TBMPARRAY& t = doc_->texture();
    const int cell = cellSlider_->value(), level = mipSlider_->value();
    if (cell < 0 || cell >= t.GetCellCount() || level < 0 || level > t.CellMipCount(cell)) return none;
    return level == 0 ? t.CellImage(cell) : t.MipImage(cell, level - 1);
}

void MainWindow::TrackBarChange() {
    const Raster& level = shownBitmap();
    if (level.Empty()) return;
    clearReadout();
    drawLevel(level);
}

void MainWindow::drawLevel(const Raster& img) {
    switch (img.pixelFormat()) {
    case PixelFormat::pf32bit: {
        // Drawn premultiplied over the checkerboard; the document keeps the stored channels.
        Raster display = img;
        PremultiplyAlpha(display);
        Draw32bitImageOnGrid(display);
        break;
    }
    case PixelFormat::pf16bit:
    case PixelFormat::pf24bit:
        setPicture(img);
        break;
    case PixelFormat::pf15bit:
        Draw16bitImageOnGrid(img);
        break;
    case PixelFormat::pf8bit:
        if (doc_->texture().isTransparent)
            Draw8bitImageOnGrid(img);
        else
            setPicture(img);
        break;
    default:
        break;
    }
}

// The three routines compose bmp over a gray and silver checkerboard of its
// own size. The composite is kept as 24-bit pixels; the readout sees the
// pixel format each routine gives its picture.
void MainWindow::Draw8bitImageOnGrid(const Raster& bmp) {
    clearPicture();
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 1, kCheckerBack, kCheckerFront);
    StretchTransparent(comp, bmp, doc_->texture().transparentColorValue());
    image_->setPicture(std::move(comp), bmp.pixelFormat() == PixelFormat::pf15bit ? PixelFormat::pf15bit
                                                                                  : PixelFormat::pf8bit);
}

void MainWindow::Draw16bitImageOnGrid(const Raster& bmp) {
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 4, kCheckerBack, kCheckerFront);
    StretchTransparent(comp, bmp, doc_->texture().transparentColorValue());
    image_->setPicture(std::move(comp), bmp.pixelFormat());
}

void MainWindow::Draw32bitImageOnGrid(const Raster& bmp) {
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 1, kCheckerBack, kCheckerFront);
    StretchAlphaBlend(comp, bmp);
    image_->setPicture(std::move(comp), PixelFormat::pf32bit);
}

void MainWindow::In1Click() {
    fitToWindow_ = false;
    if (picturePanel_->width() == 0) return; // no picture: no ratio to keep
    const double ratio = double(picturePanel_->height()) / double(picturePanel_->width());
    const int width = picturePanel_->width() + 10;
    resizePanel2(width, int(std::nearbyint(width * ratio))); // halves to even
    if (image_->picture().Width() > 0) zoomFactor_ = double(width) / image_->picture().Width();
}

void MainWindow::Out1Click() {
    fitToWindow_ = false;
    if (picturePanel_->width() == 0) return;
    const double ratio = double(picturePanel_->height()) / double(picturePanel_->width());
    if (image_->picture().Width() > picturePanel_->width() - 10) return;
    const int width = picturePanel_->width() - 10;
    resizePanel2(width, int(std::nearbyint(width * ratio)));
    if (image_->picture().Width() > 0) zoomFactor_ = double(width) / image_->picture().Width();
}

void MainWindow::Home1Click() {
    ActualSize1Click();
}

void MainWindow::clearReadout() {
    pixelLabel_->clear();
    indexLabel_->clear();
    statusPanels_[0]->clear();
    QPalette pal = swatch_->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
    swatch_->setPalette(pal);
}

namespace {

// The stored word of a texel of a 16-bit format, from its channels widened
// to 8 bits: each channel's top bits where the format keeps them.
unsigned PackedWord(const TFormatInfo& f, int red, int green, int blue, int alpha) {
    unsigned w = unsigned(red >> f.difR) << f.shiftR | unsigned(green >> f.difG) << f.shiftG |
                 unsigned(blue >> f.difB) << f.shiftB;
    if (f.alphaBpp > 0) w |= unsigned(alpha >> f.alphaDif) << f.alphaSh;
    return w;
}

QString Hex(unsigned word) {
    return QString(" (0x%1)").arg(word, 4, 16, QChar('0')).toUpper().replace("0X", "0x");
}

} // namespace

void MainWindow::Image1MouseMove(int x, int y) {
    const Raster& picture = image_->picture();
    if (picture.Height() == 0 || image_->width() == 0 || image_->height() == 0) return;
    const int row = int(std::trunc(y / (double(image_->height()) / picture.Height())));
    const int col = int(std::trunc(x / (double(image_->width()) / picture.Width())));
    // The texel's stored channels as 8-bit values whatever the texture's
    // depth (never premultiplied), and for a 16-bit format its stored word.
    const Raster& shown = shownBitmap();
    int red = 0, green = 0, blue = 0, alpha = -1, index = -1;
    QString word;
    std::uint32_t swatch = 0;
    const bool inside = col >= 0 && row >= 0 && col < shown.Width() && row < shown.Height();
    const std::uint8_t* p = inside ? shown.ScanLine(row) : nullptr;
    const auto widen5 = [](unsigned v) { return int((v << 3) | (v >> 2)); };
    const auto widen6 = [](unsigned v) { return int((v << 2) | (v >> 4)); };
    if (inside) switch (shown.pixelFormat()) {
        case PixelFormat::pf8bit: {
            index = p[col];
            const RGBTriple c = shown.Palette()[std::size_t(index)];
            red = c.r, green = c.g, blue = c.b;
            break;
        }
        case PixelFormat::pf16bit: {
            const unsigned w = p[2 * col] | p[2 * col + 1] << 8;
            red = widen5(w >> 11), green = widen6((w >> 5) & 63), blue = widen5(w & 31);
            word = Hex(w);
            break;
        }
        case PixelFormat::pf15bit: {
            const unsigned w = p[2 * col] | p[2 * col + 1] << 8;
            alpha = (w >> 15) ? 255 : 0;
            red = widen5((w >> 10) & 31), green = widen5((w >> 5) & 31), blue = widen5(w & 31);
            word = Hex(w);
            break;
        }
        case PixelFormat::pf24bit:
            blue = p[3 * col], green = p[3 * col + 1], red = p[3 * col + 2];
            break;
        case PixelFormat::pf32bit: {
            blue = p[4 * col], green = p[4 * col + 1], red = p[4 * col + 2], alpha = p[4 * col + 3];
            // 16-bit formats with alpha are held as 32-bit texels.
            const TFormatInfo& f = FormatInfo(doc_->texture().Format());
            if (f.bits == 16) word = Hex(PackedWord(f, red, green, blue, alpha));
            break;
        }
        default:
            break;
        }
    if (inside) swatch = RGBToColor(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue));
    if (!inside) {
        clearReadout();
        return;
    }
    indexLabel_->setText(index < 0 ? QString() : QString::number(index));
    QPalette pal = swatch_->palette();
    pal.setColor(QPalette::Window, QColor(ColorRed(swatch), ColorGreen(swatch), ColorBlue(swatch)));
    swatch_->setPalette(pal);
    pixelLabel_->setText(QString("%1, %2, %3, %4").arg(red).arg(green).arg(blue).arg(alpha) + word);
    statusPanels_[0]->setText(QString("(%1, %2)").arg(col).arg(row));
}

void MainWindow::ViewasTransparent1Click() {
    // The action toggles its own check mark; the view follows it.
    image_->setTransparentView(transparentAction_->isChecked());
}

void MainWindow::ViewTiled1Click() {
    if (!image_->hasPicture()) return;
    tiledView_->show();
    tiledView_->raise();
    tiledView_->update();
}

void MainWindow::BackGroundColor1Click() {
    const QColor chosen = dialogs_.color(this, viewFrame_->palette().color(QPalette::Window));
    if (!chosen.isValid()) return;
    for (QWidget* w : {static_cast<QWidget*>(viewFrame_), scrollArea_->viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, chosen);
        w->setPalette(p);
        w->update();
    }
}

} // namespace veldo::app

namespace veldo::app {

void MainWindow::ViewLightLevels1Click() {
    lightLevelsWindow_->show();
    lightLevelsWindow_->raise();
    updateLightLevels();
}

void MainWindow::updateLightLevels() {
    if (!lightLevelsWindow_->isVisible()) return;
    if (doc_->texture().GetCellCount() == 0 || !image_->hasPicture()) {
        lightLevelsWindow_->clearCell("No texture is shown.");
        return;
    }
    const int keyIndex = doc_->texture().isTransparent ? doc_->texture().keyIndex : -1;
    lightLevelsWindow_->setCell(shownBitmap(), doc_->colourMap(), keyIndex,
                                QString("Cell %1, mip %2, at light levels 0 (darkest) to 63.")
                                    .arg(cellSlider_->value())
                                    .arg(mipSlider_->value()));
}

} // namespace veldo::app
