// veldo: the desktop program. Files named on the command line are opened as
// if chosen in the open dialog, so a file manager can open textures with it.
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/Settings.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veldo");
    QApplication::setApplicationDisplayName("Veldo");
    QSettings store("Harrow Labs", "Veldo");
    veldo::app::Settings settings(store);
    veldo::app::QtDialogs dialogs;
    veldo::app::MainWindow window(settings, dialogs);
    window.show();
    window.setFixedSize(window.size());
    for (const QString& file : app.arguments().mid(1)) window.OpenImage(file);
    return app.exec();
}
