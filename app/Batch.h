// TBatchForm: "Batch Conversion Output Window", the log and progress bar of
// the batch conversions and of "Convert All to Bitmap". The conversions run
// off the GUI thread, so the windows stay responsive and repaint: one file
// after another, or read and written unseen on a pool of workers and put in
// place one after another (see RunInOrder); either way log lines arrive in
// input order. The notices a run raises are counted and handed over once,
// when it ends.
#pragma once

#include "model/Notice.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <string>

class QPlainTextEdit;
class QProgressBar;
class QThread;

namespace veldo::app {

class BatchForm : public QWidget {
    Q_OBJECT
public:
    explicit BatchForm(QWidget* parent);
    ~BatchForm() override;

    void addLine(const QString& line);
    void clearLog();
    // The progress bar back at the start; its end, the index of the last file.
    void resetProgress();
    void setProgressMaximum(int maximum);

    // Runs job(0) .. job(count - 1) in turn off the GUI thread; each returns
    // a log line, or empty for none. The progress bar shows the index of the
    // file in hand. The first error stops the run: its class name and message
    // go to onError on the GUI thread and no "-Done-" is written; otherwise
    // "-Done-" ends the log. Refused while a run is going on. The notices a
    // job hands to its notifier are shown when the run ends (noticesRaised).
    using Job = std::function<std::string(int index, const Notifier& notify)>;
    using OnError = std::function<void(const QString& className, const QString& message)>;
    bool run(int count, Job job, OnError onError);
    // A run whose jobs raise no notices.
    bool run(int count, std::function<std::string(int)> job, OnError onError);

    // A run in two steps per file, for jobs that may run on several threads
    // at once: stage(index, worker, notify) reads the file and writes its
    // output where nobody sees it yet, on up to `jobs` workers (worker is the
    // worker's number, below jobs, for what a worker keeps of its own, such
    // as an open container), and returns the commit, which puts the output
    // in place and gives the log line (empty for none). Commits run one after
    // another in input order, each after the notices its staging raised; the
    // log, the notices, the files and the error that stops a run are those of
    // a run with one job. Progress, the first error and stop() as for run();
    // what the workers staged past the file that stopped the run is dropped
    // unwritten.
    using Commit = std::function<std::string()>;
    using StagedJob = std::function<Commit(int index, unsigned worker, const Notifier& notify)>;
    bool runStaged(int count, unsigned jobs, StagedJob stage, OnError onError);
    bool busy() const { return busy_; }
    // Stops a run after the file in hand and waits for it; nothing more of the
    // run reaches the window.
    void stop();

signals:
    // The notices of a run that ended (each distinct text once, with its count).
    void noticesRaised(const QStringList& lines);
    void runFinished();

private:
    QPlainTextEdit* log_;    // Memo1
    QProgressBar* progress_; // ProgressBar1
    QThread* worker_ = nullptr;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false}; // the window is going: stop after the file in hand
};

} // namespace veldo::app
