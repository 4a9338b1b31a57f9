// veldo: the desktop program. Files named on the command line are opened as
// if chosen in the open dialog, so a file manager can open textures with it.
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "model/Memory.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window (or display) is needed.
    bool exitWhenShown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit-when-shown") == 0) exitWhenShown = true;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("veldo %s\n", veldo::app::kVersion);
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
                        "              exit once the files are shown and drawn (for load-time benchmarks)\n");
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
