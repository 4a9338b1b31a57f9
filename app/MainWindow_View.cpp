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

void MainWindow::setPicture(const Raster& picture) { Image1->setPicture(picture, picture.pixelFormat()); }

void MainWindow::clearPicture() { Image1->clearPicture(); }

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
        if (!(Mip_TrackBar->value() == 0 && CurrentBMPA.format == "16-bit RGBA4444")) PremultiplyAlpha(img);
        Draw32bitImageOnGrid(img);
        break;
    case PixelFormat::pf16bit:
    case PixelFormat::pf24bit: setPicture(img); break;
    case PixelFormat::pf15bit: Draw16bitImageOnGrid(img); break;
    case PixelFormat::pf8bit:
        if (CurrentBMPA.isTransparent) Draw8bitImageOnGrid(img);
        else setPicture(img);
        break;
    default: break;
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
    Image1->setPicture(comp, bmp.pixelFormat() == PixelFormat::pf15bit ? PixelFormat::pf15bit : PixelFormat::pf8bit);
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

void MainWindow::Home1Click() { resizePanel2(Image1->picture().Width(), Image1->picture().Height()); }

void MainWindow::Image1MouseMove(int x, int y) {
    const Raster& picture = Image1->picture();
    if (picture.Height() == 0 || Image1->width() == 0 || Image1->height() == 0) return;
    const int row = int(std::trunc(y / (double(Image1->height()) / picture.Height())));
    const int col = int(std::trunc(x / (double(Image1->width()) / picture.Width())));
    int red = 0, green = 0, blue = 0, alpha = -1, index = -1;
    std::uint32_t swatch = 0;
    const bool inside = col >= 0 && row >= 0 && col < ShownBitmap.Width() && row < ShownBitmap.Height();
    const PixelFormat format = Image1->pictureFormat();
    const TFormat last = LastMatFormat;

    if (format == PixelFormat::pf8bit && inside && ShownBitmap.pixelFormat() == PixelFormat::pf8bit) {
        index = ShownBitmap.ScanLine(row)[col];
        const RGBTriple c = ShownBitmap.Palette()[std::size_t(index)];
        red = c.r, green = c.g, blue = c.b;
        swatch = RGBToColor(c);
    }
    LabelIndex->setText(QString::number(index));
    if (format == PixelFormat::pf16bit && inside && ShownBitmap.pixelFormat() == PixelFormat::pf16bit) {
        swatch = ShownBitmap.Pixel(col, row);
        if (last == TFormat::RGB565) {
            const unsigned w = ShownBitmap.ScanLine(row)[2 * col] | ShownBitmap.ScanLine(row)[2 * col + 1] << 8;
            red = int(w >> 11), green = int((w >> 5) & 63), blue = int(w & 31);
        }
    }
    if (format == PixelFormat::pf15bit && inside && ShownBitmap.pixelFormat() == PixelFormat::pf15bit) {
        swatch = ShownBitmap.Pixel(col, row);
        if (last == TFormat::ARGB1555) {
            const unsigned w = ShownBitmap.ScanLine(row)[2 * col] | ShownBitmap.ScanLine(row)[2 * col + 1] << 8;
            alpha = int(w >> 15), red = int((w >> 10) & 31), green = int((w >> 5) & 31), blue = int(w & 31);
        }
    }
    if (ShownBitmap.pixelFormat() == PixelFormat::pf32bit && inside) {
        const std::uint8_t* p = ShownBitmap.ScanLine(row) + 4 * col;
        if (last == TFormat::RGBA4444) {
            red = p[2] >> 4, green = p[1] >> 4, blue = p[0] >> 4, alpha = p[3] >> 4;
            swatch = RGBToColor(p[2], p[1], p[0]);
        } else if (last == TFormat::RGBA5551) {
            red = p[2] >> 3, green = p[1] >> 3, blue = p[0] >> 3, alpha = p[3] >> 7;
            swatch = RGBToColor(p[2], p[1], p[0]);
        }
    }
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor(ColorRed(swatch), ColorGreen(swatch), ColorBlue(swatch)));
    Shape1->setPalette(pal);
    LabelRGB->setText(QString("%1, %2, %3, %4").arg(red).arg(green).arg(blue).arg(alpha));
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
