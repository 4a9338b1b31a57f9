// The program's stored settings: the container location (CON_PATH), the
// recent-files list (group "mru", values MRU1.. newest first) and the main
// window's geometry (WINDOW_GEOMETRY), kept in the
// QSettings handed in: "Harrow Labs" / "Veldo" in the program (the registry
// key "Software\Harrow Labs\Veldo" on Windows, an INI file elsewhere), a file
// in a temporary folder in tests.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace veldo::app {

class Settings {
public:
    explicit Settings(QSettings& store) : store_(store) {}

    // The stored container path; empty when none is stored.
    QString containerPath() const;
    void setContainerPath(const QString& path);

    // MRU1, MRU2, ... up to maxItems, skipping missing numbers.
    QStringList recentFiles(int maxItems) const;
    // Replaces every stored MRU value by the list.
    void setRecentFiles(const QStringList& names);

    // The main window's place and size (QWidget::saveGeometry); empty when
    // none is stored.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

    QSettings& store() { return store_; }

private:
    QSettings& store_;
};

} // namespace veldo::app
