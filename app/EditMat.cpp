/*
 * Builds the cell list of the TBMPARRAY held in editA as a dialog: the user picks an internal
 * format, then adds BMP cells that must match it, each followed by up to three generated mips, or
 * removes a cell. Update() refreshes the lists and decides which controls are enabled from editA's
 * cell count and format string, and each handler changes editA and then calls it. Once editA
 * carries a format name the format box is disabled, and that name is matched back to a combo index
 * on every refresh. Exceptions from the add and remove handlers become a message followed by a
 * refresh.
 */
#include "app/EditMat.h"

#include "app/Dialogs.h"
#include "app/QtRaster.h"
#include "formats/BMP_IO.h"
#include "model/MipMaps.h"
#include "model/Util.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace veldo::app {

namespace {

// The items of the format box: their text, the format name they give the
// texture, whether mips may be generated, and the ending of the message for
// a picked file of another encoding.
struct FormatItem {
    const char* text;
    const char* name;
    // Only rows 0, 2 and 5 allow mips; adding a cell of any other row disables the mip choice and
    // sets it to 0.
    bool mips;
    const char* mismatch;
};
// Row order is the combo-box order: combo index i, the cases of Matches and the indices in
// Update's table all refer to the same row.
const FormatItem kItems[7] = {
    {"8-bit ", "8-bit INDEXED", true, " not 8-bit"},
    {"8-bit Transparent", "8-bit trans INDEXED", false, " not 8-bit"},
    {"16-bit 565", "16-bit RGB565", true, " not 16-bit RGB565"},
    {"16-bit 1555 Transparent", "16-bit ARGB1555", false, " not 16-bit ARGB1555"},
    {"16-bit 4444 (custom engine)", "16-bit RGBA4444", false, " not 32-bit or 16-bit RGBA4444"},
    {"24-bit 888 (custom engine)", "24-bit RGB", true, " not 24-bit"},
    {"32-bit 8888 (custom engine)", "32-bit RGBA", false, " not 32-bit"},
};

bool Matches(int index, const Raster& image, TBitmapFormat last) {
    switch (index) {
    case 0:
    case 1: return image.pixelFormat() == PixelFormat::pf8bit;
    case 2: return last == TBitmapFormat::bf16bit565;
    case 3: return last == TBitmapFormat::bf16bitA1555;
    case 4: return last == TBitmapFormat::bf16bitA444 || last == TBitmapFormat::bf32bit;
    case 5: return last == TBitmapFormat::bf24bit;
    case 6: return last == TBitmapFormat::bf32bit;
    default: return false;
    }
}

QLabel* Caption(QWidget* parent, const char* text, const char* hint = nullptr) {
    auto* label = new QLabel(text, parent);
    if (hint) label->setToolTip(hint);
    return label;
}

} // namespace

