/*
 * Runs the MAT cell editor. start() loads a copy of the texture and the palettes on offer, and
 * each showing of the dialog calls Update, which refills the cell and mip lists and enables
 * controls from the cell count and format. Every edit (add, replace, remove, move, remake mips)
 * runs inside change(), which snapshots the texture, per-cell PSNR list and selected row for undo
 * and puts it back if the edit throws; the guard wrapper then shows the error. A picture goes in
 * as it is when the format takes its encoding, otherwise through the conversion dialog and
 * ConvertCell.
 */
#include "app/TextureEditor.h"

#include "app/ConvertPicture.h"
#include "app/Dialogs.h"
#include "app/QtRaster.h"
#include "colormap/ColorMap.h"
#include "formats/Bmp.h"
#include "formats/ImageConvert.h"
#include "formats/Png.h"
#include "model/Errors.h"
#include "model/MipMaps.h"
#include "model/Quantise.h"
#include "model/Util.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace veldo::app {

namespace {

// The items of the format box: their text, the format they give the
// texture, and the ending of the message for a picked file of another
// encoding. Whether mips may be generated and which encodings a picture may
// have are the format's own (FormatInfo).
struct FormatItem {
    // Text shown in the format combo box; the item's position in kItems is the combo index used
    // everywhere else.
    const char* text;
    TFormat format;
    const char* takes; // the pictures a texture of the format takes as they are
};
// The order here is the combo box order: Update looks a texture's format up in this table to pick
// the item, and MipsAllowed and the item fields are read by combo index.
const FormatItem kItems[7] = {
    {"8-bit ", TFormat::INDEX, "8-bit pictures with a palette"},
    {"8-bit Transparent", TFormat::INDEXT, "8-bit pictures with a palette"},
    {"16-bit 565", TFormat::RGB565, "16-bit 5-6-5 pictures"},
    {"16-bit 1555 Transparent", TFormat::ARGB1555, "16-bit 1-5-5-5 pictures"},
    {"16-bit 4444 (custom engine)", TFormat::RGBA4444, "32-bit pictures with alpha or 16-bit 4-4-4-4 ones"},
    {"24-bit 888 (custom engine)", TFormat::RGB888, "24-bit pictures"},
    {"32-bit 8888 (custom engine)", TFormat::RGBA8888, "32-bit pictures with alpha"},
};

// What a picture's encoding is, in the user's words.
const char* EncodingText(TBitmapFormat encoding) {
    // bfCustom, and any value not listed, fall through to the generic text after the switch.
    switch (encoding) {
    case TBitmapFormat::bf8bit:
        return "an 8-bit picture with a palette";
    case TBitmapFormat::bf16bitX1555:
        return "a 16-bit picture (5 bits a channel)";
    case TBitmapFormat::bf16bitA1555:
        return "a 16-bit picture with 1-bit alpha (1-5-5-5)";
    case TBitmapFormat::bf16bitX444:
        return "a 16-bit picture (4 bits a channel)";
    case TBitmapFormat::bf16bitA444:
        return "a 16-bit picture with 4-bit alpha (4-4-4-4)";
    case TBitmapFormat::bf16bit565:
        return "a 16-bit picture (5-6-5)";
    case TBitmapFormat::bf24bit:
        return "a 24-bit picture";
    case TBitmapFormat::bf32bit:
        return "a 32-bit picture with alpha";
    case TBitmapFormat::bfCustom:
        break;
    }
    return "a picture of an encoding Veldo does not take";
}
constexpr int kItemCount = int(sizeof(kItems) / sizeof(kItems[0]));

// index must lie in 0..kItemCount-1; callers check the combo index first.
bool MipsAllowed(int index) {
    return FormatInfo(kItems[index].format).mips;
}

// NaN marks a cell added as it is, with no PSNR; readers test it with std::isnan, since NaN
// compares unequal even to itself.
constexpr double kNotConverted = std::numeric_limits<double>::quiet_NaN();

// A picked picture and the encoding the format check judges it by: a BMP's
// as its reader found it, a PNG's by the image it reads as (indexed, 24-bit
// or 32-bit with alpha).
struct Picked {
    Raster image;
    TBitmapFormat encoding = TBitmapFormat::bf8bit;
    bool png = false;
    // Zero-filled unless the picture is a PNG; addConverted is given it only when png is true.
    std::array<std::uint8_t, 256> paletteAlpha{};
};

Picked ReadPicked(const QString& file, const Notifier& notify) {
    Picked p;
    if (IsPngPath(file.toStdString())) {
        PngImage png = ReadPNG(file.toStdString());
        p.png = true;
        p.paletteAlpha = png.paletteAlpha;
        p.image = std::move(png.image);
        // Any PNG raster that is neither 8-bit nor 24-bit is judged as 32-bit with alpha.
        p.encoding = p.image.pixelFormat() == PixelFormat::pf8bit    ? TBitmapFormat::bf8bit
                     : p.image.pixelFormat() == PixelFormat::pf24bit ? TBitmapFormat::bf24bit
                                                                     : TBitmapFormat::bf32bit;
    } else {
        BmpImage bmp = ReadBMP(file.toStdString(), nullptr, notify);
        p.image = std::move(bmp.image);
        p.encoding = bmp.encoding;
    }
    return p;
}

QString Decibels(double psnr) {
    // An infinite PSNR means no difference at all; otherwise two decimals, e.g. 34.567 becomes
    // "34.57 dB".
    if (std::isinf(psnr)) return "exact";
    return QString::number(psnr, 'f', 2) + " dB";
}

// A texture like this one without cells: its format, palette and key.
TBMPARRAY WithoutCells(const TBMPARRAY& texture) {
    // Used before cells are added back one by one, so the rebuilt texture keeps the palette,
    // transparency key and source of the old one.
    TBMPARRAY empty;
    empty.SetFormat(texture.format);
    empty.SetCMP(texture.GetCMP());
    empty.transparentColor = texture.transparentColor;
    empty.isTransparent = texture.isTransparent;
    empty.keyIndex = texture.keyIndex;
    empty.source = texture.source;
    return empty;
}

QLabel* Caption(QWidget* parent, const char* text, const char* hint = nullptr) {
    auto* label = new QLabel(text, parent);
    if (hint) label->setToolTip(hint);
    return label;
}

} // namespace

