// veldo: the desktop program. Files named on the command line are opened as
// if chosen in the open dialog, so a file manager can open textures with it.
#include "Version.h"
#include "app/BrowserThumbnails.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "model/Memory.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    // Answered before any window (or display) is needed.
    bool exitWhenShown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit-when-shown") == 0) exitWhenShown = true;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("veldo %s\n", veldo::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: veldo [FILE...]\n"
                        "Opens MAT textures, BMP and PNG pictures and texture scripts (.veldos) in the\n"
                        "desktop program; each FILE is opened in turn as if dropped on the window: a\n"
                        "container (.gob, .goo, .baf) in the container browser, a colour map (.cmp) as\n"
                        "the colour map.\n"
                        "\n"
                        "Options:\n"
                        "  -h, --help  show this help and exit\n"
                        "  --version   show the program's version and exit\n"
                        "  --exit-when-shown\n"
                        "              exit once the files are shown and drawn (for load-time benchmarks)\n"
                        "  --game-folder FOLDER\n"
                        "              list every texture below FOLDER in the container browser\n"
                        "  --grid      show the container browser's thumbnails (with --exit-when-shown:\n"
                        "              exit once the first screen of them is drawn)\n"
                        "  --grid-end  the same, then scroll the thumbnails a page at a time to their end\n"
                        "              (with --exit-when-shown: exit once the last screen is drawn)\n");
            return 0;
        }
    }
    veldo::TuneHeapForTextures();
    QApplication app(argc, argv);
    // The application name only: a display name would be appended to every
    // window title ("Veldo - x.mat — Veldo").
    QApplication::setApplicationName("Veldo");
    QSettings store("Harrow Labs", "Veldo");
    veldo::app::Settings settings(store);
    veldo::app::QtDialogs dialogs;
    veldo::app::MainWindow window(settings, dialogs);
    window.show();
    QStringList files = app.arguments().mid(1);
    files.removeAll("--exit-when-shown");
    const bool gridEnd = files.removeAll("--grid-end") > 0;
    const bool grid = files.removeAll("--grid") > 0 || gridEnd;
    QString gameFolder;
    if (const qsizetype at = files.indexOf("--game-folder"); at >= 0 && at + 1 < files.size()) {
        gameFolder = files[at + 1];
        files.remove(at, 2);
    }
    auto* browser = window.findChild<veldo::app::Tgobview*>("gobview");
    if (!gameFolder.isEmpty() || grid) {
        // The browser's own benchmarks: listed (and drawn), then gone.
        window.openArguments(files);
        if (!gameFolder.isEmpty()) {
            browser->opengame(gameFolder);
            browser->show();
        }
        // The same size each time: as much as a user would see at once.
        browser->resize(browser->size().expandedTo(QSize(720, 560)));
        if (grid) browser->showThumbnails(true);
        if (exitWhenShown) {
            auto* poll = new QTimer(&window);
            // With --grid-end, once the first screen is drawn the grid is
            // scrolled a page at a time, each page painted, to its end, and
            // the program exits when the last screen is drawn.
            auto scrolling = std::make_shared<bool>(false);
            auto pages = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, &window, [browser, grid, gridEnd, scrolling, pages] {
                browser->repaint();
                if (!grid) return QApplication::quit();
                auto* view = browser->findChild<QListView*>("Grid");
                QScrollBar* bar = view->verticalScrollBar();
                if (*scrolling && bar->value() < bar->maximum()) {
                    bar->setValue(bar->value() + bar->pageStep());
                    ++*pages;
                    return;
                }
                // Every thumbnail of the screen drawn (or failed).
                const auto* model = view->model();
                const QRect shown = view->viewport()->rect();
                bool seen = false;
                for (int row = 0; row < model->rowCount(); ++row) {
                    const bool visible = view->visualRect(model->index(row, 0)).intersects(shown);
                    if (!visible && seen) break;
                    seen = seen || visible;
                    if (visible && model->index(row, 0).data(veldo::app::ThumbnailModel::StateRole).toInt() ==
                                       veldo::app::ThumbnailModel::Pending)
                        return;
                }
                if (gridEnd && !*scrolling && bar->maximum() > 0) {
                    *scrolling = true;
                    return;
                }
                if (gridEnd) std::printf("scrolled %d pages\n", *pages);
                QApplication::quit();
            });
            poll->start(grid ? 2 : 0);
        }
        return app.exec();
    }
    if (exitWhenShown) {
        // Drawn, then gone: what a user waits for before seeing the texture.
        QObject::connect(&window, &veldo::app::MainWindow::allLoaded, &window, [&window] {
            window.repaint();
            QApplication::quit();
        });
        if (files.isEmpty()) QTimer::singleShot(0, &window, [] { QApplication::quit(); });
    }
    window.openArguments(files);
    return app.exec();
}
