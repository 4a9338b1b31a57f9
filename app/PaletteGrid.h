// gridPalette: the 256 colours of a palette as a 16 x 16 grid of 14 x 14
// cells, index 0 at the top left, row by row. The current cell is chosen by
// clicking or with the arrow keys; while the grid has the focus it reports
// its current cell.
#pragma once

#include "model/Raster.h"

#include <QWidget>

#include <functional>

namespace veldo::app {

class PaletteGrid : public QWidget {
    Q_OBJECT
public:
    PaletteGrid(QWidget* parent, std::function<TCMPPal()> palette);

    int currentCell() const { return current_; }
    void setCurrentCell(int column, int row);

signals:
    // The focused cell: its index, row x 16 + column.
    void cellFocused(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::function<TCMPPal()> palette_;
    int current_ = 0;
};

} // namespace veldo::app
