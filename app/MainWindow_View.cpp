// The main window's picture and its Tools menu: the sliders, the drawing
// routines, the pixel readout, the transparent view, the tiled preview, the
// background colour, playing cells and the light-level strip. The zoom is in
// MainWindow_View_Zoom.cpp.
#include "app/MainWindow_p.h"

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
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace veldo::app {

QMenu* MainWindowPrivate::createToolsMenu() {
    QMenu* tools = q->menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    createZoomMenu(tools);
    editAction_ = makeAction("AddCell", "Edit Mat", [this] { AddCellClick(); });
    tools->addAction(editAction_);
    QAction* tiled = makeAction("ViewTiled1", "View Tiled", [this] { ViewTiled1Click(); });
    tiled->setShortcut(QKeySequence(Qt::Key_I));
    tools->addAction(tiled);
    tools->addAction(makeAction(
        "Set8bitFormat1", "8-bit Format...", [this] { chooseEightBitFormat(); },
        "Choose the 8-bit format of the picture shown and of those opened next"));
    transparentAction_ =
        makeAction("ViewasTransparent1", "View as Transparent", [this] { ViewasTransparent1Click(); });
    transparentAction_->setCheckable(true);
    tools->addAction(transparentAction_);
    tools->addAction(makeAction("ViewMessages1", "View Messages", [this] {
        messagesWindow_->show();
        messagesWindow_->raise();
    }));
    tools->addSeparator();
    playAction_ = new QAction("Play Cells", q);
    playAction_->setObjectName("PlayCells1");
    playAction_->setCheckable(true);
    playAction_->setShortcut(QKeySequence(Qt::Key_P));
    playAction_->setToolTip("Play the cells as the game animates them");
    QObject::connect(playAction_, &QAction::toggled, q, [this](bool on) { playCells(on); });
    tools->addAction(playAction_);
    q->findChild<QToolButton*>("PlayCellsButton")->setDefaultAction(playAction_);
    QAction* lightLevels = makeAction("ViewLightLevels1", "View Light Levels", [this] { showLightLevels(); });
    lightLevels->setShortcut(QKeySequence(Qt::Key_L));
    tools->addAction(lightLevels);
    return tools;
}

void MainWindowPrivate::setPicture(const Raster& picture) {
    image_->setPicture(picture, picture.pixelFormat());
}

void MainWindowPrivate::clearPicture() {
    image_->clearPicture();
}

void MainWindowPrivate::playCells(bool play) {
    if (play && doc_->texture().GetCellCount() > 1)
        cellTimer_->start(1000 / cellRate_->value());
    else {
        cellTimer_->stop();
        playAction_->setChecked(false);
    }
}

void MainWindowPrivate::nextAnimationCell() {
    const int cells = doc_->texture().GetCellCount();
    if (cells < 2) {
        playCells(false);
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
void MainWindowPrivate::Cell_TrackBarChange() {
    {
        const QSignalBlocker mipBlocker(mipSlider_);
        mipSlider_->setValue(0);
    }
    if (doc_->texture().GetCellCount() == 0) return;
    TrackBarChange();
    image_->update();
}

void MainWindowPrivate::Mip_TrackBarChange() {
    if (doc_->texture().GetMipCount() != 0) TrackBarChange();
    image_->update();
}

const Raster& MainWindowPrivate::shownBitmap() const {
    static const Raster none;
    const TBMPARRAY& t = doc_->texture();
    const int cell = cellSlider_->value(), level = mipSlider_->value();
    if (cell < 0 || cell >= t.GetCellCount() || level < 0 || level > t.CellMipCount(cell)) return none;
    return level == 0 ? t.CellImage(cell) : t.MipImage(cell, level - 1);
}

void MainWindowPrivate::TrackBarChange() {
    const Raster& level = shownBitmap();
    if (level.Empty()) return;
    clearReadout();
    drawLevel(level);
}

void MainWindowPrivate::drawLevel(const Raster& img) {
    switch (img.pixelFormat()) {
    case PixelFormat::pf32bit:
        // Drawn premultiplied over the checkerboard; the document keeps the stored channels.
        Draw32bitImageOnGrid(img);
        break;
    case PixelFormat::pf16bit:
    case PixelFormat::pf24bit:
        setPicture(img);
        break;
    case PixelFormat::pf15bit:
        Draw16bitImageOnGrid(img);
        break;
    case PixelFormat::pf8bit:
        if (doc_->keysOutIndex())
            Draw8bitImageOnGrid(img);
        else
            setPicture(img);
        break;
    default:
        break;
    }
}

namespace {

// The texels of a picture with those of the key colour clear.
QImage KeyedOut(const Raster& bmp, std::uint32_t key) {
    QImage image(bmp.Width(), bmp.Height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bmp.Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bmp.Width(); ++x) {
            const std::uint32_t c = bmp.Pixel(x, y);
            out[x] = c == key ? 0 : qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
        }
    }
    return image;
}

// A 32-bit picture's stored channels premultiplied by its alpha, as the view
// draws them (BGRA bytes are Qt's ARGB words): the one copy the view keeps.
QImage Premultiplied(const Raster& bmp) {
    QImage image(bmp.Width(), bmp.Height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        std::uint8_t* o = image.scanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 4, o += 4) {
            const unsigned a = p[3];
            o[0] = std::uint8_t(p[0] * a / 255), o[1] = std::uint8_t(p[1] * a / 255);
            o[2] = std::uint8_t(p[2] * a / 255), o[3] = std::uint8_t(a);
        }
    }
    return image;
}

} // namespace

// The three routines give the view bmp's texels with what is see-through in
// them; the view draws them over a checkerboard of screen pixels, and makes
// their composite over a gray and silver checkerboard of texels (squares of
// 1, 4 and 1 texels), what is saved as drawn and tiled, only when asked. The
// readout sees the pixel format each routine gives its picture.
void MainWindowPrivate::Draw8bitImageOnGrid(const Raster& bmp) {
    clearPicture();
    image_->setSeeThrough(KeyedOut(bmp, doc_->texture().transparentColorValue()), 1,
                          bmp.pixelFormat() == PixelFormat::pf15bit ? PixelFormat::pf15bit
                                                                    : PixelFormat::pf8bit);
}

void MainWindowPrivate::Draw16bitImageOnGrid(const Raster& bmp) {
    image_->setSeeThrough(KeyedOut(bmp, doc_->texture().transparentColorValue()), 4, bmp.pixelFormat());
}

// bmp holds the stored channels; they are premultiplied for the view only.
void MainWindowPrivate::Draw32bitImageOnGrid(const Raster& bmp) {
    image_->setSeeThrough(Premultiplied(bmp), 1, PixelFormat::pf32bit);
}

void MainWindowPrivate::clearReadout() {
    pixelLabel_->clear();
    indexLabel_->clear();
    statusPanels_[0]->clear();
    QPalette pal = swatch_->palette();
    pal.setColor(QPalette::Window, q->palette().color(QPalette::Window));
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

void MainWindowPrivate::Image1MouseMove(int x, int y) {
    const QSize picture = image_->pictureSize();
    if (picture.height() == 0 || image_->width() == 0 || image_->height() == 0) return;
    const int row = int(std::trunc(y / (double(image_->height()) / picture.height())));
    const int col = int(std::trunc(x / (double(image_->width()) / picture.width())));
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

void MainWindowPrivate::ViewasTransparent1Click() {
    // The action toggles its own check mark; the view follows it.
    image_->setTransparentView(transparentAction_->isChecked());
}

void MainWindowPrivate::ViewTiled1Click() {
    if (!image_->hasPicture()) return;
    tiledView_->show();
    tiledView_->raise();
    tiledView_->update();
}

void MainWindowPrivate::BackGroundColor1Click() {
    const QColor chosen = dialogs_.color(q, viewFrame_->palette().color(QPalette::Window));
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

void MainWindowPrivate::showLightLevels() {
    lightLevelsWindow_->show();
    lightLevelsWindow_->raise();
    updateLightLevels();
}

void MainWindowPrivate::updateLightLevels() {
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
