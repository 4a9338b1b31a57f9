// Dialogs answered by the test: each kind of dialog takes its answers from a
// queue, and the texts of message boxes are recorded. What a test did not
// expect fails it: a dialog with no answer queued, an answer queued that no
// dialog took, a message box the test never read (takeMessages). Each test
// class runs CheckDialogs() in its cleanup() slot:
//
//     void cleanup() { test::CheckDialogs(); }
#pragma once

#include "app/Dialogs.h"

#include <QDialog>
#include <QQueue>
#include <QTest>

#include <functional>
#include <utility>

namespace veldo::test {

// What the scripted dialogs of the test that ended left over.
inline QStringList& DialogsLeftOver() {
    static QStringList leftOver;
    return leftOver;
}

class ScriptedDialogs final : public app::Dialogs {
public:
    QQueue<QString> files;         // openFile and folder answers ("" = cancel)
    QQueue<QStringList> fileLists; // openFiles
    QQueue<QString> saves;         // saveFile paths
    QQueue<QString> saveFilters;   // the filter chosen with each save
    QQueue<QColor> colors;
    QQueue<bool> answers;     // questions
    QStringList messages;     // message boxes shown and not yet taken
    QStringList unexpected;   // dialogs nobody answered
    QStringList filtersAsked; // the filter each file dialog was given
    QStringList asked;        // every dialog asked for, in order: its kind and title

    ScriptedDialogs() = default;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs() override { DialogsLeftOver() << leftOver(); }

    // The message boxes shown since the last call: the test has seen them.
    QStringList takeMessages() { return std::exchange(messages, {}); }

    // Dialogs the test did not expect, answers it queued that nothing took,
    // and message boxes it never read.
    QStringList leftOver() const {
        QStringList out;
        for (const QString& u : unexpected)
            out << "unexpected dialog: " + u;
        const auto unused = [&out](const char* what, qsizetype n) {
            if (n > 0) out << QString("%1 queued %2 answer(s) never used").arg(what).arg(n);
        };
        unused("files", files.size());
        unused("fileLists", fileLists.size());
        unused("saves", saves.size());
        unused("saveFilters", saveFilters.size());
        unused("colors", colors.size());
        unused("answers", answers.size());
        unused("modals", modals.size());
        for (const QString& m : messages)
            out << "message box not checked: " + m;
        return out;
    }

    QStringList startFolders; // the folder each open dialog started in
    QString openFile(QWidget*, const QString& title, const QString& filter,
                     const QString& startIn = QString()) override {
        filtersAsked << filter;
        startFolders << startIn;
        return take(files, "openFile " + title);
    }
    QStringList openFiles(QWidget*, const QString& title, const QString& filter) override {
        filtersAsked << filter;
        return take(fileLists, "openFiles " + title);
    }
    QStringList proposedNames;  // the name each save dialog proposed
    QStringList initialFilters; // the filter each save dialog started with
    QString saveFile(QWidget*, const QString& title, const QString& filter, QString* selected,
                     const QString& proposed = QString()) override {
        filtersAsked << filter;
        proposedNames << proposed;
        initialFilters << (selected ? *selected : QString());
        if (selected && !saveFilters.isEmpty()) *selected = saveFilters.dequeue();
        return take(saves, "saveFile " + title);
    }
    QStringList proposedFolders; // the folder each folder dialog proposed
    QString folder(QWidget*, const QString& title, const QString& proposed = QString()) override {
        proposedFolders << proposed;
        return take(files, "folder " + title);
    }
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
        asked << "modal " + dialog->objectName();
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
        asked << what;
        if (queue.isEmpty()) {
            unexpected << what;
            return T();
        }
        return queue.dequeue();
    }
};

// Fails the test that just ended when its dialogs left anything over; for
// the cleanup() slot of every desktop test class. A test that failed already
// is not failed again for the answers its early end left unused.
inline void CheckDialogs() {
    const QStringList leftOver = std::exchange(DialogsLeftOver(), {});
    if (QTest::currentTestFailed()) return;
    QVERIFY2(leftOver.isEmpty(), qPrintable(leftOver.join("\n")));
}

} // namespace veldo::test
