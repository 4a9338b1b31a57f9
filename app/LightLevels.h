// "Veldo - Light Levels": the cell the main window shows, side by side at
// all 64 light levels of the current colour map (0, the darkest, first), as
// the game's software renderer lights an 8-bit texture. Textures of other
// depths are not lit: the window says so and shows nothing.
#pragma once

#include "colormap/ColorMap.h"
#include "model/Raster.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QLabel;

namespace veldo::app {

class LightStrip;

class LightLevelsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLevels = 64;
    // The longest side a level is shown at; smaller cells are shown at the
    // largest whole multiple of their size that fits, larger ones are
    // sampled down (texel by texel: indices are never blended).
    static constexpr int kTile = 96;

    explicit LightLevelsWindow(QWidget* parent);

    // An 8-bit cell (its indices; its own palette is not used) in the colour
    // map's base palette lit to each level; keyIndex, when 0..255, shows
    // through to the checkerboard. caption says which cell and mip it is.
    void setCell(const Raster& cell, const TCMP& cmp, int keyIndex, const QString& caption);
    // Nothing to show, and why.
    void clearCell(const QString& why);

    // The levels as shown, 0 first; empty when there is nothing to show.
    const std::vector<QImage>& levels() const { return levels_; }

signals:
    // A level's tile was clicked.
    void levelClicked(int level);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* caption_; // LightLevelsCaption
    std::vector<QImage> levels_;
    LightStrip* strip_;
};

} // namespace veldo::app
