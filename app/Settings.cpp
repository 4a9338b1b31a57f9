/*
 * Reads and writes the program's settings in the QSettings it holds by reference: single keys for
 * the container path and window geometry, and the recent-files list as numbered keys MRU1, MRU2
 * and so on inside the mru group. Each setter syncs the store at once.
 */
#include "app/Settings.h"

namespace veldo::app {

namespace {
const char* const kContainerPath = "CON_PATH";
const char* const kMruGroup = "mru";
const char* const kWindowGeometry = "WINDOW_GEOMETRY";
} // namespace

QString Settings::containerPath() const {
    return store_.value(kContainerPath, QString()).toString();
}

void Settings::setContainerPath(const QString& path) {
    store_.setValue(kContainerPath, path);
    store_.sync();
}

QByteArray Settings::windowGeometry() const {
    return store_.value(kWindowGeometry, QByteArray()).toByteArray();
}

void Settings::setWindowGeometry(const QByteArray& geometry) {
    store_.setValue(kWindowGeometry, geometry);
    store_.sync();
}

QStringList Settings::recentFiles(int maxItems) const {
    QStringList names;
    store_.beginGroup(kMruGroup);
    // Keys are tried from MRU1 upward, and missing ones leave no gap: with MRU1 and MRU3 stored
    // and maxItems 4, two names come back.
    for (int i = 1; i <= maxItems; ++i) {
        const QString key = "MRU" + QString::number(i);
        if (store_.contains(key)) names << store_.value(key).toString();
    }
    store_.endGroup();
    return names;
}

void Settings::setRecentFiles(const QStringList& names) {
    store_.beginGroup(kMruGroup);
    // Every old value goes, gaps or not, so none comes back at the next start.
    store_.remove("");
    for (int k = 0; k < names.size(); ++k)
        store_.setValue("MRU" + QString::number(k + 1), names[k]);
    store_.endGroup();
    store_.sync();
}

} // namespace veldo::app
