// The main window's ways to files other than the open dialog: files dropped
// on the window, and stepping through the textures of a folder with Page Up
// and Page Down.
#include "app/MainWindow_p.h"

#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/TextureLoader.h"
#include "model/Util.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace veldo::app {

namespace {

QString Extension(const QString& filename) {
    return "." + QFileInfo(filename).suffix().toUpper();
}

// The kinds the open command opens.
bool Openable(const QString& filename) {
    const QString ext = Extension(filename);
    return ext == ".MAT" || ext == ".BMP" || ext == ".PNG" || ext == ".VELDOS";
}

bool Container(const QString& filename) {
    return KindOf(filename.toStdString()) != ContainerKind::None;
}

// Name order as file managers show it: case left aside, runs of digits
// compared by their value (wall2 before wall10); names equal that way in
// the order of their characters.
bool NameLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView da = QStringView(a).mid(si, i - si), db = QStringView(b).mid(sj, j - sj);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size()) return da.size() < db.size();
            if (const int c = da.compare(db); c != 0) return c < 0;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i, ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;
}

} // namespace

bool MainWindowPrivate::Droppable(const QString& filename) {
    return Openable(filename) || Extension(filename) == ".CMP" || Container(filename);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only files Veldo opens are taken: anything else shows the "no drop"
    // cursor rather than an error after the drop.
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool all = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
        return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() &&
               MainWindowPrivate::Droppable(url.toLocalFile());
    });
    if (all) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    d_->openDropped(files);
}

void MainWindowPrivate::openDropped(const QStringList& filenames) {
    const Failed plain = [this](const QString&, const QString& message) { dialogs_.message(q, message); };
    for (const QString& file : filenames) {
        // Colour maps and containers wait for the files dropped before them,
        // so that a texture and its colour map dropped together end in that
        // colour map. Each then runs as its menu command does after its dialog.
        if (Extension(file) == ".CMP")
            loader_->queue([this, file]() -> Apply { return [this, file] { openColorMapFile(file); }; },
                           plain);
        else if (Container(file))
            loader_->queue(
                [this, file]() -> Apply {
                    // The texture shown stays until one of the container's is clicked.
                    return [this, file] { openContainerFile(file); };
                },
                plain);
        else
            OpenImage(file); // also says what it does not open
    }
}

QStringList MainWindowPrivate::FolderFiles(const QString& folder) {
    QStringList names;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
        if (Openable(entry.fileName())) names << entry.fileName();
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

void MainWindowPrivate::openFolderEnd(bool last) {
    if (folderPosition_.isEmpty()) {
        statusPanels_[1]->setText(
            "Open a file first: Home and End go to the first and last file of its folder");
        return;
    }
    const QFileInfo from(folderPosition_);
    const QStringList names = FolderFiles(from.absolutePath());
    if (names.isEmpty()) return;
    const QString target = last ? names.back() : names.front();
    if (target == from.fileName() && QFileInfo::exists(folderPosition_)) return;
    folderPosition_ = from.absoluteDir().absoluteFilePath(target);
    OpenImage(folderPosition_, true);
}

void MainWindowPrivate::openNeighbour(int direction) {
    if (folderPosition_.isEmpty()) {
        statusPanels_[1]->setText("Open a file first: Page Up and Page Down step through its folder");
        return;
    }
    const QFileInfo from(folderPosition_);
    const QStringList names = FolderFiles(from.absolutePath());
    // The file stepped from may be gone since: its place in the order counts.
    const auto place = std::lower_bound(names.begin(), names.end(), from.fileName(), NameLess);
    const bool there = place != names.end() && *place == from.fileName();
    const qsizetype at = place - names.begin();
    const qsizetype target = direction > 0 ? (there ? at + 1 : at) : at - 1;
    if (target < 0 || target >= names.size()) {
        statusPanels_[1]->setText(from.fileName() + (direction > 0 ? " is the last" : " is the first") +
                                  " file in its folder");
        return;
    }
    folderPosition_ = from.absoluteDir().absoluteFilePath(names[target]);
    OpenImage(folderPosition_, true);
}

} // namespace veldo::app