EditMatForm::EditMatForm(QWidget* parent, Dialogs& dialogs) : QDialog(parent), dialogs_(dialogs) {
    setObjectName("EditMatForm");
    setWindowTitle("EditMatForm");
    // The fixed size fits the layout built below: lists and OK on the left, preview and options on
    // the right, both halves with stretch 1.
    setFixedSize(526, 322);

    CellsListBox = new QListWidget(this);
    CellsListBox->setObjectName("CellsListBox");
    MipsListBox = new QListWidget(this);
    MipsListBox->setObjectName("MipsListBox");
    auto* previewPanel = new QFrame(this);
    previewPanel->setFrameShape(QFrame::Panel);
    previewPanel->setFrameShadow(QFrame::Sunken);
    previewPanel->setFixedSize(128, 128);
    Image1 = new QLabel(previewPanel);
    Image1->setObjectName("Image1");
    Image1->setGeometry(previewPanel->contentsRect());
    Image1->setAlignment(Qt::AlignCenter);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");

    auto* options = new QGroupBox("Options", this);
    FormatComboBox = new QComboBox(options);
    FormatComboBox->setObjectName("FormatComboBox");
    FormatComboBox->setPlaceholderText("Select Internal Format");
    for (const FormatItem& item : kItems) FormatComboBox->addItem(item.text);
    // Nothing is selected at first, so Update keeps Add Cell disabled until a format is picked.
    FormatComboBox->setCurrentIndex(-1);
    MipRadioGroup = new QGroupBox("MIP maps to Auto-create", options);
    MipRadioGroup->setObjectName("MipRadioGroup");
    MipButtons = new QButtonGroup(this);
    auto* mipRow = new QHBoxLayout(MipRadioGroup);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::number(i), MipRadioGroup);
        MipButtons->addButton(b, i);
        mipRow->addWidget(b);
    }
    // Zero mips is the default; mipsSelected reads this group by button id.
    MipButtons->button(0)->setChecked(true);
    MipRadioGroup->setMinimumHeight(48);
    AddCellButton = new QPushButton("Add Cell", options);
    AddCellButton->setObjectName("AddCellButton");
    AddCellButton->setToolTip("bmp must match internal format");
    RemoveCellButton = new QPushButton("Remove Cell", options);
    RemoveCellButton->setObjectName("RemoveCellButton");
    RemoveCellButton->setToolTip("Removes selected cell");

    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(Caption(options, "Internal bitmap format:"));
    optionsLayout->addWidget(FormatComboBox);
    optionsLayout->addWidget(MipRadioGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddCellButton);
    buttons->addWidget(RemoveCellButton);
    optionsLayout->addLayout(buttons);

    auto* lists = new QVBoxLayout;
    lists->addWidget(Caption(this, "Cells (LOD 0):", "mats can have up to 16 cells"));
    lists->addWidget(CellsListBox);
    lists->addWidget(Caption(this, "MIP chain (LOD 1-3):", "mats can have up to 3 mips for each cell"));
    lists->addWidget(MipsListBox);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    optionsLayout->setSpacing(4);
    right->addWidget(Caption(this, "Mat Preview:"));
    right->addWidget(previewPanel);
    right->addWidget(options);
    lists->addWidget(OKButton, 0, Qt::AlignLeft);
    optionsLayout->setContentsMargins(6, 4, 6, 4);
    mipRow->setContentsMargins(4, 0, 4, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(lists, 1);
    layout->addLayout(right, 1);

    // Wraps a handler so that a thrown std::exception is shown as a message and followed by
    // Update, which rebuilds the lists from whatever editA holds after a partial change. Only the
    // add and remove buttons use it.
    auto guard = [this](auto f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                dialogs_.message(this, QString::fromStdString(e.what()));
                Update();
            }
        };
    };
    connect(AddCellButton, &QPushButton::clicked, this, guard([this] { AddCellButtonClick(); }));
    connect(RemoveCellButton, &QPushButton::clicked, this, guard([this] { RemoveCellButtonClick(); }));
    connect(CellsListBox, &QListWidget::itemClicked, this, [this] { CellsListBoxClick(); });
    connect(MipsListBox, &QListWidget::itemClicked, this, [this] { MipsListBoxClick(); });
    connect(FormatComboBox, &QComboBox::activated, this, [this] { FormatComboBoxClick(); });
    // OK returns Accepted only when the last Update saw at least one cell; with none it behaves as
    // cancel.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(okMeansAccept_ ? Accepted : Rejected); });
}

// checkedId is -1 when no button is checked, which is read as 0 mips.
int EditMatForm::mipsSelected() const { return std::max(0, MipButtons->checkedId()); }

// Counts outside 0..3 are clamped, e.g. 5 checks button 3.
void EditMatForm::selectMips(int count) { MipButtons->button(std::clamp(count, 0, 3))->setChecked(true); }

void EditMatForm::showEvent(QShowEvent* event) {
    // Refreshes first so the lists match whatever was put into editA while the dialog was hidden.
    Update();
    QDialog::showEvent(event);
}

void EditMatForm::done(int result) {
    // Closing clears the lists and the preview.
    CellsListBox->clear();
    MipsListBox->clear();
    showPreview(Raster());
    QDialog::done(result);
}

void EditMatForm::FormatComboBoxClick() { Update(); }

void EditMatForm::Update() {
    CellsListBox->clear();
    MipsListBox->clear();
    const int cells = editA.GetCellCount();
    okMeansAccept_ = cells > 0;
    if (cells == 0) {
        RemoveCellButton->setEnabled(false);
        FormatComboBox->setEnabled(true);
        MipRadioGroup->setEnabled(true);
        AddCellButton->setEnabled(FormatComboBox->currentIndex() >= 0);
    } else {
        // With cells present the mip count comes from the texture and cannot be changed, since
        // every cell must carry the same chain.
        selectMips(editA.GetMipCount());
        MipRadioGroup->setEnabled(false);
        AddCellButton->setEnabled(true);
        RemoveCellButton->setEnabled(true);
    }
    if (cells >= TBMPARRAY::kMaxCells) AddCellButton->setEnabled(false);
    // Each row whose text the format name contains sets the combo index; the loop does not stop at
    // a match, so a later matching row would win. Example: "16-bit RGBA4444" matches only
    // "RGBA4444", giving index 4 with mips disabled.
    if (!editA.format.empty()) {
        const QString name = QString::fromStdString(editA.format);
        const struct {
            const char* part;
            int index;
            bool noMips;
        } tests[] = {{"8-bit INDEXED", 0, false},  {"8-bit trans INDEXED", 1, true}, {"16-bit RGB565", 2, false},
                     {"16-bit ARGB1555", 3, true}, {"RGBA4444", 4, true},            {"24-bit RGB", 5, false},
                     {"32-bit RGBA", 6, true}};
        for (const auto& t : tests)
            if (name.contains(t.part, Qt::CaseInsensitive)) {
                FormatComboBox->setCurrentIndex(t.index);
                if (t.noMips) {
                    MipRadioGroup->setEnabled(false);
                    selectMips(0);
                }
            }
        FormatComboBox->setEnabled(false);
    }
    // The entries are generated names, not the files the cells came from.
    for (int i = 0; i < cells; ++i) CellsListBox->addItem("Cell" + QString::number(i) + ".bmp");
    if (CellsListBox->count() > 0) {
        // Selecting the first cell fills the mip list and the preview for it.
        CellsListBox->setCurrentRow(0);
        CellsListBoxClick();
    }
}

