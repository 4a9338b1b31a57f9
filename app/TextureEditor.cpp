#include "app/TextureEditor.h"

#include "app/ConvertPicture.h"
#include "app/Dialogs.h"
#include "app/QtRaster.h"
#include "formats/Bmp.h"
#include "formats/ImageConvert.h"
#include "formats/Png.h"
#include "model/MipMaps.h"
#include "model/Quantise.h"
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

#include <cmath>
#include <limits>

namespace veldo::app {

namespace {

// The items of the format box: their text, the format they give the
// texture, and the ending of the message for a picked file of another
// encoding. Whether mips may be generated and which encodings a picture may
// have are the format's own (FormatInfo).
struct FormatItem {
    const char* text;
    TFormat format;
    const char* mismatch;
};
const FormatItem kItems[7] = {
    {"8-bit ", TFormat::INDEX, " not 8-bit"},
    {"8-bit Transparent", TFormat::INDEXT, " not 8-bit"},
    {"16-bit 565", TFormat::RGB565, " not 16-bit RGB565"},
    {"16-bit 1555 Transparent", TFormat::ARGB1555, " not 16-bit ARGB1555"},
    {"16-bit 4444 (custom engine)", TFormat::RGBA4444, " not 32-bit or 16-bit RGBA4444"},
    {"24-bit 888 (custom engine)", TFormat::RGB888, " not 24-bit"},
    {"32-bit 8888 (custom engine)", TFormat::RGBA8888, " not 32-bit"},
};
constexpr int kItemCount = int(sizeof(kItems) / sizeof(kItems[0]));

bool MipsAllowed(int index) {
    return FormatInfo(kItems[index].format).mips;
}

constexpr double kNotConverted = std::numeric_limits<double>::quiet_NaN();

// A picked picture and the encoding the format check judges it by: a BMP's
// as its reader found it, a PNG's by the image it reads as (indexed, 24-bit
// or 32-bit with alpha).
struct Picked {
    Raster image;
    TBitmapFormat encoding = TBitmapFormat::bf8bit;
    bool png = false;
    std::array<std::uint8_t, 256> paletteAlpha{};
};

Picked ReadPicked(const QString& file, const Notifier& notify) {
    Picked p;
    if (IsPngPath(file.toStdString())) {
        PngImage png = ReadPNG(file.toStdString());
        p.png = true;
        p.paletteAlpha = png.paletteAlpha;
        p.image = std::move(png.image);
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
    if (std::isinf(psnr)) return "exact";
    return QString::number(psnr, 'f', 2) + " dB";
}

QLabel* Caption(QWidget* parent, const char* text, const char* hint = nullptr) {
    auto* label = new QLabel(text, parent);
    if (hint) label->setToolTip(hint);
    return label;
}

} // namespace

EditMatForm::EditMatForm(QWidget* parent, Dialogs& dialogs) : QDialog(parent), dialogs_(dialogs) {
    setObjectName("EditMatForm");
    setWindowTitle("Edit Mat");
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
    PsnrLabel = new QLabel(this);
    PsnrLabel->setObjectName("PsnrLabel");
    PsnrLabel->setToolTip("How near the converted cell is to its picture (peak signal-to-noise ratio)");
    ConvertForm = new ConvertPictureForm(this);

    auto* options = new QGroupBox("Options", this);
    FormatComboBox = new QComboBox(options);
    FormatComboBox->setObjectName("FormatComboBox");
    FormatComboBox->setPlaceholderText("Select Internal Format");
    for (const FormatItem& item : kItems)
        FormatComboBox->addItem(item.text);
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
    auto* okRow = new QHBoxLayout;
    okRow->addWidget(OKButton);
    okRow->addWidget(PsnrLabel, 1);
    lists->addLayout(okRow);
    optionsLayout->setContentsMargins(6, 4, 6, 4);
    mipRow->setContentsMargins(4, 0, 4, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(lists, 1);
    layout->addLayout(right, 1);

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
    connect(OKButton, &QPushButton::clicked, this, [this] { done(okMeansAccept_ ? Accepted : Rejected); });
}

int EditMatForm::mipsSelected() const {
    return std::max(0, MipButtons->checkedId());
}

void EditMatForm::selectMips(int count) {
    MipButtons->button(std::clamp(count, 0, 3))->setChecked(true);
}

void EditMatForm::showEvent(QShowEvent* event) {
    Update();
    QDialog::showEvent(event);
}

void EditMatForm::done(int result) {
    // Closing clears the lists and the preview.
    CellsListBox->clear();
    MipsListBox->clear();
    showPreview(Raster());
    psnr_.clear();
    PsnrLabel->clear();
    QDialog::done(result);
}

void EditMatForm::FormatComboBoxClick() {
    Update();
}

void EditMatForm::Update() {
    CellsListBox->clear();
    MipsListBox->clear();
    const int cells = editA.GetCellCount();
    psnr_.resize(std::size_t(cells), kNotConverted);
    okMeansAccept_ = cells > 0;
    if (cells == 0) {
        RemoveCellButton->setEnabled(false);
        FormatComboBox->setEnabled(true);
        MipRadioGroup->setEnabled(true);
        AddCellButton->setEnabled(FormatComboBox->currentIndex() >= 0);
    } else {
        selectMips(editA.GetMipCount());
        MipRadioGroup->setEnabled(false);
        AddCellButton->setEnabled(true);
        RemoveCellButton->setEnabled(true);
    }
    if (cells >= TBMPARRAY::kMaxCells) AddCellButton->setEnabled(false);
    if (editA.format != TFormat::BMP) {
        // The 8-bit formats with their own palette are shown as the plain one.
        TFormat format = editA.Format();
        if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP) format = TFormat::INDEX;
        for (int i = 0; i < kItemCount; ++i)
            if (kItems[i].format == format) {
                FormatComboBox->setCurrentIndex(i);
                if (!MipsAllowed(i)) {
                    MipRadioGroup->setEnabled(false);
                    selectMips(0);
                }
            }
        FormatComboBox->setEnabled(false);
    }
    for (int i = 0; i < cells; ++i)
        CellsListBox->addItem("Cell" + QString::number(i) + ".bmp");
    if (CellsListBox->count() > 0) {
        CellsListBox->setCurrentRow(0);
        CellsListBoxClick();
    }
}

void EditMatForm::CellsListBoxClick() {
    MipsListBox->clear();
    const int c = CellsListBox->currentRow();
    PsnrLabel->clear();
    if (c < 0) {
        showPreview(Raster());
        return;
    }
    if (!std::isnan(cellPsnr(c)))
        PsnrLabel->setText("Cell" + QString::number(c) + " converted: PSNR " + Decibels(cellPsnr(c)));
    for (int m = 0; m < editA.GetMipCount(); ++m)
        MipsListBox->addItem("Cell" + QString::number(c) + "_Mip" + QString::number(m) + ".bmp");
    showPreview(editA.GetCell(c));
}

void EditMatForm::MipsListBoxClick() {
    const int c = CellsListBox->currentRow(), m = MipsListBox->currentRow();
    showPreview(c >= 0 && m >= 0 ? editA.GetMip(c, m) : Raster());
}

double EditMatForm::cellPsnr(int cell) const {
    return cell >= 0 && std::size_t(cell) < psnr_.size() ? psnr_[std::size_t(cell)] : kNotConverted;
}

void EditMatForm::showPreview(const Raster& image) {
    preview_ = image;
    const QImage picture = ToQImage(image);
    Image1->setPixmap(picture.isNull()
                          ? QPixmap()
                          : QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio)));
}

