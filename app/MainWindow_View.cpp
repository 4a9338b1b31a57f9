// The main window's picture: the sliders, the three drawing routines over the
// checkerboard, zoom, the pixel readout, the transparent view, the tiled
// preview and the background colour.
#include "app/MainWindow.h"

#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/SecondaryWindows.h"
#include "model/Util.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>

#include <cmath>

namespace veldo::app {

namespace {
constexpr std::uint32_t kCheckerBack = 0x808080;  // gray
constexpr std::uint32_t kCheckerFront = 0xC0C0C0; // silver
} // namespace

void MainWindow::setPicture(const Raster& picture) {
    Image1->setPicture(picture, picture.pixelFormat());
}

void MainWindow::clearPicture() {
    Image1->clearPicture();
}

void MainWindow::resizePanel2(int width, int height) {
    Panel2->resize(width, height);
    Image1->setGeometry(0, 0, width, height);
}

void MainWindow::Cell_TrackBarChange() {
    Mip_TrackBar->setValue(0);
    if (Cell_TrackBar->maximum() == 0) return;
    SetLightLevel(63);
    clearPicture();
    TrackBarChange();
    Image1->update();
}

void MainWindow::Mip_TrackBarChange() {
    if (Label17->text() != "0") {
        SetLightLevel(63);
        clearPicture();
        TrackBarChange();
    }
    Image1->update();
}

void MainWindow::TrackBarChange() {
    if (CurrentBMPA.GetCellCount() == 0) return;
    Raster img = CurrentBMPA.GetBMP(Cell_TrackBar->value(), Mip_TrackBar->value());
    switch (img.pixelFormat()) {
    case PixelFormat::pf32bit:
        // Level 0 of an RGBA4444 texture comes premultiplied already.
        if (!(Mip_TrackBar->value() == 0 && CurrentBMPA.Format() == TFormat::RGBA4444)) PremultiplyAlpha(img);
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
        if (CurrentBMPA.isTransparent)
            Draw8bitImageOnGrid(img);
        else
            setPicture(img);
        break;
    default:
        break;
    }
    ShownBitmap = img;
}

// The three routines compose bmp over a gray and silver checkerboard of its
// own size. The composite is kept as 24-bit pixels; the readout sees the
// pixel format each routine gives its picture.
void MainWindow::Draw8bitImageOnGrid(const Raster& bmp) {
    clearPicture();
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 1, kCheckerBack, kCheckerFront);
    StretchTransparent(comp, bmp, CurrentBMPA.transparentColorValue());
    Image1->setPicture(comp, bmp.pixelFormat() == PixelFormat::pf15bit ? PixelFormat::pf15bit
                                                                       : PixelFormat::pf8bit);
}

void MainWindow::Draw16bitImageOnGrid(const Raster& bmp) {
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 4, kCheckerBack, kCheckerFront);
    StretchTransparent(comp, bmp, CurrentBMPA.transparentColorValue());
    Image1->setPicture(comp, bmp.pixelFormat());
}

void MainWindow::Draw32bitImageOnGrid(const Raster& bmp) {
    Raster comp;
    FillCheckerboard(comp, bmp.Height(), bmp.Width(), 1, kCheckerBack, kCheckerFront);
    StretchAlphaBlend(comp, bmp);
    Image1->setPicture(comp, PixelFormat::pf32bit);
}

void MainWindow::In1Click() {
    if (Panel2->width() == 0) return; // no picture: no ratio to keep
    const double ratio = double(Panel2->height()) / double(Panel2->width());
    const int width = Panel2->width() + 10;
    resizePanel2(width, int(std::nearbyint(width * ratio))); // halves to even
}

void MainWindow::Out1Click() {
    if (Panel2->width() == 0) return;
    const double ratio = double(Panel2->height()) / double(Panel2->width());
    if (Image1->picture().Width() > Panel2->width() - 10) return;
    const int width = Panel2->width() - 10;
    resizePanel2(width, int(std::nearbyint(width * ratio)));
}

