#include "app/TextureLoader.h"

#include "app/Notices.h"
#include "model/Errors.h"

#include <QApplication>
#include <QThread>

#include <memory>
#include <new>

namespace veldo::app {

struct TextureLoader::Outcome {
    Apply apply; // empty when reading failed
    QString className, message;
    QStringList notices;
};

TextureLoader::TextureLoader(Deliver deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)) {}

TextureLoader::~TextureLoader() {
    // No worker may reach this object once it goes.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
    if (busy_) QApplication::restoreOverrideCursor();
}

void TextureLoader::queue(Read read, Failed failed) {
    loads_.push_back({std::move(read), std::move(failed)});
    startNext();
}

void TextureLoader::queue(std::function<Apply()> read, Failed failed) {
    queue([read = std::move(read)](const Notifier&) { return read(); }, std::move(failed));
}

void TextureLoader::startNext() {
    // One file at a time, and never while the last one is being shown (its
    // 8-bit format chooser may be open): files are shown in the order given.
    if (busy_ || loads_.empty()) return;
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker_ = QThread::create([this, read = loads_.front().read] {
        auto outcome = std::make_shared<Outcome>();
        NoticeTally notices;
        try {
            outcome->apply = read(notices.notifier());
        } catch (const Exception& e) {
            outcome->className = e.ClassName(), outcome->message = QString::fromStdString(e.what());
        } catch (const std::bad_alloc&) {
            outcome->className = "EOutOfMemory", outcome->message = "Out of memory";
        } catch (const std::exception& e) {
            outcome->className = "Exception", outcome->message = QString::fromStdString(e.what());
        }
        outcome->notices = NoticeLines(notices);
        // The loader waits for this thread before it goes, so it is there.
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(*outcome); }, Qt::QueuedConnection);
    });
    worker_->start();
}

void TextureLoader::finish(Outcome& outcome) {
    const Failed failed = loads_.front().failed;
    if (outcome.apply)
        deliver_(outcome.notices, outcome.apply);
    else
        deliver_(outcome.notices, [&] { failed(outcome.className, outcome.message); });
    loads_.pop_front();
    busy_ = false;
    QApplication::restoreOverrideCursor();
    startNext();
    if (loads_.empty()) emit allLoaded();
}

} // namespace veldo::app
