/*
 * Gathers notices into one tally and shows them through the show callback in batches. A lone add
 * queues one deferred flush; a Scope holds showing back until the outermost one ends. flush drains
 * the tally in a loop, so notices raised while a box is open follow it.
 */
#include "app/NoticeCollector.h"

#include "app/Notices.h"

#include <QTimer>

namespace veldo::app {

NoticeCollector::NoticeCollector(std::function<void(const QString& text)> show, QObject* parent)
    : QObject(parent), show_(std::move(show)) {}

void NoticeCollector::add(const std::string& text) {
    notices_.Add(text);
    if (depth_ > 0 || flushQueued_) return;
    flushQueued_ = true;
    // A zero-delay timer fires once control returns to the event loop, so several adds in one pass
    // share a single flush.
    QTimer::singleShot(0, this, [this] {
        flushQueued_ = false;
        flush();
    });
}

void NoticeCollector::add(const QStringList& lines) {
    Scope scope(*this);
    for (const QString& line : lines)
        notices_.Add(line.toStdString());
}

void NoticeCollector::flush() {
    // A command in hand shows them when it ends; a box in view, when it closes.
    if (depth_ > 0 || showing_) return;
    showing_ = true;
    // Loops because show_ returns only when its box closes; notices added meanwhile form the next
    // box.
    while (!notices_.Empty()) {
        const QStringList lines = NoticeLines(notices_);
        notices_.Clear();
        show_(lines.join('\n'));
    }
    showing_ = false;
}

} // namespace veldo::app
