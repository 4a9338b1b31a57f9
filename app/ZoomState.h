// ZoomState: how large the picture view shows a texture, as a value. Either
// fitted to the view (as large as the view allows, whole multiples only for a
// texture smaller than it) or a factor chosen by the user. The stepping
// commands go through one ladder of factors; the 10-pixel commands grow or
// shrink the shown width. Every size is worked out from the picture's size,
// the view's and the state: never from a widget's size.
#pragma once

#include <QSize>
#include <QString>

#include <span>

namespace veldo::app {

class ZoomState {
public:
    enum class Mode { Fit, Factor };

    // Fitted to the view: how every texture opens at first.
    ZoomState() = default;
    static ZoomState Fitted() { return ZoomState(); }
    static ZoomState At(double factor);

    Mode mode() const { return mode_; }
    bool fitted() const { return mode_ == Mode::Fit; }
    // The factor the picture is shown at in a view of that size.
    double factor(QSize picture, QSize view) const;
    // The size the picture is shown at, at least 1 x 1.
    QSize shownSize(QSize picture, QSize view) const;

    // Steps factors up the ladder (down when negative) from the size shown;
    // a factor that rounds to the size shown is no step. Stops at either
    // end and below a side of kMaxZoomedSide; the state as it is when no
    // step can be taken.
    ZoomState stepped(int steps, QSize picture, QSize view) const;
    // The width shown grown by pixels (shrunk when negative), the height
    // following; shrinking never goes below 1:1: the factor shown is kept.
    ZoomState grown(int pixels, QSize picture, QSize view) const;

    // The factor as the status bar shows it: "200%", "67%", "6.3%".
    static QString PercentText(double factor);
    // The factors the stepping commands go through: fractions below 1:1
    // for textures larger than the screen, whole multiples above it so that
    // texels stay square.
    static std::span<const double> Steps();
    // Stepping never makes a side longer than this many pixels.
    static constexpr double kMaxZoomedSide = 32768;

    bool operator==(const ZoomState&) const = default;

private:
    Mode mode_ = Mode::Fit;
    double factor_ = 1; // when mode_ is Factor
};

} // namespace veldo::app
