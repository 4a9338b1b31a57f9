#include "app/ImageArea.h"

#include "app/QtRaster.h"
#include "model/Util.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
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
    picture_ = std::move(picture);
    size_ = QSize(picture_.Width(), picture_.Height());
    format_ = logicalFormat;
    seeThrough_ = QImage();
    opaque_ = ToQImage(picture_);
    keyed_ = QImage();
    update();
    emit pictureChanged();
}

void ImageArea::setSeeThrough(QImage premultiplied, int texelSquare, PixelFormat logicalFormat) {
    picture_.Clear();
    seeThrough_ = std::move(premultiplied);
    size_ = seeThrough_.size();
    texelSquare_ = texelSquare;
    format_ = logicalFormat;
    // The composite, and its image for the tiled and transparent views, are
    // made when first needed.
    opaque_ = keyed_ = QImage();
    update();
    emit pictureChanged();
}

const Raster& ImageArea::picture() const {
    if (picture_.Empty() && !seeThrough_.isNull()) {
        FillCheckerboard(picture_, size_.height(), size_.width(), texelSquare_, kCheckerBack & 0xFFFFFF,
                         kCheckerFront & 0xFFFFFF);
        // Premultiplied texels over the checkerboard: t = s + t (255 - a) / 255.
        for (int y = 0; y < size_.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(seeThrough_.constScanLine(y));
            std::uint8_t* t = picture_.ScanLine(y);
            for (int x = 0; x < size_.width(); ++x, t += 3) {
                const unsigned inv = 255u - unsigned(qAlpha(s[x]));
                const unsigned c[3] = {unsigned(qBlue(s[x])), unsigned(qGreen(s[x])), unsigned(qRed(s[x]))};
                for (int k = 0; k < 3; ++k)
                    t[k] = std::uint8_t(std::min(255u, c[k] + t[k] * inv / 255u));
            }
        }
    }
    return picture_;
}

void ImageArea::clearPicture() {
    picture_.Clear();
    size_ = QSize();
    format_ = PixelFormat::pfNone;
    opaque_ = keyed_ = seeThrough_ = QImage();
    update();
    emit pictureChanged();
}

void ImageArea::setTransparentView(bool on) {
    transparent_ = on;
    update();
}

const QImage& ImageArea::opaqueImage() const {
    if (opaque_.isNull() && hasPicture()) opaque_ = ToQImage(picture());
    return opaque_;
}

const QImage& ImageArea::keyedImage() const {
    // The transparent colour of a picture is that of its bottom-left pixel.
    if (keyed_.isNull() && !opaqueImage().isNull()) {
        keyed_ = opaqueImage().convertToFormat(QImage::Format_ARGB32);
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
    return transparent_ ? keyedImage() : opaqueImage();
}

void ImageArea::paintEvent(QPaintEvent* event) {
    const bool overChecker = !transparent_ && !seeThrough_.isNull();
    const QImage& image = transparent_ ? keyedImage() : overChecker ? seeThrough_ : opaqueImage();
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
    if (!hasPicture()) return true;
    const int w = size_.width(), h = size_.height();
    if (width() < w || width() % w != 0) return false;
    return height() == h * (width() / w);
}

void ImageArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit mouseMoved(pos.x(), pos.y());
}

} // namespace veldo::app
