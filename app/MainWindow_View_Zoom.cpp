// The main window's zoom: the Zoom menu, the zoom kept from file to file as a
// ZoomState, the Ctrl+wheel, panning by dragging and double-click.
#include "app/MainWindow_p.h"

#include "app/ImageArea.h"
#include "app/PaletteGrid.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

#include <cmath>

namespace veldo::app {

namespace {
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
} // namespace

void MainWindowPrivate::createZoomMenu(QMenu* tools) {
    QMenu* zoom = tools->addMenu("Zoom");
    zoom->setObjectName("Zoom1");
    QAction* in = makeAction("In1", "In", [this] { In1Click(); });
    in->setShortcut(QKeySequence(Qt::Key_Equal));
    QAction* out = makeAction("Out1", "Out", [this] { Out1Click(); });
    out->setShortcut(QKeySequence(Qt::Key_Minus));
    QAction* home = makeAction("Home1", "Home", [this] { Home1Click(); });
    home->setShortcut(QKeySequence(Qt::Key_0));
    zoom->addActions({in, out, home});
    // Stepping through the zoom factors, below 1:1 too; "-" itself keeps Out.
    zoom->addSeparator();
    QAction* stepIn = makeAction("ZoomStepIn1", "Step In", [this] { stepZoom(1); });
    stepIn->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                          QKeySequence(QKeySequence::ZoomIn)});
    QAction* stepOut = makeAction("ZoomStepOut1", "Step Out", [this] { stepZoom(-1); });
    stepOut->setShortcuts(
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)});
    QAction* fit = makeAction("FitToWindow1", "Fit to Window", [this] { zoomToFit(); });
    fit->setShortcuts({QKeySequence(Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_0)});
    QAction* actual = makeAction("ActualSize1", "Actual Size (100%)", [this] { zoomToActualSize(); });
    actual->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::Key_1)});
    zoom->addActions({stepIn, stepOut, fit, actual});
}

QSize MainWindowPrivate::viewSize() const {
    // Before the window is first laid out the view has no size of its own
    // yet: it is taken as the size a window opens with.
    if (!scrollArea_->isVisible()) {
        const int frame = 2 * viewFrame_->frameWidth() + 4;
        return QSize(kFirstView - frame, kFirstView - frame);
    }
    return scrollArea_->maximumViewportSize();
}

QSize MainWindowPrivate::pictureSize() const {
    return image_->pictureSize();
}

void MainWindowPrivate::applyZoom() {
    const QSize picture = pictureSize(), view = viewSize();
    const QSize shown = zoom_.shownSize(picture, view);
    picturePanel_->resize(shown);
    image_->setGeometry(0, 0, shown.width(), shown.height());
    if (!statusPanels_[2]) return; // still being built
    if (picture.isEmpty())
        statusPanels_[2]->clear();
    else
        statusPanels_[2]->setText(ZoomState::PercentText(zoom_.factor(picture, view)));
}

void MainWindowPrivate::zoomToFit() {
    zoom_ = ZoomState::Fitted();
    applyZoom();
}

void MainWindowPrivate::zoomToActualSize() {
    zoom_ = ZoomState::At(1);
    applyZoom();
}

void MainWindowPrivate::stepZoom(int steps, QPoint anchor) {
    const QSize picture = pictureSize();
    const ZoomState next = zoom_.stepped(steps, picture, viewSize());
    if (picture.isEmpty() || next == zoom_) return;
    zoom_ = next;
    // The texel under the anchor (the mouse, or the middle of the view)
    // stays under it.
    QWidget* view = scrollArea_->viewport();
    if (anchor.x() < 0) anchor = view->rect().center();
    const QPointF inPanel = anchor - picturePanel_->pos();
    const QPointF share(inPanel.x() / picturePanel_->width(), inPanel.y() / picturePanel_->height());
    applyZoom();
    scrollArea_->horizontalScrollBar()->setValue(int(share.x() * picturePanel_->width() - anchor.x()));
    scrollArea_->verticalScrollBar()->setValue(int(share.y() * picturePanel_->height() - anchor.y()));
}

// In and Out grow and shrink the picture by 10 pixels a side; Out stops at 1:1.
void MainWindowPrivate::In1Click() {
    if (!image_->hasPicture()) return; // no picture: no ratio to keep
    zoom_ = zoom_.grown(10, pictureSize(), viewSize());
    applyZoom();
}

void MainWindowPrivate::Out1Click() {
    if (!image_->hasPicture()) return;
    zoom_ = zoom_.grown(-10, pictureSize(), viewSize());
    applyZoom();
}

void MainWindowPrivate::Home1Click() {
    zoomToActualSize();
}

bool MainWindowPrivate::panEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton) return false;
        dragFrom_ = mouse->globalPosition().toPoint();
        dragScroll_ = {scrollArea_->horizontalScrollBar()->value(),
                       scrollArea_->verticalScrollBar()->value()};
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragFrom_.x() < 0 || !(mouse->buttons() & (Qt::LeftButton | Qt::MiddleButton))) return false;
        // The picture follows the mouse.
        const QPoint moved = mouse->globalPosition().toPoint() - dragFrom_;
        scrollArea_->horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
        scrollArea_->verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
        return false; // the readout follows the mouse too
    }
    case QEvent::MouseButtonRelease:
        dragFrom_ = QPoint(-1, -1);
        return false;
    case QEvent::MouseButtonDblClick: {
        // Double-click: fit to the window, or 1:1 when fitted already.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        if (zoom_.fitted() && image_->hasPicture() && zoom_.factor(pictureSize(), viewSize()) != 1)
            zoomToActualSize();
        else
            zoomToFit();
        return true;
    }
    default:
        return false;
    }
}

bool MainWindowPrivate::filterEvent(QObject* watched, QEvent* event) {
    if ((watched == image_ || watched == scrollArea_->viewport()) && panEvent(event)) return true;
    // Keys a control uses itself are not file commands while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && (watched == cellSlider_ || watched == mipSlider_ ||
                                                      watched == cellRate_ || watched == paletteGrid_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End ||
            key == Qt::Key_Backspace || key == Qt::Key_Space) {
            event->accept();
            return true;
        }
    }
    if (watched == scrollArea_->viewport()) {
        if (event->type() == QEvent::Resize && zoom_.fitted()) applyZoom();
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                // Fine-grained wheels and touchpads add up to whole notches.
                wheelAngle_ += wheel->angleDelta().y();
                const int notches = wheelAngle_ / kWheelNotch;
                wheelAngle_ -= notches * kWheelNotch;
                stepZoom(notches, wheel->position().toPoint());
                return true;
            }
        }
    }
    return false;
}

} // namespace veldo::app
