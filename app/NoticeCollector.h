// NoticeCollector: where the core's notices go on the GUI thread. Notices
// raised during a command are counted and shown in one box when the
// outermost command ends; others when control returns to the event loop.
// Worker threads hand theirs over (add) with their results. While a box of
// notices is open, notices raised meanwhile wait for it to close.
#pragma once

#include "model/Notice.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <utility>

namespace veldo::app {

class NoticeCollector : public QObject {
    Q_OBJECT
public:
    // show puts the lines of one box on screen (and returns when it closes).
    explicit NoticeCollector(std::function<void(const QString& text)> show, QObject* parent = nullptr);

    // The notifier the core is given during GUI-thread commands.
    Notifier notifier() {
        return [this](const std::string& text) { add(text); };
    }
    void add(const std::string& text);
    void add(const QStringList& lines);

    // A command: its notices are shown when the outermost one ends.
    class Scope {
    public:
        explicit Scope(NoticeCollector& c) : c_(c) { ++c_.depth_; }
        ~Scope() {
            if (--c_.depth_ == 0) c_.flush();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        NoticeCollector& c_;
    };
    // A command of its own inside another (a modal window whose buttons are
    // commands): its notices are shown at once, not when the outer one ends.
    class Detached {
    public:
        explicit Detached(NoticeCollector& c) : c_(c), depth_(std::exchange(c.depth_, 0)) {}
        ~Detached() { c_.depth_ = depth_; }
        Detached(const Detached&) = delete;
        Detached& operator=(const Detached&) = delete;

    private:
        NoticeCollector& c_;
        int depth_;
    };

private:
    void flush();
    std::function<void(const QString&)> show_;
    NoticeTally notices_;
    int depth_ = 0;
    bool flushQueued_ = false;
    bool showing_ = false;
};

} // namespace veldo::app
