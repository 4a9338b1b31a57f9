// TSet8bitFormatForm: "Set 8bit Internal Format", the choice of MAT format for
// an 8-bit BMP being opened. Created once; the last choice stays selected.
#pragma once

#include "formats/Mat.h"

#include <QDialog>

#include <string>

class QRadioButton;

namespace veldo::app {

class Set8bitFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit Set8bitFormatForm(QWidget* parent);

    void select(int item);
    int selected() const;
    void OKBtnClick();

    TFormat MatFormat = TFormat::INDEX;
    std::string fmt = "8-bit INDEXED";

private:
    QRadioButton* items_[4];
};

} // namespace veldo::app
