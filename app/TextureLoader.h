// TextureLoader: reads files off the GUI thread, one after another, in the
// order they were queued. A read runs on a worker thread and returns what to
// do with its result on the GUI thread; the notices it raised and the step
// (its result applied, or its error handed to the caller's failure handler)
// are given to the deliver function there, so the owner shows them as one
// command. Nothing on screen changes until a file has been read whole, and
// the next read starts only once the last result has been applied (which may
// open a box). The loader waits for its worker before it goes.
#pragma once

#include "model/Notice.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

class QThread;

namespace veldo::app {

class TextureLoader : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void()>;
    using Read = std::function<Apply(const Notifier& notify)>;
    // The error of a read that threw: its class name and message.
    using Failed = std::function<void(const QString& className, const QString& message)>;
    // Runs step (applying a result, or reporting an error) with the notices
    // the read raised.
    using Deliver = std::function<void(const QStringList& notices, const std::function<void()>& step)>;

    TextureLoader(Deliver deliver, QObject* parent = nullptr);
    ~TextureLoader() override;

    void queue(Read read, Failed failed);
    // A read that raises no notices.
    void queue(std::function<Apply()> read, Failed failed);
    // Whether no read is queued, under way or being applied.
    bool idle() const { return loads_.empty(); }

signals:
    // Every queued file has been read and its result applied.
    void allLoaded();

private:
    struct Load {
        Read read;
        Failed failed;
    };
    struct Outcome;
    void startNext();
    void finish(Outcome& outcome);

    Deliver deliver_;
    std::deque<Load> loads_; // the front one is being read or applied
    QThread* worker_ = nullptr;
    bool busy_ = false;
};

} // namespace veldo::app
