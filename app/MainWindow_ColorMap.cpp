// The main window's colour-map panel: the palette grid and its read-out, the
// light level, the colour maps of a container, loading a CMP and saving the
// palette.
#include "app/MainWindow_p.h"

#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/PaletteGrid.h"
#include "model/Util.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace veldo::app {

void MainWindowPrivate::createColorMapPanel(QWidget* box) {
    box->setToolTip("Color Maps are used for 8-bit mats only.");
    // The grid gets a callback rather than a copied palette: the callback returns whatever colour
    // map the document holds at the time it is called.
    paletteGrid_ = new PaletteGrid(box, [this] { return doc_->colourMap().GetRGB(); });
    QObject::connect(paletteGrid_, &PaletteGrid::cellFocused, q,
                     [this](int index) { showFocusedPaletteCell(index); });
    paletteGrid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* load = new QAction("Load CMP from File", paletteGrid_);
    load->setObjectName("LoadCMP1");
    // Every command wired in this panel (load, typed level, both arrows, container choice) runs
    // inside guarded(...).
    QObject::connect(load, &QAction::triggered, q, [this] { guarded([this] { LoadCMP1Click(); }); });
    paletteGrid_->addAction(load);

    auto* light = new QGroupBox("Light Level", box);
    light->setObjectName("GroupBox3");
    light->setToolTip("Used in software mode ");
    lightLevelEdit_ = new QLineEdit("63", light);
    lightLevelEdit_->setObjectName("Edit_LightLevel");
    // Levels run from 0 to 63, the same bounds the arrow buttons and the typed-level path clamp
    // to.
    lightLevelEdit_->setValidator(new QIntValidator(0, 63, lightLevelEdit_));
    // A level typed in applies when Enter is pressed or the field is left,
    // and the buttons step on from it.
    QObject::connect(lightLevelEdit_, &QLineEdit::editingFinished, q, [this] {
        bool ok = false;
        const int level = lightLevelEdit_->text().toInt(&ok);
        // Text that does not parse, or a level equal to the current one, changes nothing. Leaving
        // the field without typing therefore does not re-apply the same level.
        if (ok && level != doc_->lightLevel())
            guarded([this, level] { UpDown_LightLevelClick(std::clamp(level, 0, 63)); });
    });
    // Wide enough for two digits in the font in use.
    lightLevelEdit_->setMinimumWidth(lightLevelEdit_->fontMetrics().horizontalAdvance("000") + 12);
    auto* up = new QToolButton(light);
    up->setObjectName("UpDown_LightLevelUp");
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(22, 12);
    auto* down = new QToolButton(light);
    down->setObjectName("UpDown_LightLevelDown");
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(22, 12);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(up);
    buttons->addWidget(down);
    auto* lightRow = new QHBoxLayout(light);
    lightRow->setContentsMargins(6, 2, 6, 4);
    lightRow->setSpacing(2);
    lightRow->addWidget(lightLevelEdit_);
    lightRow->addLayout(buttons);
    QObject::connect(up, &QToolButton::clicked, q, [this] {
        // At the top the step stays put: at level 63, min(63, 64) gives 63, which is applied
        // again.
        guarded([this] { UpDown_LightLevelClick(std::min(63, doc_->lightLevel() + 1)); });
    });
    QObject::connect(down, &QToolButton::clicked, q, [this] {
        // At the bottom, max(0, -1) gives 0, so the level never goes negative.
        guarded([this] { UpDown_LightLevelClick(std::max(0, doc_->lightLevel() - 1)); });
    });

    containerMapsBox_ = new QGroupBox("CMP from Container", box);
    containerMapsBox_->setObjectName("GroupBox4");
    containerMapsBox_->setToolTip("Container is set in Options");
    colourMapBox_ = new QComboBox(containerMapsBox_);
    colourMapBox_->setObjectName("ComboBox1");
    // Typed text is shown but never inserted as an item. The item positions stay one-to-one with
    // the container's entries, which ComboBox1Change indexes by position.
    colourMapBox_->setEditable(true);
    colourMapBox_->setInsertPolicy(QComboBox::NoInsert);
    colourMapBox_->setFocusPolicy(Qt::ClickFocus);
    colourMapBox_->setEditText("None");
    colourMapBox_->setMinimumWidth(colourMapBox_->fontMetrics().horizontalAdvance("00000000.cmp") + 40);
    auto* comboRow = new QHBoxLayout(containerMapsBox_);
    comboRow->setContentsMargins(6, 2, 6, 4);
    comboRow->addWidget(colourMapBox_);

    // The grid above, the light level and the container's colour maps
    // below it, each as large as its text in the font in use.
    auto* rows = new QHBoxLayout;
    rows->addWidget(light);
    // The stretch factor of 1 gives any extra width to the container box, while the light box
    // keeps its natural width.
    rows->addWidget(containerMapsBox_, 1);
    auto* panel = new QVBoxLayout(box);
    panel->addWidget(paletteGrid_, 0, Qt::AlignLeft);
    panel->addLayout(rows);
    QObject::connect(colourMapBox_, &QComboBox::activated, q,
                     [this](int index) { guarded([this, index] { ComboBox1Change(index); }); });
}

void MainWindowPrivate::showFocusedPaletteCell(int index) {
    // The colour comes straight from the document's current map at the focused index. The label,
    // swatch and pixel read-out all show that one entry.
    const RGBTriple c = doc_->colourMap().GetRGB()[std::size_t(index)];
    indexLabel_->setText("Cell " + QString::number(index));
    QPalette pal = swatch_->palette();
    pal.setColor(QPalette::Window, QColor(c.r, c.g, c.b));
    swatch_->setPalette(pal);
    pixelLabel_->setText(QString("%1, %2, %3, -1").arg(c.r).arg(c.g).arg(c.b));
}