void EditMatForm::CellsListBoxClick() {
    MipsListBox->clear();
    const int c = CellsListBox->currentRow();
    if (c < 0) {
        showPreview(Raster());
        return;
    }
    // Every cell lists the texture-wide mip count, e.g. 2 mips gives Cell3_Mip0.bmp and
    // Cell3_Mip1.bmp.
    for (int m = 0; m < editA.GetMipCount(); ++m)
        MipsListBox->addItem("Cell" + QString::number(c) + "_Mip" + QString::number(m) + ".bmp");
    showPreview(editA.GetCell(c));
}

void EditMatForm::MipsListBoxClick() {
    const int c = CellsListBox->currentRow(), m = MipsListBox->currentRow();
    showPreview(c >= 0 && m >= 0 ? editA.GetMip(c, m) : Raster());
}

void EditMatForm::showPreview(const Raster& image) {
    // Kept so preview() returns what is shown.
    preview_ = image;
    const QImage picture = ToQImage(image);
    // A null image clears the label; otherwise the picture is scaled to the label's size, keeping
    // its aspect.
    Image1->setPixmap(picture.isNull() ? QPixmap()
                                       : QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio)));
}

void EditMatForm::AddCellButtonClick() {
    const QString file = dialogs_.openFile(this, "Add Cell", QtFilter("bmp files |*.bmp;"));
    // A cancelled dialog or a file without a BMP suffix only refreshes.
    if (file.isEmpty() || QFileInfo(file).suffix().toUpper() != "BMP") {
        Update();
        return;
    }
    const Raster picked = ReadBMP(file.toStdString());
    const int index = FormatComboBox->currentIndex();
    if (index < 0 || index > 6) return;
    // Read right after ReadBMP, so it is the encoding of the file just picked.
    const TBitmapFormat last = LastBMPFormat;
    if (!Matches(index, picked, last)) {
        // Example message: "bitmap is <name> not 16-bit RGB565"; editA is left unchanged.
        dialogs_.message(this, "bitmap is " + QString::fromStdString(BitmapFormatName(int(last))) + kItems[index].mismatch);
        return;
    }
    editA.AddCellFromBMP(picked);
    // Indexed formats convert the palette after each added cell.
    if (index == 0 || index == 1) editA.ConvertBMPPal();
    editA.fmt(kItems[index].name);
    if (!kItems[index].mips) {
        MipRadioGroup->setEnabled(false);
        selectMips(0);
    }
    if (CanMakeMips(picked)) {
        // Over 256 pixels on a side the user is asked; answering no drops the mips for this cell.
        if ((picked.Height() > 256 || picked.Width() > 256) && mipsSelected() > 0 &&
            !dialogs_.question(this, "Do you want to continue even though JK doesnt support Mip-Maps for images >256?"))
            selectMips(0);
        for (int k = 1; k <= mipsSelected(); ++k) {
            Raster mip = MakeMip(picked, k);
            // Levels 1..mipsSelected() are made from the picked image; an empty result is skipped.
            if (!mip.Empty()) editA.AddSubMipMapFromBMP(std::move(mip));
        }
    }
    Update();
}

void EditMatForm::CreateMipMapsFromCell(TBMPARRAY& array, const Raster& cell) {
    // Runs the same mip loop as AddCellButtonClick, but against any array, using the current mip
    // selection.
    if (!CanMakeMips(cell)) return;
    for (int k = 1; k <= mipsSelected(); ++k) {
        Raster mip = MakeMip(cell, k);
        if (!mip.Empty()) array.AddSubMipMapFromBMP(std::move(mip));
    }
}

void EditMatForm::RemoveCellButtonClick() {
    const int removed = std::max(0, CellsListBox->currentRow()); // the first cell when none is selected
    // Rebuilds a new array without the removed cell, keeping the format name, redoing the palette
    // conversion for INDEXED names, and regenerating each cell's mips. Update has already set the
    // mip selection to the texture's count, so the chain length is kept. Assign then replaces
    // editA.
    TBMPARRAY rebuilt;
    rebuilt.fmt(editA.fmt());
    const bool indexed = QString::fromStdString(editA.fmt()).contains("INDEXED", Qt::CaseInsensitive);
    for (int c = 0; c < editA.GetCellCount(); ++c) {
        if (c == removed) continue;
        const Raster cell = editA.GetCell(c);
        rebuilt.AddCellFromBMP(cell);
        if (indexed) rebuilt.ConvertBMPPal();
        CreateMipMapsFromCell(rebuilt, cell);
    }
    editA.Assign(rebuilt);
    Update();
}

} // namespace veldo::app