void EditMatForm::AddCellButtonClick() {
    const QString file = dialogs_.openFile(
        this, "Add Cell", QtFilter("bmp or png files |*.bmp;*.png;|bmp files |*.bmp;|png files |*.png;"));
    const QString suffix = QFileInfo(file).suffix().toUpper();
    if (file.isEmpty() || (suffix != "BMP" && suffix != "PNG")) {
        Update();
        return;
    }
    const Picked p = ReadPicked(file, notify);
    const Raster& picked = p.image;
    const int index = FormatComboBox->currentIndex();
    if (index < 0 || index >= kItemCount) return;
    // A texture has one palette for all its cells: an 8-bit picture with
    // other colours is converted to it (nearest colours) or not added.
    const bool otherPalette = (index == 0 || index == 1) && picked.pixelFormat() == PixelFormat::pf8bit &&
                              editA.GetCellCount() > 0 && picked.Palette() != editA.GetCMP();
    if (otherPalette || !AcceptsEncoding(kItems[index].format, p.encoding)) {
        const QString mismatch =
            otherPalette ? QFileInfo(file).fileName() +
                               " has a palette other than the texture's, and a texture keeps one palette for "
                               "all its cells: its colours would change"
                         : "bitmap is " + QString::fromStdString(BitmapFormatName(int(p.encoding))) +
                               kItems[index].mismatch;
        // A picture that was read may be converted to the format instead.
        if (!picked.Empty()) {
            ConvertForm->prepare(mismatch, kItems[index].format, FormatName(kItems[index].format));
            if (dialogs_.runModal(ConvertForm) == QDialog::Accepted) {
                addConverted(picked, p.png ? &p.paletteAlpha : nullptr, index);
                Update();
                return;
            }
        }
        dialogs_.message(this, mismatch);
        return;
    }
    editA.AddCellFromBMP(picked);
    psnr_.resize(std::size_t(editA.GetCellCount()), kNotConverted);
    if (index == 0 || index == 1) editA.ConvertBMPPal();
    editA.SetFormat(kItems[index].format);
    if (!MipsAllowed(index)) {
        MipRadioGroup->setEnabled(false);
        selectMips(0);
    }
    if (CanMakeMips(picked)) {
        const int mips = mipsFor(picked.Width(), picked.Height());
        for (int k = 1; k <= mips; ++k) {
            Raster mip = MakeMip(picked, k);
            if (!mip.Empty()) editA.AddSubMipMapFromBMP(std::move(mip));
        }
    }
    Update();
}

