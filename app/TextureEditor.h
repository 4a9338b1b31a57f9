// TEditMatForm: the texture editor. Builds or changes the cell list of the
// texture in editA: the internal format, cells added from BMP or PNG files
// with generated mips, a cell removed (the others' mips rebuilt), a preview.
// A picture that does not match the format may be converted to it (see
// ConvertPictureForm); the PSNR of each converted cell is shown with it.
// Cells can be moved up and down the list, replaced by another picture
// (their mips made again from it) and deleted; choosing a mip count for a
// texture with cells makes every cell's mips again. Every change to the
// texture can be undone (Ctrl+Z) and redone (Ctrl+Shift+Z), and one that
// fails part way changes nothing.
#pragma once

#include "model/CellArray.h"
#include "model/Notice.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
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
    // notify gets the notices of reading a picked picture.
    EditMatForm(QWidget* parent, Dialogs& dialogs, Notifier notify);

    // A palette a new 8-bit texture may be converted to, by its name.
    struct PaletteChoice {
        QString name;
        TCMPPal palette;
    };
    // Starts on texture (empty for a new one). colourMap is the palette
    // pictures are converted to for a new 8-bit texture unless the user
    // picks another of others (or a CMP file) in the conversion window; one
    // that has cells keeps its own.
    void start(TBMPARRAY texture, const TCMPPal& colourMap,
               const QString& colourMapName = QString("the current colour map"),
               std::vector<PaletteChoice> others = {});
    // The texture as edited so far.
    const TBMPARRAY& texture() const { return editA; }
    // Hands over the texture edited; the editor is left empty.
    TBMPARRAY takeTexture() { return std::exchange(editA, TBMPARRAY()); }
    const TCMPPal& colourMap() const { return colourMap_; }

    void Update();
    void AddCellButtonClick();
    void RemoveCellButtonClick();
    // Replaces the selected cell by a picked picture (converted like an
    // added one when it does not match), with as many mips as the others.
    void ReplaceCellButtonClick();
    // Makes the mips of every cell again from the cell: count of them.
    void MakeMips(int count);
    // Moves the selected cell (with its mips) one place up (-1) or down (+1).
    void MoveCell(int direction);
    void Undo();
    void Redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void CellsListBoxClick();
    void MipsListBoxClick();
    void FormatComboBoxClick();
    void CreateMipMapsFromCell(TBMPARRAY& array, const Raster& cell);

    int mipsSelected() const;
    void selectMips(int count);
    const Raster& preview() const { return preview_; }
    // The PSNR of a converted cell against its picture (NaN for a cell added
    // as it was; +infinity when exact).
    double cellPsnr(int cell) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    TBMPARRAY editA;
    TCMPPal colourMap_{};
    std::vector<PaletteChoice> palettes_; // the colour map first
    Notifier notify_;

    QListWidget* cellList_;           // CellsListBox
    QListWidget* mipList_;            // MipsListBox
    QLabel* previewLabel_;            // Image1
    QComboBox* formatBox_;            // FormatComboBox
    QGroupBox* mipGroup_;             // MipRadioGroup
    QButtonGroup* mipButtons_;        // the mip counts 0 to 3
    QPushButton* addCellButton_;      // AddCellButton
    QPushButton* removeCellButton_;   // RemoveCellButton
    QPushButton* replaceCellButton_;  // ReplaceCellButton
    QPushButton* okButton_;           // OKButton
    QPushButton* moveUpButton_;       // MoveUpButton
    QPushButton* moveDownButton_;     // MoveDownButton
    QPushButton* undoButton_;         // UndoButton
    QPushButton* redoButton_;         // RedoButton
    QLabel* psnrLabel_;               // PsnrLabel
    ConvertPictureForm* convertForm_; // ConvertPictureForm

    void showPreview(const Raster& image);
    // Asks for a picture and adds it as a new cell, or puts it in the place
    // of cell replaced (from 0).
    void putPicture(const QString& title, int replaced);
    // Swaps two cells with their mips and PSNRs.
    void swapCells(int a, int b);
    // Adds the picture as a cell of the format of box item index, converted
    // with the choices of ConvertForm.
    void addConverted(const Raster& picked, const std::array<std::uint8_t, 256>* paletteAlpha, int index);
    // The palette chosen in the conversion window (a CMP file asked for when
    // that was chosen); it becomes the editor's colour map.
    TCMPPal chosenPalette();
    // Mips to make for a cell of width x height: asks first above 256 pixels.
    int mipsFor(int width, int height);

    // The texture as it was before each change, and as it was before each
    // undo: its cells, their PSNRs and the cell selected.
    struct Snapshot {
        TBMPARRAY texture;
        std::vector<double> psnr;
        int cell = -1;
    };
    std::vector<Snapshot> undo_, redo_;
    Snapshot snapshot() const;
    void restore(Snapshot state);
    // Runs a change of the texture: undoable when it changes it, undone
    // when it throws part way (the error is thrown on).
    template <class Change> void change(Change&& run);
    // Selects cell after the lists are filled again.
    void selectCell(int cell);

    Dialogs& dialogs_;
    bool okMeansAccept_ = false;
    Raster preview_;
    std::vector<double> psnr_; // per cell
};

} // namespace veldo::app
