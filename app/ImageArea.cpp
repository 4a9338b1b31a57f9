#include "app/ImageArea.h"

#include "app/QtRaster.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace veldo::app {

ImageArea::ImageArea(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setObjectName("Image1");
}

void ImageArea::setPicture(const Raster& picture, PixelFormat logicalFormat) {
    setPicture(Raster(picture), logicalFormat);
}

void ImageArea::setPicture(Raster&& picture, PixelFormat logicalFormat) {
    setPicture(std::move(picture), logicalFormat, QImage());
}

void ImageArea::setPicture(Raster&& composite, PixelFormat logicalFormat, QImage seeThrough) {
    picture_ = std::move(composite);
    format_ = logicalFormat;
    opaque_ = ToQImage(picture_);
    seeThrough_ = std::move(seeThrough);
    keyed_ = QImage();
    update();
    emit pictureChanged();
}

void ImageArea::clearPicture() {
    picture_.Clear();
    format_ = PixelFormat::pfNone;
    opaque_ = keyed_ = seeThrough_ = QImage();
    update();
    emit pictureChanged();
}

void ImageArea::setTransparentView(bool on) {
    transparent_ = on;
    update();
}

const QImage& ImageArea::keyedImage() const {
    // The transparent colour of a picture is that of its bottom-left pixel.
    if (keyed_.isNull() && !opaque_.isNull()) {
        keyed_ = opaque_.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = keyed_.pixel(0, keyed_.height() - 1);
        for (int y = 0; y < keyed_.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(keyed_.scanLine(y));
            for (int x = 0; x < keyed_.width(); ++x)
                if (row[x] == key) row[x] = 0;
        }
    }
    return keyed_;
}

QImage ImageArea::drawnImage() const {
    return transparent_ ? keyedImage() : opaque_;
}

void ImageArea::paintEvent(QPaintEvent* event) {
    const bool overChecker = !transparent_ && !seeThrough_.isNull();
    const QImage& image = transparent_ ? keyedImage() : overChecker ? seeThrough_ : opaque_;
    if (image.isNull()) return;
    QPainter p(this);
    if (overChecker) {
        // Squares of screen pixels from the picture's corner: no moiré when
        // the picture is small, no giant squares when it is large.
        const QRect dirty = event->rect();
        const int s = kCheckerSquare;
        for (int y = dirty.top() / s * s; y <= dirty.bottom(); y += s)
            for (int x = dirty.left() / s * s; x <= dirty.right(); x += s)
                p.fillRect(x, y, s, s, QColor::fromRgb(((x / s + y / s) & 1) ? kCheckerBack : kCheckerFront));
    }
    // Whole multiples of the picture's size keep every texel a crisp square;
    // any other size (fitting the window, 10-pixel steps, below 1:1) is
    // filtered so that no texel is dropped or doubled unevenly.
    if (!integerZoom()) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image);
}

bool ImageArea::integerZoom() const {
    if (picture_.Empty()) return true;
    const int w = picture_.Width(), h = picture_.Height();
    if (width() < w || width() % w != 0) return false;
    return height() == h * (width() / w);
}

void ImageArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit mouseMoved(pos.x(), pos.y());
}

} // namespace veldo::app
