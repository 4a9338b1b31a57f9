// The main window's container-browser commands and the two batch conversions.
#include "app/MainWindow_p.h"

#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "containers/Extraction.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <memory>

namespace veldo::app {

void MainWindowPrivate::Browsematsinfolder1Click() {
    const QString folder = dialogs_.folder(q, "Browse mat's in folder");
    if (folder.isEmpty()) return;
    browser_->openfolder(folder);
    if (!browser_->isVisible()) centreOver(browser_);
    browser_->show();
}

void MainWindowPrivate::OpenGOBGOO1Click() {
    const QString file =
        dialogs_.openFile(q, "Open mat from container", QtFilter("gob/goo|*.gob;*.goo;*.baf"));
    if (file.isEmpty()) return;
    openContainerFile(file);
}

bool MainWindowPrivate::openContainerFile(const QString& file) {
    const ContainerKind kind = KindOf(file.toStdString());
    if (HasGobDirectory(kind))
        browser_->opengob(file);
    else if (kind == ContainerKind::Baf)
        browser_->openbaf(file);
    else
        return false;
    if (!browser_->isVisible()) centreOver(browser_);
    browser_->show();
    return true;
}

std::vector<std::string> MainWindowPrivate::startBatch(const QString& filter) {
    if (batchWindow_->busy()) return {};
    const QStringList files =
        dialogs_.openFiles(q, "Multi-Select files to convert(Use CTRL + A to select all)", QtFilter(filter));
    if (files.isEmpty()) {
        batchWindow_->addLine("-Done-");
        return {};
    }
    batchWindow_->resetProgress();
    batchWindow_->show();
    batchWindow_->clearLog();
    batchWindow_->addLine(QString::number(files.size()) + " File(s) selected to convert");
    batchWindow_->setProgressMaximum(int(files.size()) - 1);
    std::vector<std::string> paths;
    for (const QString& f : files)
        paths.push_back(f.toStdString());
    return paths;
}

void MainWindowPrivate::BatchConvertBMPs1Click() {
    const std::vector<std::string> paths = startBatch("veldo script with bitmaps|*veldos");
    if (paths.empty()) return;
    // Each script's MAT is built on one of the machine's cores and put in
    // place in the order the files were chosen.
    batchWindow_->runStaged(
        int(paths.size()), JobsWithinOpenFileLimit(DefaultJobs(), 1),
        [paths](int i, unsigned, const Notifier& notify) -> BatchForm::Commit {
            const std::string& file = paths[std::size_t(i)];
            if (UpperCase(PathExtension(file)) != ".VELDOS") return {};
            auto mat = std::make_shared<StagedMat>(StageMatFromScript(file, {}, nullptr, notify));
            return [mat] {
                mat->Commit();
                return "Saved MAT: " + mat->path();
            };
        },
        [this](const QString& className, const QString& message) {
            dialogs_.message(q, className + " error raised, with message : " + message);
        });
}

void MainWindowPrivate::BatchConvertMATBMP1Click() {
    batchMatsToScripts(false);
}

void MainWindowPrivate::batchConvertMatsToPngScripts() {
    batchMatsToScripts(true);
}

void MainWindowPrivate::batchMatsToScripts(bool png) {
    const std::vector<std::string> paths = startBatch("mat texture (*.mat)|*.MAT");
    if (paths.empty()) return;
    // Colour maps come from the configured container, found in its own list
    // (the panel's list may show another container's by now).
    const std::string configured = doc_->containerPath().toStdString();
    TFileOffsets cmps = doc_->containerColourMaps();
    if (cmps.container != configured) {
        cmps = TFileOffsets();
        // No container, or one that is gone: 8-bit textures take the built-in colour map.
        if (QFileInfo(doc_->containerPath()).isFile())
            ReadGOBFileOffsets(configured, ".CMP", cmps, notifier());
    }
    // Loose MATs of one folder can collide too ("a.b.mat" and "ab.mat" write
    // the same BMPs): each gets names no other texture of the batch used.
    // The names are taken in the order the files were chosen before any is
    // read, so that the textures can be read on all the machine's cores and
    // put in place in that order.
    ExtractionNames used;
    std::vector<std::string> targets;
    for (const std::string& path : paths)
        targets.push_back(LooseMatTarget(path, used));
    // Each staged texture holds its files open until it is put in place:
    // no more workers than the process may open files for.
    batchWindow_->runStaged(
        int(paths.size()), JobsWithinOpenFileLimit(DefaultJobs(), kFilesPerTexture),
        [paths, targets, cmps, configured, png](int i, unsigned, const Notifier&) -> BatchForm::Commit {
            auto texture = std::make_shared<StagedTexture>(
                StageLooseMatToMTS(paths[std::size_t(i)], cmps, configured, targets[std::size_t(i)],
                                   png ? ImageFileKind::Png : ImageFileKind::Bmp));
            return [texture] { return texture->Commit(); };
        },
        [this](const QString&, const QString& message) { dialogs_.message(q, message); });
}

} // namespace veldo::app
