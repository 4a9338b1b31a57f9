// The dialogs and message boxes the windows use, behind one interface, so
// that tests answer them instead of a user (and fail on one they did not
// expect). The program uses QtDialogs.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace veldo::app {

// A filter in the "name|patterns|name|patterns" form the windows are given
// ("gob/goo|*.gob;*.goo;*.baf"), in Qt's form ("gob/goo (*.gob *.goo *.baf)").
QString QtFilter(const QString& filter);
// The extension of the first pattern of a filter in Qt's form, with its dot
// (".mat" for "Sith Engine Texture - MAT (*.mat)"); empty when it has none.
QString FilterExtension(const QString& filter);

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A file to open: its path, or empty when cancelled; the dialog starts
    // in startIn when given.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& startIn = QString()) = 0;
    // Several files to open (empty when cancelled).
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    // A file to save: the path and the filter chosen, or an empty path. The
    // dialog starts with the filter *selectedFilter when it is one of filter's
    // and the name proposedName, whose extension follows the filter the user
    // chooses.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             QString* selectedFilter, const QString& proposedName = QString()) = 0;
    // A folder; proposed, when given, is offered (it may not exist yet).
    virtual QString folder(QWidget* parent, const QString& title, const QString& proposed = QString()) = 0;
    // A colour, or an invalid one when cancelled.
    virtual QColor color(QWidget* parent, const QColor& initial) = 0;
    // A message box with an OK button, titled "Veldo".
    virtual void message(QWidget* parent, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // Runs one of the program's own modal windows; its result code.
    virtual int runModal(QDialog* dialog) = 0;
};

class QtDialogs final : public Dialogs {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& startIn = QString()) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, QString* selectedFilter,
                     const QString& proposedName = QString()) override;
    QString folder(QWidget* parent, const QString& title, const QString& proposed = QString()) override;
    QColor color(QWidget* parent, const QColor& initial) override;
    void message(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    int runModal(QDialog* dialog) override;
};

} // namespace veldo::app
