#include "app/Batch.h"

#include "app/Notices.h"
#include "model/Errors.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace veldo::app {

BatchForm::BatchForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("BatchForm");
    setWindowTitle("Batch Conversion Output Window");
    resize(493, 273);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ProgressBar1);
}

BatchForm::~BatchForm() {
    stop();
}

void BatchForm::stop() {
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
}

void BatchForm::addLine(const QString& line) {
    Memo1->appendPlainText(line);
}

void BatchForm::clearLog() {
    Memo1->clear();
}

bool BatchForm::run(int count, std::function<std::string(int)> job, OnError onError) {
    return run(
        count, [job = std::move(job)](int i, const Notifier&) { return job(i); }, std::move(onError));
}

bool BatchForm::run(int count, Job job, OnError onError) {
    if (busy_) return false;
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
    busy_ = true;
    cancel_ = false;
    worker_ = QThread::create([this, count, job = std::move(job), onError = std::move(onError)] {
        NoticeTally notices;
        const Notifier notify = notices.notifier();
        for (int i = 0; i < count; ++i) {
            if (cancel_) return;
            QMetaObject::invokeMethod(
                this, [this, i] { ProgressBar1->setValue(i); }, Qt::QueuedConnection);
            QString className, message;
            std::string line;
            try {
                line = job(i, notify);
            } catch (const Exception& e) {
                className = e.ClassName(), message = QString::fromStdString(e.what());
            } catch (const std::exception& e) {
                className = "Exception", message = QString::fromStdString(e.what());
            }
            if (!className.isEmpty()) {
                QMetaObject::invokeMethod(
                    this,
                    [this, onError, className, message, lines = NoticeLines(notices)] {
                        busy_ = false;
                        if (!lines.isEmpty()) emit noticesRaised(lines);
                        onError(className, message);
                        emit runFinished();
                    },
                    Qt::QueuedConnection);
                return;
            }
            if (!line.empty())
                QMetaObject::invokeMethod(
                    this, [this, text = QString::fromStdString(line)] { addLine(text); },
                    Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, lines = NoticeLines(notices)] {
                addLine("-Done-");
                ProgressBar1->setValue(ProgressBar1->maximum());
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