EditMatForm::EditMatForm(QWidget* parent, Dialogs& dialogs, Notifier notify)
    : QDialog(parent), notify_(std::move(notify)), dialogs_(dialogs) {
    setObjectName("EditMatForm");
    setWindowTitle("Edit Mat");
    setFixedSize(526, 352);

    cellList_ = new QListWidget(this);
    cellList_->setObjectName("CellsListBox");
    mipList_ = new QListWidget(this);
    mipList_->setObjectName("MipsListBox");
    auto* previewPanel = new QFrame(this);
    previewPanel->setFrameShape(QFrame::Panel);
    previewPanel->setFrameShadow(QFrame::Sunken);
    previewPanel->setFixedSize(128, 128);
    previewLabel_ = new QLabel(previewPanel);
    previewLabel_->setObjectName("Image1");
    previewLabel_->setGeometry(previewPanel->contentsRect());
    previewLabel_->setAlignment(Qt::AlignCenter);
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("OKButton");
    psnrLabel_ = new QLabel(this);
    psnrLabel_->setObjectName("PsnrLabel");
    psnrLabel_->setToolTip("How near the converted cell is to its picture (peak signal-to-noise ratio)");
    convertForm_ = new ConvertPictureForm(this);

    auto* options = new QGroupBox("Options", this);
    formatBox_ = new QComboBox(options);
    formatBox_->setObjectName("FormatComboBox");
    // With index -1 the placeholder shows and no format is chosen; Update keeps Add Cell disabled
    // until one is.
    formatBox_->setPlaceholderText("Select Internal Format");
    for (const FormatItem& item : kItems)
        formatBox_->addItem(item.text);
    formatBox_->setCurrentIndex(-1);
    mipGroup_ = new QGroupBox("MIP maps to Auto-create", options);
    mipGroup_->setObjectName("MipRadioGroup");
    mipButtons_ = new QButtonGroup(this);
    auto* mipRow = new QHBoxLayout(mipGroup_);
    // Button ids 0 to 3 equal the mip count, which mipsSelected reads back through checkedId.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::number(i), mipGroup_);
        mipButtons_->addButton(b, i);
        mipRow->addWidget(b);
    }
    mipButtons_->button(0)->setChecked(true);
    mipGroup_->setMinimumHeight(48);
    addCellButton_ = new QPushButton("Add Cell", options);
    addCellButton_->setObjectName("AddCellButton");
    addCellButton_->setToolTip("bmp must match internal format");
    removeCellButton_ = new QPushButton("Remove Cell", options);
    removeCellButton_->setObjectName("RemoveCellButton");
    removeCellButton_->setToolTip("Removes selected cell");
    replaceCellButton_ = new QPushButton("Replace", options);
    replaceCellButton_->setObjectName("ReplaceCellButton");
    replaceCellButton_->setToolTip("Replaces the selected cell with a picture, its mips made again (Ctrl+R)");
    mipGroup_->setToolTip("For a texture with cells: makes the mips of every cell again, as many as chosen");

    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(Caption(options, "Internal bitmap format:"));
    optionsLayout->addWidget(formatBox_);
    optionsLayout->addWidget(mipGroup_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(addCellButton_);
    buttons->addWidget(replaceCellButton_);
    buttons->addWidget(removeCellButton_);
    optionsLayout->addLayout(buttons);

    moveUpButton_ = new QPushButton("Up", this);
    moveUpButton_->setObjectName("MoveUpButton");
    moveUpButton_->setToolTip("Moves the selected cell up (Alt+Up)");
    moveDownButton_ = new QPushButton("Down", this);
    moveDownButton_->setObjectName("MoveDownButton");
    moveDownButton_->setToolTip("Moves the selected cell down (Alt+Down)");
    undoButton_ = new QPushButton("Undo", this);
    undoButton_->setObjectName("UndoButton");
    undoButton_->setToolTip("Undoes the last change (Ctrl+Z)");
    redoButton_ = new QPushButton("Redo", this);
    redoButton_->setObjectName("RedoButton");
    redoButton_->setToolTip("Redoes the change undone last (Ctrl+Shift+Z)");
    auto* undoAction = new QAction(this);
    undoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    auto* redoAction = new QAction(this);
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    auto* replaceAction = new QAction(this);
    replaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    auto* deleteAction = new QAction(this);
    deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete acts only while the cell list has focus, so the key pressed in other widgets does not
    // remove a cell.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    cellList_->addAction(deleteAction);
    addActions({undoAction, redoAction, replaceAction});
    auto* cellButtons = new QHBoxLayout;
    cellButtons->setSpacing(2);
    for (QPushButton* b : {moveUpButton_, moveDownButton_, undoButton_, redoButton_}) {
        // Not auto-default, so a focused one of these does not become the button that Enter
        // presses.
        b->setAutoDefault(false);
        cellButtons->addWidget(b);
    }

    auto* lists = new QVBoxLayout;
    lists->addWidget(Caption(this, "Cells (LOD 0):", "mats can have up to 16 cells"));
    lists->addWidget(cellList_);
    lists->addLayout(cellButtons);
    lists->addWidget(Caption(this, "MIP chain (LOD 1-3):", "mats can have up to 3 mips for each cell"));
    lists->addWidget(mipList_);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    optionsLayout->setSpacing(4);
    right->addWidget(Caption(this, "Mat Preview:"));
    right->addWidget(previewPanel);
    right->addWidget(options);
    auto* okRow = new QHBoxLayout;
    okRow->addWidget(okButton_);
    okRow->addWidget(psnrLabel_, 1);
    lists->addLayout(okRow);
    optionsLayout->setContentsMargins(6, 4, 6, 4);
    mipRow->setContentsMargins(4, 0, 4, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(lists, 1);
    layout->addLayout(right, 1);

    // A change that fails is reported; the cell selected stays selected.
    auto guard = [this](auto f) {
        return [this, f] {
            // The row is read before f runs, because Update on failure refills the list and
            // selects row 0.
            const int row = cellList_->currentRow();
            try {
                f();
            } catch (const std::exception& e) {
                dialogs_.message(this, QString::fromStdString(e.what()));
                Update();
                selectCell(row);
            }
        };
    };
    connect(addCellButton_, &QPushButton::clicked, this, guard([this] { AddCellButtonClick(); }));
    connect(removeCellButton_, &QPushButton::clicked, this, guard([this] { RemoveCellButtonClick(); }));
    connect(replaceCellButton_, &QPushButton::clicked, this, guard([this] { ReplaceCellButtonClick(); }));
    // A shortcut fires whatever the button's state, so the enabled check keeps Ctrl+R from
    // replacing when there are no cells.
    connect(replaceAction, &QAction::triggered, this, [this] {
        if (replaceCellButton_->isEnabled()) replaceCellButton_->click();
    });
    // With cells, a mip count chosen is made at once.
    connect(mipButtons_, &QButtonGroup::idClicked, this, [this, guard](int count) {
        // guard builds the wrapper and the trailing call runs it at once; without cells a click
        // only changes the count used for later additions.
        if (editA.GetCellCount() > 0) guard([this, count] { MakeMips(count); })();
    });
    connect(moveUpButton_, &QPushButton::clicked, this, guard([this] { MoveCell(-1); }));
    connect(moveDownButton_, &QPushButton::clicked, this, guard([this] { MoveCell(1); }));
    // Alt+Up and Alt+Down in the cell list move the selected cell.
    cellList_->installEventFilter(this);
    connect(undoButton_, &QPushButton::clicked, this, [this] { Undo(); });
    connect(redoButton_, &QPushButton::clicked, this, [this] { Redo(); });
    connect(undoAction, &QAction::triggered, this, [this] { Undo(); });
    connect(redoAction, &QAction::triggered, this, [this] { Redo(); });
    // Without cells Delete does nothing; with cells RemoveCellButtonClick removes the selected
    // cell, or the first when none is selected.
    connect(deleteAction, &QAction::triggered, this, guard([this] {
                if (editA.GetCellCount() > 0) RemoveCellButtonClick();
            }));
    connect(cellList_, &QListWidget::itemClicked, this, [this] { CellsListBoxClick(); });
    connect(mipList_, &QListWidget::itemClicked, this, [this] { MipsListBoxClick(); });
    connect(formatBox_, &QComboBox::activated, this, [this] { FormatComboBoxClick(); });
    // OK closes as Accepted only when the last Update found at least one cell; with none it
    // rejects.
    connect(okButton_, &QPushButton::clicked, this, [this] { done(okMeansAccept_ ? Accepted : Rejected); });
}

bool EditMatForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cellList_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Alt alone counts, so Alt+Shift+Up is passed on. Returning true keeps the list from
        // also moving its selection.
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            (key->key() == Qt::Key_Up ? moveUpButton_ : moveDownButton_)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int EditMatForm::mipsSelected() const {
    // checkedId is -1 when no button is checked, which counts as 0 mips.
    return std::max(0, mipButtons_->checkedId());
}

void EditMatForm::selectMips(int count) {
    // Counts outside 0..3 are clamped, e.g. a texture reporting 5 mips selects button 3.
    mipButtons_->button(std::clamp(count, 0, 3))->setChecked(true);
}

void EditMatForm::showEvent(QShowEvent* event) {
    // The lists are filled when the dialog is shown, since start() only stores the data.
    Update();
    QDialog::showEvent(event);
}

void EditMatForm::done(int result) {
    // Closing clears the lists and the preview.
    cellList_->clear();
    mipList_->clear();
    showPreview(Raster());
    psnr_.clear();
    psnrLabel_->clear();
    QDialog::done(result);
}

void EditMatForm::FormatComboBoxClick() {
    Update();
}

void EditMatForm::start(TBMPARRAY texture, const TCMPPal& colourMap, const QString& colourMapName,
                        std::vector<PaletteChoice> others) {
    // The undo and redo history belongs to one editing session and is dropped here.
    editA = std::move(texture);
    undo_.clear();
    redo_.clear();
    colourMap_ = colourMap;
    // Entry 0 is the current colour map under its name, then the others in the order given; for an
    // empty texture this is the palette list shown in the conversion dialog, and chosenPalette
    // indexes it.
    palettes_ = {{colourMapName, colourMap}};
    for (PaletteChoice& c : others)
        palettes_.push_back(std::move(c));
}

void EditMatForm::Update() {
    cellList_->clear();
    mipList_->clear();
    const int cells = editA.GetCellCount();
    // Pads new cells with NaN or drops entries past the cell count, so psnr_ has one entry per
    // cell.
    psnr_.resize(std::size_t(cells), kNotConverted);
    okMeansAccept_ = cells > 0;
    if (cells == 0) {
        removeCellButton_->setEnabled(false);
        formatBox_->setEnabled(true);
        mipGroup_->setEnabled(true);
        // Add Cell needs a format chosen first, since kItems[index] decides how the picture is
        // taken.
        addCellButton_->setEnabled(formatBox_->currentIndex() >= 0);
    } else {
        // The mips the texture has, whatever its format allows for pictures
        // added as they are: every cell gets the same count.
        selectMips(editA.GetMipCount());
        mipGroup_->setEnabled(false);
        addCellButton_->setEnabled(true);
        removeCellButton_->setEnabled(true);
    }
    replaceCellButton_->setEnabled(cells > 0);
    // Checked after both branches, so a texture with kMaxCells cells cannot take another even with
    // a format chosen.
    if (cells >= TBMPARRAY::kMaxCells) addCellButton_->setEnabled(false);
    // A format other than BMP fixes the combo box to the texture's format and disables it; a
    // texture of format BMP leaves the box to the user.
    if (editA.format != TFormat::BMP) {
        // The 8-bit formats with their own palette are shown as the plain one.
        const TFormat format = FormatInfo(editA.Format()).levelCounterpart;
        for (int i = 0; i < kItemCount; ++i)
            if (kItems[i].format == format) {
                formatBox_->setCurrentIndex(i);
                // An empty texture of a format that may not have generated mips gets 0 mips and no
                // choice.
                if (!MipsAllowed(i) && cells == 0) {
                    mipGroup_->setEnabled(false);
                    selectMips(0);
                }
            }
        formatBox_->setEnabled(false);
    }
    // The mips of a texture with cells may be made again when its format
    // allows making them from its cells.
    if (cells > 0)
        mipGroup_->setEnabled(formatBox_->currentIndex() >= 0 && MipsAllowed(formatBox_->currentIndex()));
    undoButton_->setEnabled(!undo_.empty());
    redoButton_->setEnabled(!redo_.empty());
    moveUpButton_->setEnabled(cells > 1);
    moveDownButton_->setEnabled(cells > 1);
    for (int i = 0; i < cells; ++i)
        cellList_->addItem("Cell " + QString::number(i));
    // Refilling always selects row 0; callers that had another row selected call selectCell
    // afterwards.
    if (cellList_->count() > 0) {
        cellList_->setCurrentRow(0);
        CellsListBoxClick();
    }
}

void EditMatForm::CellsListBoxClick() {
    mipList_->clear();
    const int c = cellList_->currentRow();
    psnrLabel_->clear();
    if (c < 0) {
        showPreview(Raster());
        return;
    }
    if (!std::isnan(cellPsnr(c)))
        psnrLabel_->setText("Cell " + QString::number(c) + " converted: PSNR " + Decibels(cellPsnr(c)));
    // The mip list shows the texture-wide mip count for every cell, e.g. 3 mips give entries mip 0
    // to mip 2.
    for (int m = 0; m < editA.GetMipCount(); ++m)
        mipList_->addItem("Cell " + QString::number(c) + ", mip " + QString::number(m));
    showPreview(editA.GetCell(c));
}

void EditMatForm::MipsListBoxClick() {
    const int c = cellList_->currentRow(), m = mipList_->currentRow();
    showPreview(c >= 0 && m >= 0 ? editA.GetMip(c, m) : Raster());
}

double EditMatForm::cellPsnr(int cell) const {
    // Out-of-range cells, including -1, read as not converted.
    return cell >= 0 && std::size_t(cell) < psnr_.size() ? psnr_[std::size_t(cell)] : kNotConverted;
}

void EditMatForm::showPreview(const Raster& image) {
    // A null QImage from ToQImage, as for an empty raster, clears the label; otherwise the picture
    // is scaled to fit, keeping its aspect ratio.
    preview_ = image;
    const QImage picture = ToQImage(image);
    previewLabel_->setPixmap(
        picture.isNull() ? QPixmap()
                         : QPixmap::fromImage(picture.scaled(previewLabel_->size(), Qt::KeepAspectRatio)));
}

void EditMatForm::AddCellButtonClick() {
    putPicture("Add Cell", -1);
}

void EditMatForm::ReplaceCellButtonClick() {
    const int cell = cellList_->currentRow();
    if (cell >= 0 && cell < editA.GetCellCount()) putPicture("Replace Cell", cell);
}

// replaced is -1 to add a cell at the end, or the index of the cell the picture takes the place
// of.
void EditMatForm::putPicture(const QString& title, int replaced) {
    const QString file = dialogs_.openFile(
        this, title, QtFilter("bmp or png files |*.bmp;*.png;|bmp files |*.bmp;|png files |*.png;"));
    const QString suffix = QFileInfo(file).suffix().toUpper();
    // A cancelled dialog or a file of another suffix changes nothing and leaves no undo step; the
    // lists are only refreshed and the row kept.
    if (file.isEmpty() || (suffix != "BMP" && suffix != "PNG")) {
        const int row = cellList_->currentRow();
        Update();
        selectCell(row);
        return;
    }
    Picked p;
    try {
        p = ReadPicked(file, notify_);
    } catch (const std::exception& e) {
        // Read errors are rethrown with the file's name for the guard to show; nothing has changed
        // yet.
        throw Exception("Cannot read " + QFileInfo(file).fileName().toStdString() + ": " + e.what());
    }
    const Raster& picked = p.image;
    const int index = formatBox_->currentIndex();
    // Without a chosen format the picture is dropped silently.
    if (index < 0 || index >= kItemCount) return;
    // The cells the picture joins: not the one it replaces.
    const int others = editA.GetCellCount() - (replaced >= 0 ? 1 : 0);
    // A texture has one palette for all its cells: an 8-bit picture with
    // other colours is converted to it (nearest colours) or not added.
    const bool indexed = IsIndexedFormat(kItems[index].format);
    // E.g. replacing one of 3 cells gives others 2, so the palette is compared; replacing the only
    // cell gives 0, and any palette is taken.
    const bool otherPalette = indexed && picked.pixelFormat() == PixelFormat::pf8bit && others > 0 &&
                              picked.Palette() != editA.GetCMP();
    // The replaced cell is taken out first, so that the picture is checked
    // and converted as the others' companion, and put in its place at the end.
    const auto put = [&](auto add) {
        change([&] {
            if (replaced >= 0) {
                // A full copy is kept because editA is emptied before its cells are read back from
                // it.
                const TBMPARRAY all = editA;
                editA.Assign(WithoutCells(all));
                for (int c = 0; c < all.GetCellCount(); ++c) {
                    if (c == replaced) continue;
                    editA.AddCellFromBMP(all.CellImage(c));
                    for (int m = 0; m < all.CellMipCount(c); ++m)
                        editA.AddSubMipMapFromBMP(all.MipImage(c, m));
                }
                // The replaced cell's PSNR goes too, so the new cell's entry is appended at the
                // end like its cell.
                if (std::size_t(replaced) < psnr_.size()) psnr_.erase(psnr_.begin() + replaced);
            }
            add();
            if (replaced >= 0) {
                // The new cell, added last, is swapped down to the replaced index: with cells
                // 0,2,3 left after replacing 1, the new one at 3 swaps to 2, then to 1.
                for (int c = editA.GetCellCount() - 1; c > replaced; --c)
                    swapCells(c, c - 1);
                // As in MoveCell, the shared palette is the first cell's, so it is set again after
                // the order changes.
                if (IsIndexedFormat(editA.Format())) editA.ConvertBMPPal();
            }
        });
        Update();
        if (replaced >= 0) selectCell(replaced);
    };
    // The picture needs converting when its palette differs from the texture's or the format does
    // not take its encoding as it is.
    if (otherPalette || !AcceptsEncoding(kItems[index].format, p.encoding)) {
        const QString mismatch =
            otherPalette ? QFileInfo(file).fileName() +
                               " has a palette other than the texture's, and a texture keeps one palette for "
                               "all its cells: its colours would change"
                         : QFileInfo(file).fileName() + " is " + EncodingText(p.encoding) +
                               "; a texture of the format \"" + FormatName(kItems[index].format) +
                               "\" takes " + kItems[index].takes;
        // A picture that was read may be converted to the format instead.
        if (!picked.Empty()) {
            // A new 8-bit texture may take any of the palettes offered; one
            // with cells keeps its own.
            QStringList palettes;
            // A texture with cells offers only its own palette; an empty one offers every entry of
            // palettes_, in order, so the dialog's index matches chosenPalette's.
            if (others > 0)
                palettes << "the texture's palette";
            else
                for (const PaletteChoice& c : palettes_)
                    palettes << c.name;
            convertForm_->prepare(mismatch, kItems[index].format, FormatName(kItems[index].format), palettes);
            // Accepting converts inside change, so a failed conversion or a cancelled colour map
            // dialog restores the texture.
            if (dialogs_.runModal(convertForm_) == QDialog::Accepted) {
                put([&] { addConverted(picked, p.png ? &p.paletteAlpha : nullptr, index); });
                return;
            }
        }
        dialogs_.message(this, mismatch);
        return;
    }
    put([&] {
        editA.AddCellFromBMP(picked);
        psnr_.resize(std::size_t(editA.GetCellCount()), kNotConverted);
        if (indexed) editA.ConvertBMPPal();
        editA.SetFormat(kItems[index].format);
        // Formats that may not generate mips lock the choice at 0, so mipsFor returns 0 and the
        // loop below makes none.
        if (!MipsAllowed(index)) {
            mipGroup_->setEnabled(false);
            selectMips(0);
        }
        // Mip k is made from the picture itself; an empty result is left out, so a cell can end
        // with fewer mips than chosen.
        if (CanMakeMips(picked)) {
            const int mips = mipsFor(picked.Width(), picked.Height());
            for (int k = 1; k <= mips; ++k) {
                Raster mip = MakeMip(picked, k);
                if (!mip.Empty()) editA.AddSubMipMapFromBMP(std::move(mip));
            }
        }
    });
}

int EditMatForm::mipsFor(int width, int height) {
    // Asks only when a side exceeds 256 and mips are chosen; declining sets the count to 0. E.g.
    // 512x256 with 2 mips chosen asks, and a no returns 0.
    if ((height > 256 || width > 256) && mipsSelected() > 0 &&
        !dialogs_.question(this,
                           "Do you want to continue even though JK doesnt support Mip-Maps for images >256?"))
        selectMips(0);
    return mipsSelected();
}

void EditMatForm::addConverted(const Raster& picked, const std::array<std::uint8_t, 256>* paletteAlpha,
                               int index) {
    ConvertOptions options;
    options.format = kItems[index].format;
    options.quantise.dither = convertForm_->dither();
    options.quantise.metric = convertForm_->colourMetric();
    // A texture that has cells keeps its palette; a new one takes the colour map's.
    const bool indexed = IsIndexedFormat(options.format);
    // chosenPalette may open a file dialog and throws when it is cancelled; change then restores
    // the texture.
    if (indexed) options.palette = editA.GetCellCount() > 0 ? editA.GetCMP() : chosenPalette();
    // A PNG's alpha is what it says; a BMP whose fourth bytes are all 0 is opaque.
    const Raster bgra = ExpandToBGRA(picked, paletteAlpha, /*keepZeroAlpha=*/paletteAlpha != nullptr);
    // Mips made here come from the true-colour picture in linear light and
    // are mapped like the cell (alpha below 128 to the clear index), so a
    // transparent 8-bit texture may have them; the box filter on indices
    // used for matching pictures may not.
    if (!MipsAllowed(index) && options.format != TFormat::INDEXT) {
        mipGroup_->setEnabled(false);
        selectMips(0);
    }
    // Below 8 pixels on either side, mipsFor is not asked and options.mips stays as ConvertOptions
    // sets it.
    if (bgra.Width() >= 8 && bgra.Height() >= 8) options.mips = mipsFor(bgra.Width(), bgra.Height());
    ConvertedCell converted = ConvertCell(bgra, options);
    editA.AddCellFromBMP(std::move(converted.cell));
    psnr_.resize(std::size_t(editA.GetCellCount()), kNotConverted);
    // Converted cells record their PSNR; the resize above has just added the slot it fills.
    psnr_.back() = converted.psnr;
    if (indexed) editA.ConvertBMPPal();
    editA.SetFormat(kItems[index].format);
    if (IsTransparentFormat(options.format) && indexed) {
        // Index 0 is the clear one, as the conversion assumed.
        editA.isTransparent = true;
        editA.keyIndex = 0;
        editA.transparentColor = RGBToColor(editA.GetCMP()[0]);
    }
    // The mips come from ConvertCell and are added after the new cell, as in the unconverted path.
    for (Raster& mip : converted.mips)
        editA.AddSubMipMapFromBMP(std::move(mip));
}

TCMPPal EditMatForm::chosenPalette() {
    // An index inside palettes_ picks that entry; any other, -1 included once cast, opens a colour
    // map file instead.
    const std::size_t i = std::size_t(convertForm_->palette());
    if (i < palettes_.size()) {
        colourMap_ = palettes_[i].palette;
        return colourMap_;
    }
    const QString file =
        dialogs_.openFile(this, "Colour map for the conversion", QtFilter("Color Map (*.cmp)|*.cmp"));
    if (file.isEmpty()) throw Exception("No colour map was chosen: the picture is not added");
    TCMP cmp;
    cmp.LoadCMPFromFile(file.toStdString(), 0);
    colourMap_ = cmp.GetRGB();
    // The loaded map joins palettes_ under its file name, so it is offered with the others for
    // later additions.
    palettes_.push_back({QFileInfo(file).fileName(), colourMap_});
    return colourMap_;
}

void EditMatForm::CreateMipMapsFromCell(TBMPARRAY& array, const Raster& cell) {
    // Pictures that cannot have mips get none; otherwise mips 1 to mipsSelected() are made from
    // the cell and added to array.
    if (!CanMakeMips(cell)) return;
    for (int k = 1; k <= mipsSelected(); ++k) {
        Raster mip = MakeMip(cell, k);
        if (!mip.Empty()) array.AddSubMipMapFromBMP(std::move(mip));
    }
}

void EditMatForm::RemoveCellButtonClick() {
    const int removed = std::max(0, cellList_->currentRow()); // the first cell when none is selected
    change([&] {
        if (std::size_t(removed) < psnr_.size()) psnr_.erase(psnr_.begin() + removed);
        // The texture is rebuilt from the remaining cells: mips are made again from each cell at
        // the selected count, which Update set to the texture's mip count, and the palette is set
        // again for 8-bit formats.
        TBMPARRAY rebuilt;
        rebuilt.SetFormat(editA.format);
        const bool indexed = IsIndexedFormat(editA.Format());
        for (int c = 0; c < editA.GetCellCount(); ++c) {
            if (c == removed) continue;
            const Raster cell = editA.GetCell(c);
            rebuilt.AddCellFromBMP(cell);
            if (indexed) rebuilt.ConvertBMPPal();
            CreateMipMapsFromCell(rebuilt, cell);
        }
        editA.Assign(rebuilt);
    });
    // Update selects row 0; e.g. removing cell 2 of 3 leaves 2 cells and selects cell 1.
    Update();
    // The cell that took its place, or the new last one.
    selectCell(std::min(removed, editA.GetCellCount() - 1));
}

void EditMatForm::MakeMips(int count) {
    const int row = cellList_->currentRow();
    // The radio is set before change so mipsFor and CreateMipMapsFromCell read the new count; a
    // declined question in mipsFor sets it back to 0.
    selectMips(count);
    change([&] {
        // Only cell 0's size decides whether the question about sizes over 256 is asked.
        const Raster& first = editA.CellImage(0);
        mipsFor(first.Width(), first.Height()); // may ask first
        // Cells are copied without their old mips, then given new ones at the chosen count.
        TBMPARRAY rebuilt = WithoutCells(editA);
        for (int c = 0; c < editA.GetCellCount(); ++c) {
            rebuilt.AddCellFromBMP(editA.CellImage(c));
            CreateMipMapsFromCell(rebuilt, editA.CellImage(c));
        }
        editA.Assign(rebuilt);
    });
    Update();
    selectCell(row);
}

void EditMatForm::swapCells(int a, int b) {
    // A cell goes with its mips and its PSNR; the others stay as they are.
    std::swap(editA.CellImage(a), editA.CellImage(b));
    // Only the mips both cells have are swapped; with 3 and 1 mips, just mip 0 changes places.
    for (int m = 0; m < std::min(editA.CellMipCount(a), editA.CellMipCount(b)); ++m)
        std::swap(editA.MipImage(a, m), editA.MipImage(b, m));
    // Padded to the cell count first, so both indices are valid in psnr_.
    psnr_.resize(std::size_t(editA.GetCellCount()), kNotConverted);
    std::swap(psnr_[std::size_t(a)], psnr_[std::size_t(b)]);
}

void EditMatForm::MoveCell(int direction) {
    const int from = cellList_->currentRow(), to = from + direction;
    // Moving the top cell up or the last one down does nothing and records no undo step.
    if (from < 0 || to < 0 || to >= editA.GetCellCount()) return;
    change([&] {
        swapCells(from, to);
        // An 8-bit texture's palette is its first cell's: one for all cells.
        if (IsIndexedFormat(editA.Format())) editA.ConvertBMPPal();
    });
    Update();
    selectCell(to);
}

EditMatForm::Snapshot EditMatForm::snapshot() const {
    return {editA, psnr_, cellList_->currentRow()};
}

void EditMatForm::restore(Snapshot state) {
    editA = std::move(state.texture);
    psnr_ = std::move(state.psnr);
    Update();
    selectCell(state.cell);
}

// Wraps one edit: on success the prior state becomes an undo step and redo is cleared; on any
// exception the prior state, PSNR list included, is restored and the exception passed on.
template <class Change> void EditMatForm::change(Change&& run) {
    Snapshot before = snapshot();
    try {
        run();
    } catch (...) {
        restore(std::move(before));
        throw;
    }
    undo_.push_back(std::move(before));
    redo_.clear();
}

void EditMatForm::Undo() {
    if (undo_.empty()) return;
    // The current state goes to redo before the last undo state is restored; Redo mirrors this.
    redo_.push_back(snapshot());
    Snapshot state = std::move(undo_.back());
    undo_.pop_back();
    restore(std::move(state));
}

void EditMatForm::Redo() {
    if (redo_.empty()) return;
    undo_.push_back(snapshot());
    Snapshot state = std::move(redo_.back());
    redo_.pop_back();
    restore(std::move(state));
}

void EditMatForm::selectCell(int cell) {
    // Rows outside the list, such as -1 or any row of an empty list, are ignored.
    if (cell < 0 || cell >= cellList_->count()) return;
    cellList_->setCurrentRow(cell);
    CellsListBoxClick();
}

} // namespace veldo::app
