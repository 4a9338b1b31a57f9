// TEditMatForm: the texture editor. Builds or changes the cell list of the
// texture in editA: the internal format, cells added from BMP or PNG files
// with generated mips, a cell removed (the others' mips rebuilt), a preview.
// A picture that does not match the format may be converted to it (see
// ConvertPictureForm); the PSNR of each converted cell is shown with it.
#pragma once

#include "model/CellArray.h"
#include "model/Notice.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace veldo::app {

class ConvertPictureForm;
class Dialogs;

class EditMatForm : public QDialog {
    Q_OBJECT
public:
    EditMatForm(QWidget* parent, Dialogs& dialogs);

    TBMPARRAY editA;
    // The palette pictures are converted to for a new 8-bit texture (the
    // current colour map); one that has cells keeps its own.
    TCMPPal colourMap{};
    // Where the notices of reading a picked picture go.
    Notifier notify;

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
    QLabel* PsnrLabel;
    ConvertPictureForm* ConvertForm;

    int mipsSelected() const;
    void selectMips(int count);
    const Raster& preview() const { return preview_; }
    // The PSNR of a converted cell against its picture (NaN for a cell added
    // as it was; +infinity when exact).
    double cellPsnr(int cell) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showPreview(const Raster& image);
    // Adds the picture as a cell of the format of box item index, converted
    // with the choices of ConvertForm.
    void addConverted(const Raster& picked, const std::array<std::uint8_t, 256>* paletteAlpha, int index);
    // Mips to make for a cell of width x height: asks first above 256 pixels.
    int mipsFor(int width, int height);

    Dialogs& dialogs_;
    bool okMeansAccept_ = false;
    Raster preview_;
    std::vector<double> psnr_; // per cell
};

} // namespace veldo::app
