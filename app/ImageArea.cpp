#include "app/ImageArea.h"

#include "app/QtRaster.h"

#include <QMouseEvent>
#include <QPainter>

namespace veldo::app {

ImageArea::ImageArea(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setObjectName("Image1");
}

void ImageArea::setPicture(const Raster& picture, PixelFormat logicalFormat) {
    picture_ = picture;
    format_ = logicalFormat;
    opaque_ = ToQImage(picture_);
    // The transparent colour of a picture is that of its bottom-left pixel.
    keyed_ = opaque_.isNull() ? QImage() : opaque_.convertToFormat(QImage::Format_ARGB32);
    if (!keyed_.isNull()) {
        const QRgb key = keyed_.pixel(0, keyed_.height() - 1);
        for (int y = 0; y < keyed_.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(keyed_.scanLine(y));
            for (int x = 0; x < keyed_.width(); ++x)
                if (row[x] == key) row[x] = 0;
        }
    }
    update();
}

void ImageArea::clearPicture() {
    picture_.Clear();
    format_ = PixelFormat::pfNone;
    opaque_ = keyed_ = QImage();
    update();
}

void ImageArea::setTransparentView(bool on) {
    transparent_ = on;
    update();
}

QImage ImageArea::drawnImage() const { return transparent_ ? keyed_ : opaque_; }

void ImageArea::paintEvent(QPaintEvent*) {
    const QImage& image = transparent_ ? keyed_ : opaque_;
    if (image.isNull()) return;
    QPainter p(this);
    p.drawImage(rect(), image);
}

void ImageArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit mouseMoved(pos.x(), pos.y());
}

} // namespace veldo::app
