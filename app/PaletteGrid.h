// gridPalette: the 256 colours of a palette as a 16 x 16 grid, index 0 at the
// top left, row by row.
#pragma once

#include "model/Raster.h"

#include <QWidget>

#include <functional>

namespace veldo::app {

class PaletteGrid : public QWidget {
    Q_OBJECT
public:
    PaletteGrid(QWidget* parent, std::function<TCMPPal()> palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<TCMPPal()> palette_;
};

} // namespace veldo::app
