/*
 * Offers the four 8-bit MAT formats as radio buttons and, on OK, records the checked one:
 * MatFormat gets its format and fmt its display name. The buttons are created in kChoices order,
 * so an index from selected or passed to select means the same format in both.
 */
#include "app/Set8bitFormat.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veldo::app {

namespace {
struct Choice {
    const char* caption;
    TFormat format;
};
const Choice kChoices[4] = {
    {"8 bit texture", TFormat::INDEX},
    {"8 bit texture transparent", TFormat::INDEXT},
    {"8 bit texture with internal CMP  (experimental, not supported in Jedi Knight)", TFormat::INDEXCMP},
    {"8 bit texture transparent with internal CMP  (experimental, not supported in Jedi Knight)",
     TFormat::INDEXTCMP},
};
} // namespace

Set8bitFormatForm::Set8bitFormatForm(QWidget* parent) : QDialog(parent) {
    setObjectName("Set8bitFormatForm");
    setWindowTitle("Set 8bit Internal Format");
    setFixedSize(609, 259);
    auto* group = new QGroupBox("Format Options", this);
    group->setObjectName("Save_OptionsRadioGroup");
    auto* list = new QVBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        items_[i] = new QRadioButton(kChoices[i].caption, group);
        items_[i]->setObjectName("FormatItem" + QString::number(i));
        list->addWidget(items_[i]);
    }
    // Checking the first choice at start means selected returns 0, the plain indexed format, until
    // another is picked.
    items_[0]->setChecked(true);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void Set8bitFormatForm::select(int item) {
    // item must be from 0 to 3, since it indexes the button array directly.
    items_[item]->setChecked(true);
}

int Set8bitFormatForm::selected() const {
    for (int i = 0; i < 4; ++i)
        if (items_[i]->isChecked()) return i;
    return 0;
}

void Set8bitFormatForm::OKBtnClick() {
    MatFormat = kChoices[selected()].format;
    // fmt is brought in step with MatFormat only here, when OK is pressed.
    fmt = FormatName(MatFormat);
}

} // namespace veldo::app