void MainWindow::Home1Click() {
    resizePanel2(Image1->picture().Width(), Image1->picture().Height());
}

void MainWindow::Image1MouseMove(int x, int y) {
    const Raster& picture = Image1->picture();
    if (picture.Height() == 0 || Image1->width() == 0 || Image1->height() == 0) return;
    const int row = int(std::trunc(y / (double(Image1->height()) / picture.Height())));
    const int col = int(std::trunc(x / (double(Image1->width()) / picture.Width())));
    // Channels are shown as 8-bit values whatever the texture's depth; a
    // 16-bit pixel also shows its stored word in hex.
    int red = 0, green = 0, blue = 0, alpha = -1, index = -1;
    QString word;
    std::uint32_t swatch = 0;
    const bool inside = col >= 0 && row >= 0 && col < ShownBitmap.Width() && row < ShownBitmap.Height();
    const std::uint8_t* p = inside ? ShownBitmap.ScanLine(row) : nullptr;
    const auto widen5 = [](unsigned v) { return int((v << 3) | (v >> 2)); };
    const auto widen6 = [](unsigned v) { return int((v << 2) | (v >> 4)); };
    if (inside) switch (ShownBitmap.pixelFormat()) {
        case PixelFormat::pf8bit: {
            index = p[col];
            const RGBTriple c = ShownBitmap.Palette()[std::size_t(index)];
            red = c.r, green = c.g, blue = c.b;
            break;
        }
        case PixelFormat::pf16bit: {
            const unsigned w = p[2 * col] | p[2 * col + 1] << 8;
            red = widen5(w >> 11), green = widen6((w >> 5) & 63), blue = widen5(w & 31);
            word = QString(" (0x%1)").arg(w, 4, 16, QChar('0')).toUpper().replace("0X", "0x");
            break;
        }
        case PixelFormat::pf15bit: {
            const unsigned w = p[2 * col] | p[2 * col + 1] << 8;
            alpha = (w >> 15) ? 255 : 0;
            red = widen5((w >> 10) & 31), green = widen5((w >> 5) & 31), blue = widen5(w & 31);
            word = QString(" (0x%1)").arg(w, 4, 16, QChar('0')).toUpper().replace("0X", "0x");
            break;
        }
        case PixelFormat::pf24bit:
            blue = p[3 * col], green = p[3 * col + 1], red = p[3 * col + 2];
            break;
        case PixelFormat::pf32bit:
            blue = p[4 * col], green = p[4 * col + 1], red = p[4 * col + 2], alpha = p[4 * col + 3];
            break;
        default:
            break;
        }
    if (inside) swatch = RGBToColor(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue));
    LabelIndex->setText(QString::number(index));
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor(ColorRed(swatch), ColorGreen(swatch), ColorBlue(swatch)));
    Shape1->setPalette(pal);
    LabelRGB->setText(QString("%1, %2, %3, %4").arg(red).arg(green).arg(blue).arg(alpha) + word);
    StatusPanel[0]->setText(QString("(%1, %2)").arg(col).arg(row));
}

void MainWindow::ViewasTransparent1Click() {
    // The action toggles its own check mark; the view follows it.
    Image1->setTransparentView(ViewasTransparent1->isChecked());
}

void MainWindow::ViewTiled1Click() {
    if (!Image1->hasPicture()) return;
    ViewTiled->show();
    ViewTiled->raise();
    ViewTiled->update();
}

void MainWindow::BackGroundColor1Click() {
    const QColor chosen = dialogs_.color(this, Panel1->palette().color(QPalette::Window));
    if (!chosen.isValid()) return;
    for (QWidget* w : {static_cast<QWidget*>(Panel1), ScrollBox1->viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, chosen);
        w->setPalette(p);
        w->update();
    }
}

} // namespace veldo::app
