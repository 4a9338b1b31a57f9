/*
 * Works out the factor and size a picture is shown at from the picture's size, the view's size and
 * the state. It also builds the new states for the stepping and growing commands, each a Factor
 * state made by At. Stepping walks kSteps and compares each rung's rounded longer side with the
 * longer side now shown, so a rung that rounds to the size already shown is passed over.
 */
#include "app/ZoomState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace veldo::app {

namespace {

constexpr double kSteps[] = {1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1,  2,  3,
                             4,        5,       6,       8,       10,      12,      16,      20, 24, 32};

// Rounded to the nearest pixel and kept at least 1, so a 3-pixel side at 1/16 (0.1875) gives 1
// rather than 0.
int Scaled(int side, double factor) {
    return std::max(1, int(std::lround(side * factor)));
}

} // namespace

ZoomState ZoomState::At(double factor) {
    ZoomState z;
    z.mode_ = Mode::Factor;
    z.factor_ = factor;
    return z;
}

std::span<const double> ZoomState::Steps() {
    return kSteps;
}

double ZoomState::factor(QSize picture, QSize view) const {
    if (mode_ == Mode::Factor) return factor_;
    if (picture.isEmpty() || view.isEmpty()) return 1;
    // The tighter axis decides: a 100 x 50 picture in a 350 x 400 view gives min(3.5, 8) = 3.5,
    // floored to 3; in a 50 x 400 view it gives 0.5, kept as it is.
    const double f =
        std::min(double(view.width()) / picture.width(), double(view.height()) / picture.height());
    // A picture smaller than the view grows by whole multiples only.
    return f >= 1 ? std::floor(f) : f;
}

QSize ZoomState::shownSize(QSize picture, QSize view) const {
    if (picture.isEmpty()) return QSize(1, 1);
    const double f = factor(picture, view);
    if (mode_ == Mode::Fit)
        // Truncated: a fitted picture never passes the view's edge.
        return QSize(std::max(1, int(picture.width() * f)), std::max(1, int(picture.height() * f)));
    return QSize(Scaled(picture.width(), f), Scaled(picture.height(), f));
}

ZoomState ZoomState::stepped(int steps, QSize picture, QSize view) const {
    if (picture.isEmpty() || steps == 0) return *this;
    // Steps are taken on the longer side, whose size the factor sets most
    // precisely.
    const int side = std::max(picture.width(), picture.height());
    const QSize shown = shownSize(picture, view);
    // On a square picture the width is used.
    int current = picture.width() >= picture.height() ? shown.width() : shown.height();
    double factor = 0;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0) {
            const auto* next = std::find_if(std::begin(kSteps), std::end(kSteps),
                                            [&](double f) { return Scaled(side, f) > current; });
            // Past the last rung, or past kMaxZoomedSide, the loop stops and keeps the steps
            // already taken: a 2048-pixel side may reach 16 (32768) but not 20 (40960).
            if (next == std::end(kSteps) || side * *next > kMaxZoomedSide) break;
            factor = *next;
        } else {
            const auto prev = std::find_if(std::rbegin(kSteps), std::rend(kSteps),
                                           [&](double f) { return Scaled(side, f) < current; });
            if (prev == std::rend(kSteps)) break;
            factor = *prev;
        }
        current = Scaled(side, factor);
    }
    // factor stays 0 only when no step was taken, so a Fit state is returned unchanged as well.
    return factor == 0 ? *this : At(factor);
}

ZoomState ZoomState::grown(int pixels, QSize picture, QSize view) const {
    if (picture.isEmpty()) return *this;
    const int width = shownSize(picture, view).width() + pixels;
    // Shrinking to below the picture's own width keeps the factor shown now: a 64-wide picture
    // shown 70 wide, shrunk by 10, gives 60 < 64.
    if (pixels < 0 && width < picture.width()) return At(factor(picture, view));
    return At(double(width) / picture.width());
}

QString ZoomState::PercentText(double factor) {
    const double percent = 100.0 * factor;
    // 2 gives "200%" and 2/3 gives "67%"; only factors below 0.1 keep one decimal.
    return (percent < 10 ? QString::number(percent, 'f', 1) : QString::number(qRound(percent))) + "%";
}

} // namespace veldo::app
