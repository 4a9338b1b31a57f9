// Image1: shows the picture stretched to its own size (the zoom is the size of
// the panel it fills), optionally leaving out the picture's transparent colour,
// and reports mouse moves in its own coordinates. A picture with see-through
// texels is drawn over a checkerboard of screen pixels, whose squares keep
// their size at every zoom.
#pragma once

#include "model/Raster.h"

#include <QImage>
#include <QWidget>

namespace veldo::app {

class ImageArea : public QWidget {
    Q_OBJECT
public:
    explicit ImageArea(QWidget* parent = nullptr);

    // The picture: the raster drawn, and its pixel format as the readout sees it.
    void setPicture(const Raster& picture, PixelFormat logicalFormat);
    // The same, taking the raster over (a composite made for it).
    void setPicture(Raster&& picture, PixelFormat logicalFormat);
    // A picture with see-through texels, premultiplied: the view draws it
    // over its checkerboard of screen pixels. Its composite over a
    // checkerboard of squares of texelSquare texels (what picture() gives,
    // what is saved as drawn and tiled) is made only when it is asked for.
    void setSeeThrough(QImage premultiplied, int texelSquare, PixelFormat logicalFormat);
    void clearPicture();
    const Raster& picture() const;
    QSize pictureSize() const { return size_; }
    PixelFormat pictureFormat() const { return format_; }
    bool hasPicture() const { return !size_.isEmpty(); }

    // Draw with the picture's transparent colour (its bottom-left pixel) left out.
    void setTransparentView(bool on);
    bool transparentView() const { return transparent_; }

    // True when the picture is drawn at a whole multiple of its size (1:1,
    // 2:1, ...), texel for texel without filtering.
    bool integerZoom() const;

    // The picture as drawn, for the tiled view.
    QImage drawnImage() const;

    // The side of a checkerboard square in the view, in pixels, and its colours.
    static constexpr int kCheckerSquare = 8;
    static constexpr QRgb kCheckerBack = 0xFF808080;  // gray
    static constexpr QRgb kCheckerFront = 0xFFC0C0C0; // silver

signals:
    void mouseMoved(int x, int y);
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    mutable Raster picture_; // composed when first asked for a see-through picture
    QSize size_;
    PixelFormat format_ = PixelFormat::pfNone;
    mutable QImage opaque_; // the composite as an image, made when first needed
    const QImage& opaqueImage() const;
    QImage seeThrough_; // empty for an opaque picture
    int texelSquare_ = 1;
    mutable QImage keyed_; // made when the transparent view first needs it
    const QImage& keyedImage() const;
    bool transparent_ = false;
};

} // namespace veldo::app
