#include "app/PaletteGrid.h"

#include <QPainter>

namespace veldo::app {

PaletteGrid::PaletteGrid(QWidget* parent, std::function<TCMPPal()> palette)
    : QWidget(parent), palette_(std::move(palette)) {
    setObjectName("gridPalette");
}

void PaletteGrid::paintEvent(QPaintEvent*) {
    const TCMPPal pal = palette_();
    QPainter p(this);
    const double cw = width() / 16.0, ch = height() / 16.0;
    for (int i = 0; i < 256; ++i) {
        const RGBTriple c = pal[std::size_t(i)];
        const QRectF cell((i % 16) * cw, (i / 16) * ch, cw, ch);
        p.fillRect(cell, QColor(c.r, c.g, c.b));
    }
}

} // namespace veldo::app
