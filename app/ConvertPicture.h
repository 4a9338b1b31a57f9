// The conversion offered when a picture picked in the texture editor does not
// match the texture's format: the picture is mapped to the format instead
// (8-bit formats: the nearest colours of a palette, by RGB or OkLab distance;
// 16-bit packings: rounded fields), with optional dithering; mips are then made
// in linear light. The window keeps its choices between uses.
#pragma once

#include "formats/ImageConvert.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace veldo::app {

class ConvertPictureForm : public QDialog {
    Q_OBJECT
public:
    explicit ConvertPictureForm(QWidget* parent);

    // Shows why the picture does not fit (the editor's mismatch message) and
    // what it becomes; dithering and the metric are offered where they apply.
    // For an 8-bit target, palettes names the palettes it may be converted
    // to (the first is the one proposed); more than one are offered in the
    // palette box, with "A CMP file..." after them.
    void prepare(const QString& mismatch, TFormat target, const QString& formatName,
                 const QStringList& palettes = {});

    DitherKind dither() const;
    // The palette chosen: an index into prepare's palettes, or their count
    // for "A CMP file...".
    int palette() const;
    ColourMetric colourMetric() const;

private:
    QLabel* mismatchLabel_;      // MismatchLabel: why the picture does not fit
    QLabel* targetLabel_;        // TargetLabel: what it becomes
    QComboBox* ditherBox_;       // DitherComboBox
    QComboBox* metricBox_;       // MetricComboBox
    QComboBox* paletteBox_;      // PaletteComboBox
    QPushButton* convertButton_; // ConvertButton
    QPushButton* cancelButton_;  // CancelButton
};

} // namespace veldo::app
