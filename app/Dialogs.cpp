#include "app/Dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

QString FilterExtension(const QString& filter) {
    const qsizetype star = filter.indexOf("*.");
    if (star < 0) return QString();
    qsizetype end = star + 1;
    while (end < filter.size() && (filter[end].isLetterOrNumber() || filter[end] == '.'))
        ++end;
    return filter.mid(star + 1, end - star - 1);
}

QString QtDialogs::openFile(QWidget* parent, const QString& title, const QString& filter,
                            const QString& startIn) {
    return QFileDialog::getOpenFileName(parent, title, startIn, filter);
}

QStringList QtDialogs::openFiles(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QString& filter,
                            QString* selectedFilter, const QString& proposedName) {
    // Qt's dialog gives the name the extension of each type the user picks.
    return QFileDialog::getSaveFileName(parent, title, proposedName, filter, selectedFilter);
}

QString QtDialogs::folder(QWidget* parent, const QString& title, const QString& proposed) {
    if (proposed.isEmpty()) return QFileDialog::getExistingDirectory(parent, title);
    // The proposed folder's name is typed in for the user, who may keep it,
    // change it, or pick another folder. A folder dialog chooses only
    // folders that exist, so a proposed folder that does not is made for the
    // dialog, and removed again (while still empty) unless it is chosen.
    const QFileInfo offered(proposed);
    const QString made = !offered.exists() && QDir().mkdir(offered.absoluteFilePath())
                             ? QDir::cleanPath(offered.absoluteFilePath())
                             : QString();
    QString chosen;
    {
        // Gone before the folder is removed: it watches the folder it shows.
        QFileDialog dialog(parent, title, offered.absolutePath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(offered.fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front();
    }
    if (!made.isEmpty() && QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()) != made) QDir().rmdir(made);
    return chosen;
}

QColor QtDialogs::color(QWidget* parent, const QColor& initial) {
    return QColorDialog::getColor(initial, parent);
}

// The program's boxes report errors and refusals: the warning icon.
void QtDialogs::message(QWidget* parent, const QString& text) {
    // In front of the window that caused it, even one that stays on top.
    QMessageBox box(QMessageBox::Warning, "Veldo", text, QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint,
                      parent && parent->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

int QtDialogs::runModal(QDialog* dialog) {
    return dialog->exec();
}

bool QtDialogs::question(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, "Veldo", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace veldo::app
