/*
 * Shows one 8-bit cell lit at each of kLevels light levels of a colour map, as clickable tiles.
 * setCell builds a small index image once, then for each level copies it with a colour table taken
 * from a remapped copy of the map. It stores the images in levels_ and hands LightStrip a pointer
 * to that vector. The strip lays tiles out in as many columns as its width allows, reports its
 * height for a given width so the scroll area can size it, and maps a click back to a level.
 * clearCell empties the vector, and the strip then draws nothing.
 */
#include "app/LightLevels.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace veldo::app {

// The level pictures in rows as wide as the window allows, each with its
// level number under it.
class LightStrip : public QWidget {
public:
    explicit LightStrip(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height follows width, so the resizable scroll area gives the strip as many rows as its
        // width needs.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Called with the level of a tile clicked.
    std::function<void(int)> clicked;

    // Only a pointer is kept: the vector must outlive the strip's use of it, which the window
    // ensures by passing its own member.
    void setLevels(const std::vector<QImage>* levels, int scale) {
        levels_ = levels;
        scale_ = scale;
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QSize c = cell();
        if (c.isEmpty()) return 0;
        // Example: 104-pixel cells in a 500-pixel width give 4 columns, so 64 levels need 16 rows.
        const int columns = std::max(1, width / c.width());
        return int((levels_->size() + std::size_t(columns) - 1) / std::size_t(columns)) * c.height();
    }
    QSize sizeHint() const override {
        const QSize c = cell();
        // Eight columns wide by default.
        return c.isEmpty() ? QSize(0, 0) : QSize(8 * c.width(), heightForWidth(8 * c.width()));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QSize c = cell();
        if (c.isEmpty() || event->button() != Qt::LeftButton) return;
        const int columns = std::max(1, width() / c.width());
        const QPoint at = event->position().toPoint();
        const int col = at.x() / c.width(), row = at.y() / c.height();
        const int level = row * columns + col;
        // Clicks right of the last full column or past the last level are ignored.
        if (col < columns && level >= 0 && std::size_t(level) < levels_->size() && clicked) clicked(level);
    }
    void paintEvent(QPaintEvent*) override {
        const QSize c = cell();
        if (c.isEmpty()) return;
        QPainter p(this);
        const int columns = std::max(1, width() / c.width());
        // Every level is a copy of one index image, so level 0's size serves for all.
        const QSize shown = levels_->front().size() * scale_;
        QImage checker(2, 2, QImage::Format_RGB32);
        checker.setPixel(0, 0, 0xC0C0C0), checker.setPixel(1, 1, 0xC0C0C0);
        checker.setPixel(1, 0, 0x808080), checker.setPixel(0, 1, 0x808080);
        // A 2×2 pattern scaled to 8×8 gives 4-pixel squares, seen through the key index.
        const QBrush checkerBrush(QPixmap::fromImage(checker.scaled(8, 8)));
        for (std::size_t i = 0; i < levels_->size(); ++i) {
            const int col = int(i) % columns, row = int(i) / columns;
            const QRect picture(QPoint(col * c.width() + kMargin, row * c.height() + kMargin), shown);
            p.fillRect(picture, checkerBrush);
            p.drawImage(picture, (*levels_)[i]); // whole multiples: texel for texel
            // The number sits in the font-height row that cell() reserves below the picture.
            p.drawText(QRect(picture.left(), picture.bottom() + 1, shown.width(), fontMetrics().height()),
                       Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
        }
    }

private:
    static constexpr int kMargin = 4;
    QSize cell() const {
        if (!levels_ || levels_->empty()) return QSize();
        const QSize shown = levels_->front().size() * scale_;
        // The level number must show whole under a narrow picture too.
        const int width = std::max(shown.width(), fontMetrics().horizontalAdvance("00"));
        return QSize(width + 2 * kMargin, shown.height() + fontMetrics().height() + 2 * kMargin);
    }
    const std::vector<QImage>* levels_ = nullptr;
    int scale_ = 1;
};

LightLevelsWindow::LightLevelsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("LightLevels");
    setWindowTitle("Veldo - Light Levels");
    caption_ = new QLabel(this);
    caption_->setObjectName("LightLevelsCaption");
    caption_->setWordWrap(true);
    strip_ = new LightStrip(this);
    strip_->setObjectName("LightStrip");
    strip_->setCursor(Qt::PointingHandCursor);
    strip_->setToolTip("Click a level to show the texture at it");
    // Clicks go out as the window's signal.
    strip_->clicked = [this](int level) { emit levelClicked(level); };

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(strip_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(scroll, 1);
    resize(900, 640);
}

void LightLevelsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, as it does the other tool windows.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LightLevelsWindow::setCell(const Raster& cell, const TCMP& cmp, int keyIndex, const QString& caption) {
    if (cell.pixelFormat() != PixelFormat::pf8bit || cell.Empty()) {
        clearCell("Light levels apply to 8-bit textures only.");
        return;
    }
    // The indices once, sampled down to the tile size when larger.
    const int w = cell.Width(), h = cell.Height();
    // Example: a 256×128 cell gives shrink 0.375, a 96×48 index image, with source row int(y /
    // 0.375) for each row.
    const double shrink = std::min(1.0, double(kTile) / std::max(w, h));
    const int tw = std::max(1, int(w * shrink)), th = std::max(1, int(h * shrink));
    QImage indices(tw, th, QImage::Format_Indexed8);
    for (int y = 0; y < th; ++y) {
        const std::uint8_t* src = cell.ScanLine(std::min(h - 1, int(y / shrink)));
        uchar* dst = indices.scanLine(y);
        for (int x = 0; x < tw; ++x)
            dst[x] = src[std::min(w - 1, int(x / shrink))];
    }
    std::vector<QImage> levels;
    levels.reserve(kLevels);
    for (int level = 0; level < kLevels; ++level) {
        // Each level remaps a copy, so the caller's map is untouched.
        TCMP lit = cmp;
        lit.LightLevelRemap(level);
        const TCMPPal pal = lit.GetRGB();
        QList<QRgb> table(256);
        // A keyIndex outside 0..255 never equals i, so no index is transparent.
        for (int i = 0; i < 256; ++i)
            table[i] = i == keyIndex
                           ? qRgba(0, 0, 0, 0)
                           : qRgb(pal[std::size_t(i)].r, pal[std::size_t(i)].g, pal[std::size_t(i)].b);
        QImage image = indices.copy();
        image.setColorTable(table);
        levels.push_back(std::move(image));
    }
    levels_ = std::move(levels);
    caption_->setText(cmp.HasLightTable ? caption
                                        : caption + " This colour map has no light table: every level looks "
                                                    "the same.");
    // Whole-multiple scale: a 32×16 cell is shown at 3×, a sampled-down one at 1×.
    strip_->setLevels(&levels_, std::max(1, kTile / std::max(tw, th)));
}

void LightLevelsWindow::clearCell(const QString& why) {
    levels_.clear();
    caption_->setText(why);
    strip_->setLevels(&levels_, 1);
}

} // namespace veldo::app
