// Tgobview: "Container View", the list of the MAT textures in a GOB, GOO or
// BAF container or in a folder. A click shows a texture in its level's colour
// map (a BAF's own palette; the current colour map for a folder); "Convert All
// to Bitmap" extracts every listed texture to a script with BMPs.
#pragma once

#include "containers/ContainerIndex.h"

#include <QWidget>

class QListWidget;
class QPushButton;

namespace veldo::app {

class BatchForm;
class Dialogs;
class MainWindow;

class Tgobview : public QWidget {
    Q_OBJECT
public:
    Tgobview(MainWindow& main, Dialogs& dialogs, BatchForm& batch);

    void opengob(const QString& filename);
    void openbaf(const QString& filename);
    void openfolder(const QString& foldername);
    void ListBox1Click();
    void ConvertToBmpClick();

    QListWidget* ListBox1;
    QPushButton* ConvertToBmp;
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

    MainWindow& main_;
    Dialogs& dialogs_;
    BatchForm& batch_;
};

} // namespace veldo::app
