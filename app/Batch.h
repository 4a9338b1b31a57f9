// TBatchForm: "Batch Conversion Output Window", the log and progress bar of
// the batch conversions and of "Convert All to Bitmap". The conversions run
// on a worker thread, one file after another, so the windows stay responsive
// and repaint; log lines arrive in the order the files are converted. The
// notices a run raises are counted and handed over once, when it ends.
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
