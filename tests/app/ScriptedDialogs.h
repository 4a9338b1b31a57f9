// Dialogs answered by the test: each kind of dialog takes its answers from a
// queue; a dialog with no answer queued is recorded as unexpected, and the
// texts of message boxes are recorded.
#pragma once

#include "app/Dialogs.h"

#include <QDialog>
#include <QQueue>

#include <functional>

namespace veldo::test {

class ScriptedDialogs final : public app::Dialogs {
public:
    QQueue<QString> files;         // openFile and folder answers ("" = cancel)
    QQueue<QStringList> fileLists; // openFiles
    QQueue<QString> saves;         // saveFile paths
    QQueue<QString> saveFilters;   // the filter chosen with each save
    QQueue<QColor> colors;
    QQueue<bool> answers;     // questions
    QStringList messages;     // message boxes shown
    QStringList unexpected;   // dialogs nobody answered
    QStringList filtersAsked; // the filter each file dialog was given

    QString openFile(QWidget*, const QString& title, const QString& filter) override {
        filtersAsked << filter;
        return take(files, "openFile " + title);
    }
    QStringList openFiles(QWidget*, const QString& title, const QString& filter) override {
        filtersAsked << filter;
        return take(fileLists, "openFiles " + title);
    }
    QStringList proposedNames; // the name each save dialog proposed
    QString saveFile(QWidget*, const QString& title, const QString& filter, QString* selected,
                     const QString& proposed = QString()) override {
        filtersAsked << filter;
        proposedNames << proposed;
        if (selected && !saveFilters.isEmpty()) *selected = saveFilters.dequeue();
        return take(saves, "saveFile " + title);
    }
    QString folder(QWidget*, const QString& title) override { return take(files, "folder " + title); }
    QColor color(QWidget*, const QColor&) override { return take(colors, "color"); }
    void message(QWidget*, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString& text) override {
        questions << text;
        return take(answers, "question " + text);
    }
    // Each modal window is handed to the next function queued, which works it
    // as a user would and returns its result code.
    QQueue<std::function<int(QDialog*)>> modals;
    QStringList questions;
    int runModal(QDialog* dialog) override {
        if (modals.isEmpty()) {
            unexpected << "modal " + dialog->objectName();
            return 0;
        }
        dialog->show();
        const int result = modals.dequeue()(dialog);
        dialog->hide();
        return result;
    }

private:
    template <class T> T take(QQueue<T>& queue, const QString& what) {
        if (queue.isEmpty()) {
            unexpected << what;
            return T();
        }
        return queue.dequeue();
    }
};

} // namespace veldo::test
