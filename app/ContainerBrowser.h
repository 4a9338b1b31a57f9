// Tgobview: "Container View", the list of the MAT textures in a GOB, GOO or
// BAF container or in a folder. A click shows a texture in its level's colour
// map (a BAF's own palette; the current colour map for a folder); "Convert All
// to Bitmap" extracts every listed texture to a script with BMPs.
//
// The same names are shown as a list or as a grid of thumbnails, each drawn
// in the colours a click shows it in, with its size and format; the filter box
// hides the names that do not hold its text, in both. Both views select the
// same row, and a click on a thumbnail is a click on its name.
#pragma once

#include "containers/ContainerIndex.h"

#include <QWidget>

#include <memory>

class QAbstractItemView;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace veldo::app {

class BatchForm;
class Dialogs;
class MainWindow;
class ListedMats;
class ThumbnailModel;

class Tgobview : public QWidget {
    Q_OBJECT
public:
    Tgobview(MainWindow& main, Dialogs& dialogs, BatchForm& batch);
    ~Tgobview() override;

    void opengob(const QString& filename);
    void openbaf(const QString& filename);
    void openfolder(const QString& foldername);
    void ListBox1Click();
    void ConvertToBmpClick();
    // Shows the grid of thumbnails, or the list.
    void showThumbnails(bool grid);

    QListWidget* ListBox1;
    QPushButton* ConvertToBmp;
    QLineEdit* Filter;
    QToolButton* ShowList;
    QToolButton* ShowGrid;
    QListView* Grid;
    ThumbnailModel* Thumbnails;
    // The source of the list: the container path, "folder.mat", or after a
    // click in folder mode the path of the MAT last clicked. Never shown.
    QString Label_FileName;
    QString Label_CMP, Label_Offset, Label_SelectedFile;

    TFileOffsets MatOffsets;
    TFileOffsets CMPOffsets;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void replaceItems(const TFileOffsets& offsets);
    // Hides the rows first to last (in both views) whose name lacks the filter's text.
    void applyFilter(int first, int last);
    // Makes the current row of to, selected or not, that of from.
    void mirrorSelection(QAbstractItemView& from, QAbstractItemView& to);
    bool mirroring_ = false;
    // What the thumbnails are read from: the source and offsets of the list.
    std::shared_ptr<const ListedMats> listedMats() const;

    MainWindow& main_;
    Dialogs& dialogs_;
    BatchForm& batch_;
    QStackedWidget* views_;
};

} // namespace veldo::app
