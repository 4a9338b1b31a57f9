// TEditMatForm: the texture editor. Builds or changes the cell list of the
// texture in editA: the internal format, cells added from BMP files with
// generated mips, a cell removed (the others' mips rebuilt), a preview.
#pragma once

#include "model/BMParrays.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace veldo::app {

class Dialogs;

class EditMatForm : public QDialog {
    Q_OBJECT
public:
    EditMatForm(QWidget* parent, Dialogs& dialogs);

    TBMPARRAY editA;

    void Update();
    void AddCellButtonClick();
    void RemoveCellButtonClick();
    void CellsListBoxClick();
    void MipsListBoxClick();
    void FormatComboBoxClick();
    void CreateMipMapsFromCell(TBMPARRAY& array, const Raster& cell);

    QListWidget* CellsListBox;
    QListWidget* MipsListBox;
    QLabel* Image1;
    QComboBox* FormatComboBox;
    QGroupBox* MipRadioGroup;
    QButtonGroup* MipButtons;
    QPushButton* AddCellButton;
    QPushButton* RemoveCellButton;
    QPushButton* OKButton;

    int mipsSelected() const;
    void selectMips(int count);
    const Raster& preview() const { return preview_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showPreview(const Raster& image);

    Dialogs& dialogs_;
    bool okMeansAccept_ = false;
    Raster preview_;
};

} // namespace veldo::app
