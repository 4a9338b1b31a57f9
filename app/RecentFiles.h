// TadpMRU: the recent-files list. Names newest first, shown as entries under
// a parent menu, reported by OnClick when an entry is chosen, and kept in the
// settings between runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

#include <QMenu>

namespace veldo::app {

class Settings;

class TadpMRU : public QObject {
    Q_OBJECT
public:
    explicit TadpMRU(QObject* owner);
    // Writes the list to the settings, when it has some.
    ~TadpMRU() override;

    void AddItem(const QString& fileName);
    bool RemoveItem(const QString& fileName);

    unsigned MaxItems() const { return maxItems_; }
    void setMaxItems(unsigned value);
    bool ShowFullPath() const { return showFullPath_; }
    void setShowFullPath(bool value);
    QMenu* ParentMenuItem() const { return parent_; }
    void setParentMenuItem(QMenu* menu);
    // Where the list is stored; setting it loads the stored names.
    void setSettings(Settings* settings);

    std::function<void(const QString&)> OnClick;

    const QStringList& items() const { return items_; }
    void SaveToRegistry();
    void LoadFromRegistry();

private:
    void BuildMenu();
    void ClearMenu();

    QStringList items_;
    unsigned maxItems_ = 4;
    bool showFullPath_ = true;
    QPointer<QMenu> parent_;
    Settings* settings_ = nullptr;
};

} // namespace veldo::app
