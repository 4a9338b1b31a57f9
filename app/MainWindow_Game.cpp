// The main window's whole-game commands: File › Open Game Folder lists every
// texture below a folder in the container browser; Tools › Compare Containers
// opens the window that compares two containers or folders.
#include "app/MainWindow_p.h"

#include "app/CompareWindow.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/NoticeCollector.h"

#include <QAction>
#include <QMenu>

namespace veldo::app {

void MainWindowPrivate::addGameActions(QMenu* file, QMenu* tools) {
    auto* openGame = new QAction("Open Game Folder...", q);
    openGame->setObjectName("OpenGameFolder1");
    openGame->setStatusTip("List every texture of every container below a folder");
    QObject::connect(openGame, &QAction::triggered, q, [this] {
        const QString folder = dialogs_.folder(q, "Open Game Folder");
        if (folder.isEmpty()) return;
        const NoticeCollector::Scope scope(*notices_);
        browser_->opengame(folder);
        if (!browser_->isVisible()) {
            centreOver(browser_);
            // Room for the name, container, size and format columns.
            browser_->resize(browser_->size().expandedTo(QSize(560, 480)));
        }
        browser_->show();
        browser_->raise();
    });
    // Beside the other container commands.
    const QList<QAction*> fileActions = file->actions();
    QAction* before = nullptr;
    for (qsizetype i = 0; i + 1 < fileActions.size(); ++i)
        if (fileActions[i]->objectName() == "OpenGOBGOO1") before = fileActions[i + 1];
    file->insertAction(before, openGame);

    auto* compare = new QAction("Compare Containers...", q);
    compare->setObjectName("CompareContainers1");
    compare->setStatusTip("What a mod's container adds, removes and changes");
    QObject::connect(compare, &QAction::triggered, q, [this] {
        auto* window = q->findChild<CompareWindow*>("CompareWindow");
        if (!window) window = new CompareWindow(q, dialogs_);
        if (!window->isVisible()) {
            // Over the middle of this window, at the size it chose.
            QRect r(QPoint(), window->size());
            r.moveCenter(q->frameGeometry().center());
            window->move(r.topLeft());
        }
        window->show();
        window->raise();
    });
    tools->addAction(compare);
}

} // namespace veldo::app
