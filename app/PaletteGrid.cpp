/*
 * Paints the palette from the callback as a 16 by 16 grid and keeps one current cell index, moved
 * by left clicks or arrow keys. Clicks, keys and setCurrentCell all pass through the clamping in
 * setCurrentCell, so the index stays from 0 to 255. cellFocused is sent only while the grid has
 * the focus or when it gains it.
 */
#include "app/PaletteGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace veldo::app {

namespace {
constexpr int kColumns = 16;
constexpr int kCell = 14;
} // namespace

PaletteGrid::PaletteGrid(QWidget* parent, std::function<TCMPPal()> palette)
    : QWidget(parent), palette_(std::move(palette)) {
    setObjectName("gridPalette");
    setFixedSize(kColumns * kCell, kColumns * kCell);
    setFocusPolicy(Qt::StrongFocus);
}

void PaletteGrid::setCurrentCell(int column, int row) {
    // Clamping keeps moves at an edge in place: Left at column 0 gives -1, clamped back to 0.
    // Example: column 3, row 2 gives 2*16+3 = 35.
    current_ = std::clamp(row, 0, kColumns - 1) * kColumns + std::clamp(column, 0, kColumns - 1);
    update();
    if (hasFocus()) emit cellFocused(current_);
}

void PaletteGrid::paintEvent(QPaintEvent*) {
    const TCMPPal pal = palette_();
    QPainter p(this);
    // The palette is fetched from the callback on each paint, so its changes show on the next
    // update.
    for (int i = 0; i < 256; ++i) {
        const RGBTriple c = pal[std::size_t(i)];
        p.fillRect((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell, QColor(c.r, c.g, c.b));
    }
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect((current_ % kColumns) * kCell, (current_ / kColumns) * kCell, kCell - 1, kCell - 1);
    }
}

void PaletteGrid::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) setCurrentCell(pos.x() / kCell, pos.y() / kCell);
}

void PaletteGrid::keyPressEvent(QKeyEvent* event) {
    int column = current_ % kColumns, row = current_ / kColumns;
    switch (event->key()) {
    case Qt::Key_Left:
        --column;
        break;
    case Qt::Key_Right:
        ++column;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrentCell(column, row);
}

void PaletteGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit cellFocused(current_);
    update();
}

} // namespace veldo::app
