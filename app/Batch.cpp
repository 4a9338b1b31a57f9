/*
 * Shows a conversion run's log and progress in a window of its own and runs the conversion on one
 * QThread per run. Both run() overloads wrap their job into a StagedJob and go through
 * runStaged(), whose thread hands the files to RunInOrder: staging may happen on several workers,
 * and commits happen one by one in index order. Progress, log lines and the end of the run reach
 * the GUI thread only as queued calls. busy_ is set when a run starts and cleared by the queued
 * end-of-run call; cancel_ is set by stop(), which the destructor calls, so no run outlives the
 * window.
 */
#include "app/Batch.h"

#include "app/Notices.h"
#include "model/Errors.h"
#include "model/WorkerPool.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace veldo::app {

// A top-level window of its own, with only the minimise and close buttons in its title bar.
BatchForm::BatchForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("BatchForm");
    setWindowTitle("Batch Conversion Output Window");
    resize(493, 273);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("Memo1");
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    progress_->setFixedHeight(16);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The log takes all the height the window gains; the progress bar stays 16 pixels high under
    // it.
    layout->addWidget(log_, 1);
    layout->addWidget(progress_);
}

BatchForm::~BatchForm() {
    stop();
}

// Setting cancel_ before the wait lets RunInOrder stop after the file in hand and the thread
// return without posting its end; with no run going, only the flag is set.
void BatchForm::stop() {
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
}

void BatchForm::addLine(const QString& line) {
    log_->appendPlainText(line);
}

void BatchForm::resetProgress() {
    progress_->setValue(0);
}

void BatchForm::setProgressMaximum(int maximum) {
    progress_->setMaximum(maximum);
}

void BatchForm::clearLog() {
    log_->clear();
}

bool BatchForm::run(int count, std::function<std::string(int)> job, OnError onError) {
    return run(
        count, [job = std::move(job)](int i, const Notifier&) { return job(i); }, std::move(onError));
}

// The job runs while staging and the commit only hands back the line it made, so with one worker
// this is a plain loop over the files in input order.
bool BatchForm::run(int count, Job job, OnError onError) {
    // One file after another on the run's thread: staging and commit in one.
    return runStaged(
        count, 1,
        [job = std::move(job)](int i, unsigned, const Notifier& notify) -> Commit {
            return [line = job(i, notify)] { return line; };
        },
        std::move(onError));
}

bool BatchForm::runStaged(int count, unsigned jobs, StagedJob stage, OnError onError) {
    // busy_ is cleared only by the queued end-of-run call, so a second call made before that has
    // been handled is refused.
    if (busy_) return false;
    // A finished run's thread object is kept until the next run or stop(); here it is waited for,
    // because it may still be returning from its last queued post, and then deleted.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
    busy_ = true;
    cancel_ = false;
    // The jobs are let go of as the run ends (with what they hold, an open
    // container, say), not when the next run starts.
    auto jobsHeld = std::make_shared<StagedJob>(std::move(stage));
    // The thread holds the job through a shared pointer so that it can empty it itself at the end
    // of the run, releasing everything the job's captures hold.
    worker_ = QThread::create([this, count, jobs, stage = std::move(jobsHeld), onError = std::move(onError)] {
        NoticeTally notices;
        const Notifier notify = notices.notifier();
        // A file staged, or the error that stopped its staging, with the
        // notices it raised.
        struct Staged {
            Commit commit;
            std::exception_ptr error;
            DeferredNotices notices;
        };
        QString className, message;
        try {
            // A negative count is taken as zero files. RunInOrder is passed cancel_ so that stop()
            // can end the loop between files.
            RunInOrder(
                std::size_t(std::max(count, 0)), jobs,
                [&](std::size_t i, unsigned worker) {
                    Staged staged;
                    try {
                        // Any error is caught here and carried to the commit step of its own
                        // index, so the error that ends the run is that of the lowest index, as it
                        // would be with one worker.
                        staged.commit = (*stage)(int(i), worker, staged.notices.notifier());
                    } catch (...) {
                        staged.error = std::current_exception();
                    }
                    return staged;
                },
                [&](std::size_t i, Staged staged) {
                    // Progress shows the index of the file being committed: 0 for the first file,
                    // count - 1 for the last.
                    QMetaObject::invokeMethod(
                        this, [this, i] { progress_->setValue(int(i)); }, Qt::QueuedConnection);
                    // The notices are replayed before the error is rethrown, so a failing file's
                    // notices are still counted.
                    staged.notices.Replay(notify);
                    if (staged.error) std::rethrow_exception(staged.error);
                    // A staging that returned no commit gives no log line.
                    const std::string line = staged.commit ? staged.commit() : std::string();
                    if (!line.empty())
                        QMetaObject::invokeMethod(
                            this, [this, text = QString::fromStdString(line)] { addLine(text); },
                            Qt::QueuedConnection);
                },
                &cancel_);
        } catch (const Exception& e) {
            className = e.ClassName(), message = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            // Errors that are not an Exception are reported under the class name "Exception".
            className = "Exception", message = QString::fromStdString(e.what());
        }
        *stage = nullptr;
        // After stop() nothing is posted to the window, not even the end of the run.
        if (cancel_) return;
        if (!className.isEmpty()) {
            QMetaObject::invokeMethod(
                this,
                [this, onError, className, message, lines = NoticeLines(notices)] {
                    // busy_ is cleared before onError runs, so the handler may start another run;
                    // runStaged then waits for this thread to return.
                    busy_ = false;
                    if (!lines.isEmpty()) emit noticesRaised(lines);
                    onError(className, message);
                    emit runFinished();
                },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, lines = NoticeLines(notices)] {
                // "-Done-" is written only when no error stopped the run, and the bar is filled to
                // its maximum whatever index it last showed.
                addLine("-Done-");
                progress_->setValue(progress_->maximum());
                busy_ = false;
                if (!lines.isEmpty()) emit noticesRaised(lines);
                emit runFinished();
            },
            Qt::QueuedConnection);
    });
    worker_->start();
    return true;
}

} // namespace veldo::app
