// Tools › Compare Containers: two containers (or two folders of them), the
// old and the new, side by side as the HTML report of `veldo-cli diff` shows
// them. The textures added, removed and changed are listed (each kind can be
// hidden), and the selected one is shown old | new | where they differ, each
// 8-bit texture in its level's colour map; one cell and one mip slider choose
// the level shown in all three.
#pragma once

#include "containers/GameIndex.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;

namespace veldo::app {

class Dialogs;

class CompareWindow : public QWidget {
    Q_OBJECT
public:
    CompareWindow(QWidget* parent, Dialogs& dialogs);
    ~CompareWindow() override;

    // Sets one side (old: 0, new: 1) to a container or folder; compares as
    // soon as both are set. A side that cannot be read is reported and the
    // list emptied.
    void setSide(int side, const QString& path);

private:
    struct Compared;
    // Reads both sides and lists what differs.
    void compare();
    void listRows();
    // Shows the selected texture at the cell and mip the sliders choose.
    void showSelected();
    void clearPictures();

    Dialogs& dialogs_;
    QString paths_[2];
    QLineEdit* pathEdits_[2]; // OldPath, NewPath
    QLabel* summary_;         // Summary
    QCheckBox* filters_[3];   // ShowChanged, ShowAdded, ShowRemoved
    QTreeWidget* list_;       // Textures
    QLabel* pictures_[3];     // OldPicture, NewPicture, DifferencePicture
    QLabel* captions_[3];     // what each picture shows
    QSlider* cellSlider_;     // Cell_TrackBar
    QSlider* mipSlider_;      // Mip_TrackBar
    QLabel* levelLabel_;      // LevelLabel: the cell and mip shown
    std::unique_ptr<Compared> compared_;
};

} // namespace veldo::app
