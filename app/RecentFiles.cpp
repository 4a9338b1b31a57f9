/*
 * Keeps a newest-first list of file names and mirrors it as actions under a parent menu. Each
 * action is tagged with a property so it can be removed later without touching the menu's other
 * entries. Changing the list, the limit, the path style or the parent rebuilds the entries, and a
 * chosen entry calls OnClick with its stored name. The list is read from the Settings when they
 * are set and written back by SaveToRegistry and on destruction.
 */
#include "app/RecentFiles.h"

#include "app/Settings.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace veldo::app {

namespace {
// Marks the menu entries that belong to the list, among other children.
const char* const kEntryProperty = "veldoMruEntry";
} // namespace

TadpMRU::TadpMRU(QObject* owner) : QObject(owner) {}

TadpMRU::~TadpMRU() {
    SaveToRegistry();
}

void TadpMRU::AddItem(const QString& fileName) {
    if (fileName.isEmpty()) return;
    // Names match without regard to case, so re-adding a name moves it to the front rather than
    // duplicating it.
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].compare(fileName, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            break;
        }
    items_.prepend(fileName);
    // Example: with a limit of 4 and 4 names held, a new fifth name makes 5, and the one at index
    // 4, the oldest, is dropped.
    while (unsigned(items_.size()) > maxItems_)
        items_.removeAt(int(maxItems_));
    BuildMenu();
}

bool TadpMRU::RemoveItem(const QString& fileName) {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].compare(fileName, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            BuildMenu();
            return true;
        }
    return false;
}

void TadpMRU::setMaxItems(unsigned value) {
    if (value == maxItems_) return;
    if (value == 0) {
        maxItems_ = 1;
        return;
    }
    if (value > 0x7FFFFFFFu) {
        maxItems_ = 0x7FFFFFFEu;
        return;
    }
    maxItems_ = value;
    if (unsigned(items_.size()) > value) {
        while (unsigned(items_.size()) > value)
            items_.removeLast();
        BuildMenu();
    }
}

void TadpMRU::setShowFullPath(bool value) {
    if (value == showFullPath_) return;
    showFullPath_ = value;
    BuildMenu();
}

void TadpMRU::setParentMenuItem(QMenu* menu) {
    if (menu == parent_) return;
    ClearMenu();
    parent_ = menu;
    BuildMenu();
}

void TadpMRU::setSettings(Settings* settings) {
    if (settings == settings_) return;
    settings_ = settings;
    LoadFromRegistry();
}

void TadpMRU::LoadFromRegistry() {
    if (!settings_) return;
    // The settings are asked for at most the current limit of names.
    items_ = settings_->recentFiles(int(std::min<unsigned>(maxItems_, 0x7FFFFFFEu)));
    BuildMenu();
}

void TadpMRU::SaveToRegistry() {
    if (settings_) settings_->setRecentFiles(items_);
}

void TadpMRU::BuildMenu() {
    if (!parent_) return;
    ClearMenu();
    for (int k = 0; k < items_.size(); ++k) {
        QString text = showFullPath_ ? items_[k] : QFileInfo(items_[k]).fileName();
        text.replace("&", "&&"); // shown as an ampersand, not an accelerator
        QAction* entry = parent_->addAction(text);
        entry->setProperty(kEntryProperty, true);
        entry->setObjectName("mruEntry" + QString::number(k));
        const QString name = items_[k];
        connect(entry, &QAction::triggered, this, [this, name] {
            if (OnClick) OnClick(name);
        });
    }
}

void TadpMRU::ClearMenu() {
    if (!parent_) return;
    const QList<QAction*> actions = parent_->actions();
    // Iterates over a copy of the action list, since tagged entries are removed from the menu and
    // deleted as it goes.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->property(kEntryProperty).toBool()) {
            parent_->removeAction(*it);
            delete *it;
        }
}

} // namespace veldo::app
