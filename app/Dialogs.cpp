#include "app/Dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace veldo::app {

QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

QString QtDialogs::openFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QStringList QtDialogs::openFiles(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QString& filter,
                            QString* selectedFilter, const QString& proposedName) {
    return QFileDialog::getSaveFileName(parent, title, proposedName, filter, selectedFilter);
}

QString QtDialogs::folder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

QColor QtDialogs::color(QWidget* parent, const QColor& initial) {
    return QColorDialog::getColor(initial, parent);
}

// The program's boxes report errors and refusals: the warning icon.
void QtDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, "Veldo", text);
}

int QtDialogs::runModal(QDialog* dialog) {
    return dialog->exec();
}

bool QtDialogs::question(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, "Veldo", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace veldo::app