int EditMatForm::mipsFor(int width, int height) {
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
    options.quantise.dither = ConvertForm->dither();
    options.quantise.metric = ConvertForm->metric();
    // A texture that has cells keeps its palette; a new one takes the colour map's.
    const bool indexed = IsIndexedFormat(options.format);
    if (indexed) options.palette = editA.GetCellCount() > 0 ? editA.GetCMP() : colourMap;
    // A PNG's alpha is what it says; a BMP whose fourth bytes are all 0 is opaque.
    const Raster bgra = ExpandToBGRA(picked, paletteAlpha, /*keepZeroAlpha=*/paletteAlpha != nullptr);
    // Mips made here come from the true-colour picture in linear light and
    // are mapped like the cell (alpha below 128 to the clear index), so a
    // transparent 8-bit texture may have them; the box filter on indices
    // used for matching pictures may not.
    if (!MipsAllowed(index) && options.format != TFormat::INDEXT) {
        MipRadioGroup->setEnabled(false);
        selectMips(0);
    }
    if (bgra.Width() >= 8 && bgra.Height() >= 8) options.mips = mipsFor(bgra.Width(), bgra.Height());
    ConvertedCell converted = ConvertCell(bgra, options);
    editA.AddCellFromBMP(std::move(converted.cell));
    psnr_.resize(std::size_t(editA.GetCellCount()), kNotConverted);
    psnr_.back() = converted.psnr;
    if (indexed) editA.ConvertBMPPal();
    editA.SetFormat(kItems[index].format);
    if (IsTransparentFormat(options.format) && indexed) {
        // Index 0 is the clear one, as the conversion assumed.
        editA.isTransparent = true;
        editA.keyIndex = 0;
        editA.transparentColor = RGBToColor(editA.GetCMP()[0]);
    }
    for (Raster& mip : converted.mips)
        editA.AddSubMipMapFromBMP(std::move(mip));
}

void EditMatForm::CreateMipMapsFromCell(TBMPARRAY& array, const Raster& cell) {
    if (!CanMakeMips(cell)) return;
    for (int k = 1; k <= mipsSelected(); ++k) {
        Raster mip = MakeMip(cell, k);
        if (!mip.Empty()) array.AddSubMipMapFromBMP(std::move(mip));
    }
}

void EditMatForm::RemoveCellButtonClick() {
    const int removed = std::max(0, CellsListBox->currentRow()); // the first cell when none is selected
    if (std::size_t(removed) < psnr_.size()) psnr_.erase(psnr_.begin() + removed);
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
    Update();
}

} // namespace veldo::app
