#include "app/ConvertPicture.h"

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

    MismatchLabel = new QLabel(this);
    MismatchLabel->setObjectName("MismatchLabel");
    TargetLabel = new QLabel(this);
    TargetLabel->setObjectName("TargetLabel");
    TargetLabel->setWordWrap(true);

    DitherComboBox = new QComboBox(this);
    DitherComboBox->setObjectName("DitherComboBox");
    DitherComboBox->addItems({"None", "Floyd-Steinberg", "Ordered"});
    MetricComboBox = new QComboBox(this);
    MetricComboBox->setObjectName("MetricComboBox");
    MetricComboBox->addItems({"RGB distance", "OkLab (perceptual)"});
    MetricComboBox->setToolTip(
        "RGB distance gives the highest PSNR; OkLab picks the colours that look nearest");

    ConvertButton = new QPushButton("Convert", this);
    ConvertButton->setObjectName("ConvertButton");
    ConvertButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* form = new QFormLayout;
    form->addRow("Dithering:", DitherComboBox);
    form->addRow("Colour distance:", MetricComboBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ConvertButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MismatchLabel);
    layout->addWidget(TargetLabel);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ConvertButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ConvertPictureForm::prepare(const QString& mismatch, TFormat target, const QString& formatName) {
    MismatchLabel->setText(mismatch);
    const bool indexed = IsIndexedFormat(target);
    // 24- and 32-bit textures hold every colour: nothing to dither.
    const bool packed = target != TFormat::RGB888 && target != TFormat::RGBA8888;
    QString text = "Convert it to " + formatName + "?";
    if (indexed)
        text += " Each pixel takes the nearest colour of the current colour map";
    else if (packed)
        text += " Each colour is rounded to the format's bits";
    else
        text += " The colours are kept as they are";
    if (IsTransparentFormat(target)) text += "; pixels with alpha below 128 become clear";
    text += ". Mips are made in linear light.";
    TargetLabel->setText(text);
    DitherComboBox->setEnabled(packed);
    MetricComboBox->setEnabled(indexed);
}

DitherKind ConvertPictureForm::dither() const {
    if (!DitherComboBox->isEnabled()) return DitherKind::None;
    return DitherKind(DitherComboBox->currentIndex());
}

ColourMetric ConvertPictureForm::metric() const {
    return MetricComboBox->currentIndex() == 1 ? ColourMetric::OkLab : ColourMetric::RGB;
}

} // namespace veldo::app