void MainWindowPrivate::SetLightLevel(int level) {
    // This only stores the level in the document; the edit field is rewritten separately, in
    // lightLevelChanged.
    doc_->setLightLevel(level);
}

void MainWindowPrivate::lightLevelChanged(int level) {
    // The field shows a new level only when this is called. The typed and arrow paths do not write
    // the text themselves.
    lightLevelEdit_->setText(QString::number(level));
}

void MainWindowPrivate::UpDown_LightLevelClick(int position) {
    // Every caller in this panel passes a level already clamped to 0..63.
    SetLightLevel(position);
}

void MainWindowPrivate::updateCMPcomboBox(const QString& container) {
    // The title names only the container's file, with its folder stripped.
    containerMapsBox_->setTitle("CMP from " + QString::fromStdString(PathFileName(container.toStdString())));
    TFileOffsets offsets;
    // Only the container's .CMP entries are collected, and problems while reading are reported
    // through notifier().
    ReadGOBFileOffsets(container.toStdString(), ".CMP", offsets, notifier());
    doc_->setContainerColourMaps(std::move(offsets));
    // The shown text is saved before clear() and restored after the refill. Reloading the list
    // therefore does not replace what the box shows.
    const QString text = colourMapBox_->currentText();
    colourMapBox_->clear();
    // The names come from the document's stored entries, and ComboBox1Change relies on item i
    // naming entry i.
    for (const std::string& name : FileOffsetsToList(doc_->containerColourMaps(), notifier()))
        colourMapBox_->addItem(QString::fromStdString(name));
    colourMapBox_->setEditText(text);
}

void MainWindowPrivate::LoadCMP1Click() {
    const QString file =
        dialogs_.openFile(q, "Open Color Map", QtFilter("CMP or GOB  (*.cmp;*.gob;*.goo)|*.cmp;*.gob;*.goo"));
    // An empty name from the dialog leaves everything unchanged.
    if (file.isEmpty()) return;
    openColorMapFile(file);
}

void MainWindowPrivate::openColorMapFile(const QString& file) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out of the function, including an exception
    // thrown while loading.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The upper-cased extension makes .cmp and .CMP match alike.
    const QString ext = "." + QFileInfo(file).suffix().toUpper();
    if (ext == ".CMP") {
        TCMP cmp = doc_->colourMap();
        // Loading starts from a copy of the current map and reads from offset 0, the start of the
        // file.
        cmp.LoadCMPFromFile(file.toStdString(), 0);
        doc_->chooseColourMap(cmp, QFileInfo(file).fileName());
    }
    // This check is independent of the CMP branch. A container file refills the list but leaves
    // the map as it is until an entry is chosen.
    if (HasGobDirectory(KindOf(file.toStdString()))) updateCMPcomboBox(file);
}

void MainWindowPrivate::ComboBox1Change(int index) {
    const TFileOffsets& maps = doc_->containerColourMaps();
    if (index < 0 || std::size_t(index) >= maps.size()) return; // typed text: nothing chosen
    // The entry at the chosen position: two colour maps of the same name in
    // different folders are told apart.
    TCMP cmp = doc_->colourMap();
    // The map is read from the container file at the chosen entry's offset.
    cmp.LoadCMPFromFile(maps.container, maps[std::size_t(index)].offset);
    doc_->chooseColourMap(cmp, colourMapBox_->itemText(index));
}

void MainWindowPrivate::SaveCMPas1Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The position in this table is the format number used below: 0 = .pal, 1 = .act, 2 = .gpl.
    static const char* const kTypes[3] = {".pal", ".act", ".gpl"};
    QString type;
    // The proposal is the last opened file's path with its extension changed to an empty one, or
    // empty when nothing was opened.
    const QString proposed = lastOpenName_.isEmpty()
                                 ? QString()
                                 : QString::fromStdString(PathChangeExt(lastOpenName_.toStdString(), ""));
    QString name = dialogs_.saveFile(
        q, "Save CMP As", QtFilter("Paint Shop Pro .pal|*.pal|Photoshop .act|*.act|Gimp .gpl|*.gpl"), &type,
        proposed);
    if (name.isEmpty()) return;
    // The selected filter text decides the default format: ".act" gives 1, ".gpl" gives 2, and
    // anything else gives .pal.
    int chosen = type.contains(".act") ? 1 : type.contains(".gpl") ? 2 : 0;
    // A name ending in a known palette extension is written in that format,
    // whatever type is selected; any other name gets the selected type's.
    const QString suffix = "." + QFileInfo(name).suffix().toLower();
    // For example, "sky.ACT" with Gimp selected matches at position 1 and is written as .act.
    // "sky" with Gimp selected becomes "sky.gpl". "sky.txt" keeps its name but is written in the
    // selected type's format.
    const auto known = std::find(std::begin(kTypes), std::end(kTypes), suffix.toStdString());
    if (known != std::end(kTypes))
        chosen = int(known - std::begin(kTypes));
    else if (QFileInfo(name).suffix().isEmpty())
        name += kTypes[chosen];
    const std::string path = name.toStdString();
    // Exactly one of these three writers runs, since chosen is always 0, 1 or 2.
    if (chosen == 0) doc_->colourMap().savepal(path);
    if (chosen == 1) doc_->colourMap().saveact(path);
    if (chosen == 2) doc_->colourMap().savegpl(path);
}

} // namespace veldo::app
