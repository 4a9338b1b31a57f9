/*
 * ConvertPictureForm builds the "Convert Picture" dialog, with two labels and three combo boxes
 * for dithering, colour distance and palette. prepare must run before each showing: it writes the
 * target text, refills the palette box and enables only the boxes that apply to the target format.
 * After the dialog is accepted, dither, palette and colourMetric read the choices. Convert accepts
 * the dialog and Cancel rejects it.
 */
#include "app/ConvertPicture.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veldo::app {

ConvertPictureForm::ConvertPictureForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ConvertPictureForm");
    setWindowTitle("Convert Picture");

    mismatchLabel_ = new QLabel(this);
    mismatchLabel_->setObjectName("MismatchLabel");
    targetLabel_ = new QLabel(this);
    targetLabel_->setObjectName("TargetLabel");
    targetLabel_->setWordWrap(true);

    ditherBox_ = new QComboBox(this);
    ditherBox_->setObjectName("DitherComboBox");
    // dither() casts the current index straight to DitherKind, so each name's position here is the
    // value it yields.
    ditherBox_->addItems({"None", "Floyd-Steinberg", "Ordered"});
    metricBox_ = new QComboBox(this);
    metricBox_->setObjectName("MetricComboBox");
    // colourMetric() reads index 1 as OkLab and any other index as RGB.
    metricBox_->addItems({"RGB distance", "OkLab (perceptual)"});
    metricBox_->setToolTip("RGB distance gives the highest PSNR; OkLab picks the colours that look nearest");

    paletteBox_ = new QComboBox(this);
    paletteBox_->setObjectName("PaletteComboBox");
    paletteBox_->setToolTip("The colours an 8-bit texture is made of");

    convertButton_ = new QPushButton("Convert", this);
    convertButton_->setObjectName("ConvertButton");
    convertButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("CancelButton");

    auto* form = new QFormLayout;
    form->addRow("Dithering:", ditherBox_);
    form->addRow("Colour distance:", metricBox_);
    form->addRow("Palette:", paletteBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(convertButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mismatchLabel_);
    layout->addWidget(targetLabel_);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(convertButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void ConvertPictureForm::prepare(const QString& mismatch, TFormat target, const QString& formatName,
                                 const QStringList& palettes) {
    mismatchLabel_->setText(mismatch);
    const bool indexed = IsIndexedFormat(target);
    // 24- and 32-bit textures hold every colour: nothing to dither.
    const bool packed = FormatInfo(target).bits < 24;
    QString text = "Convert it to " + formatName + "?";
    // Only the palette box is refilled; the dither and metric boxes keep their selections between
    // uses.
    paletteBox_->clear();
    if (indexed) {
        // The palette is named, and chosen here when there is a choice.
        const QString first = palettes.isEmpty() ? QString("the current colour map") : palettes.front();
        text += " Each pixel takes the nearest colour of the palette chosen below";
        // With no palettes there is one item, "the current colour map", and palette() returns 0.
        // With three palettes there are four items, and "A CMP file..." is index 3, their count.
        paletteBox_->addItems(palettes.isEmpty() ? QStringList{first} : palettes);
        if (palettes.size() > 1) paletteBox_->addItem("A CMP file...");
    } else if (packed)
        text += " Each colour is rounded to the format's bits";
    else
        text += " The colours are kept as they are";
    if (IsTransparentFormat(target)) text += "; pixels with alpha below 128 become clear";
    text += ". Mips are made in linear light.";
    targetLabel_->setText(text);
    // The box is enabled only for formats below 24 bits.
    ditherBox_->setEnabled(packed);
    metricBox_->setEnabled(indexed);
    paletteBox_->setEnabled(indexed && palettes.size() > 1);
}

int ConvertPictureForm::palette() const {
    // A box cleared for a non-indexed target has current index -1, which is clamped to 0.
    return std::max(0, paletteBox_->currentIndex());
}

DitherKind ConvertPictureForm::dither() const {
    // A disabled box gives None, even if an earlier use left another choice selected.
    if (!ditherBox_->isEnabled()) return DitherKind::None;
    return DitherKind(ditherBox_->currentIndex());
}

ColourMetric ConvertPictureForm::colourMetric() const {
    return metricBox_->currentIndex() == 1 ? ColourMetric::OkLab : ColourMetric::RGB;
}

} // namespace veldo::app
