/*
 * Compares two game sides, each a container or a folder, and shows which textures changed, were
 * added or were removed, with old, new and difference pictures of the selected one. Choosing a
 * side calls setSide(); once both sides are set, compare() reads them with ReadGameSide, compares
 * them with CompareGames and keeps the result in compared_. listRows() then fills the list from
 * that diff, filtered by the three check boxes, storing each row's kind and its index in the
 * diff's list. showSelected() reads the selected texture's pictures once through ShowTexture, and
 * after that the cell and mip sliders only choose which level is shown.
 */
#include "app/CompareWindow.h"

#include "app/Dialogs.h"
#include "app/QtRaster.h"
#include "containers/DiffReport.h"
#include "model/Util.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace veldo::app {

namespace {

// These values index kKindNames and filters_ and are stored in each list item, so their order has
// to match those.
enum Kind { Changed, Added, Removed };
constexpr const char* kKindNames[] = {"changed", "added", "removed"};
constexpr int kPictureSide = 256;

// A level of a shown texture: level 0 or a mip of a cell, if it has it.
const Raster* Level(const std::vector<Raster>& cells, const std::vector<std::vector<Raster>>& mips, int cell,
                    int mip) {
    // A cell out of range, or a mip past the levels a cell has, gives null. Mip 0 is the cell
    // itself and mip n is mips[cell][n - 1], so mips needs an entry for every cell.
    if (cell < 0 || std::size_t(cell) >= cells.size()) return nullptr;
    if (mip == 0) return &cells[std::size_t(cell)];
    const auto& levels = mips[std::size_t(cell)];
    return std::size_t(mip - 1) < levels.size() ? &levels[std::size_t(mip - 1)] : nullptr;
}

// A 32-bit picture over a checkerboard, each texel a square block of a whole
// factor that makes it about kPictureSide texels on its longer side.
QPixmap Enlarged(const Raster& bgra) {
    Raster texels = bgra;
    PremultiplyAlpha(texels);
    Raster composite;
    // The checkerboard is made at the texture's own size and then enlarged with it, without
    // smoothing, so each texel becomes a block: a 64 x 32 texture gets factor 4 (256 x 128), and
    // one 300 texels long gets factor 1.
    FillCheckerboard(composite, texels.Height(), texels.Width(), 4, 0x808080, 0xC0C0C0);
    StretchAlphaBlend(composite, texels);
    const int longest = std::max(1, std::max(bgra.Width(), bgra.Height()));
    const int factor = std::max(1, kPictureSide / longest);
    return QPixmap::fromImage(ToQImage(composite).scaled(bgra.Width() * factor, bgra.Height() * factor,
                                                         Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

} // namespace

struct CompareWindow::Compared {
    GameSide before, after;
    GameDiff diff;
    // The texture shown and its pictures, read when it is selected.
    int shownRow = -1;
    std::optional<ShownTexture> old, now;
};

CompareWindow::CompareWindow(QWidget* parent, Dialogs& dialogs)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
    setObjectName("CompareWindow");
    setWindowTitle("Compare Containers");
    auto* layout = new QVBoxLayout(this);

    // One row per side: its label, the read-only path, then the Container and Folder buttons.
    auto* sides = new QGridLayout;
    const char* names[2] = {"Old", "New"};
    for (int side = 0; side < 2; ++side) {
        sides->addWidget(new QLabel(QString(names[side]) + ":", this), side, 0);
        pathEdits_[side] = new QLineEdit(this);
        pathEdits_[side]->setObjectName(QString(names[side]) + "Path");
        pathEdits_[side]->setReadOnly(true);
        pathEdits_[side]->setPlaceholderText(side == 0 ? "the game's container or folder"
                                                       : "the mod's container or folder");
        sides->addWidget(pathEdits_[side], side, 1);
        auto* container = new QPushButton("Container...", this);
        container->setObjectName(QString(names[side]) + "Container");
        auto* folder = new QPushButton("Folder...", this);
        folder->setObjectName(QString(names[side]) + "Folder");
        sides->addWidget(container, side, 2);
        sides->addWidget(folder, side, 3);
        connect(container, &QPushButton::clicked, this, [this, side] {
            const QString file = dialogs_.openFile(this, side == 0 ? "Old container" : "New container",
                                                   QtFilter("gob/goo|*.gob;*.goo;*.baf"));
            // A cancelled dialog returns an empty path, which leaves the side as it was.
            if (!file.isEmpty()) setSide(side, file);
        });
        connect(folder, &QPushButton::clicked, this, [this, side] {
            const QString dir = dialogs_.folder(this, side == 0 ? "Old folder" : "New folder");
            if (!dir.isEmpty()) setSide(side, dir);
        });
    }
    layout->addLayout(sides);

    summary_ = new QLabel("Choose the old and the new container.", this);
    summary_->setObjectName("Summary");
    auto* filterBar = new QHBoxLayout;
    filterBar->addWidget(summary_, 1);
    const char* filterNames[3] = {"ShowChanged", "ShowAdded", "ShowRemoved"};
    for (int kind = 0; kind < 3; ++kind) {
        filters_[kind] = new QCheckBox(QString(kKindNames[kind]), this);
        filters_[kind]->setObjectName(filterNames[kind]);
        filters_[kind]->setChecked(true);
        filterBar->addWidget(filters_[kind]);
        // Changing a filter rebuilds the whole list, which also clears the pictures.
        connect(filters_[kind], &QCheckBox::toggled, this, [this] { listRows(); });
    }
    layout->addLayout(filterBar);

    list_ = new QTreeWidget(this);
    list_->setObjectName("Textures");
    list_->setHeaderLabels({"Texture", "Status", "What changed"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->resizeSection(0, 170);
    list_->header()->resizeSection(1, 70);
    list_->setMinimumWidth(300);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { showSelected(); });

    auto* pictures = new QWidget(this);
    auto* grid = new QGridLayout(pictures);
    const char* pictureNames[3] = {"OldPicture", "NewPicture", "DifferencePicture"};
    for (int i = 0; i < 3; ++i) {
        captions_[i] = new QLabel(QString(i == 0 ? "old" : i == 1 ? "new" : "difference"), pictures);
        pictures_[i] = new QLabel(pictures);
        pictures_[i]->setObjectName(pictureNames[i]);
        pictures_[i]->setMinimumSize(kPictureSide, kPictureSide);
        pictures_[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(captions_[i], 0, i);
        grid->addWidget(pictures_[i], 1, i);
    }
    cellSlider_ = new QSlider(Qt::Horizontal, pictures);
    cellSlider_->setObjectName("Cell_TrackBar");
    mipSlider_ = new QSlider(Qt::Horizontal, pictures);
    mipSlider_->setObjectName("Mip_TrackBar");
    for (QSlider* slider : {cellSlider_, mipSlider_}) {
        // The range stays 0 to 0 until a texture is selected and showSelected() widens it.
        slider->setRange(0, 0);
        slider->setPageStep(1);
        connect(slider, &QSlider::valueChanged, this, [this] { showSelected(); });
    }
    levelLabel_ = new QLabel(pictures);
    levelLabel_->setObjectName("LevelLabel");
    auto* sliders = new QGridLayout;
    sliders->addWidget(new QLabel("Cell", pictures), 0, 0);
    sliders->addWidget(cellSlider_, 0, 1);
    sliders->addWidget(new QLabel("Mip", pictures), 1, 0);
    sliders->addWidget(mipSlider_, 1, 1);
    sliders->setColumnStretch(1, 1);
    grid->addLayout(sliders, 2, 0, 1, 3);
    grid->addWidget(levelLabel_, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);

    auto* split = new QSplitter(this);
    split->addWidget(list_);
    split->addWidget(pictures);
    split->setStretchFactor(1, 1);
    split->setSizes({440, 3 * kPictureSide + 60});
    layout->addWidget(split, 1);
    resize(1320, 600);
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::setSide(int side, const QString& path) {
    paths_[side] = path;
    pathEdits_[side]->setText(QDir::toNativeSeparators(path));
    // Nothing is compared until both sides are set; after that, changing either side compares the
    // two again.
    if (!paths_[0].isEmpty() && !paths_[1].isEmpty()) compare();
}

void CompareWindow::compare() {
    // The result is built apart from compared_, so a failure leaves no half-filled comparison; on
    // failure the previous one is dropped as well.
    auto compared = std::make_unique<Compared>();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        compared->before = ReadGameSide({paths_[0].toStdString()});
        compared->after = ReadGameSide({paths_[1].toStdString()});
        compared->diff = CompareGames(compared->before, compared->after);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    // Every exception is caught above, so the wait cursor is always restored.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        compared_.reset();
        list_->clear();
        clearPictures();
        summary_->setText("Cannot compare: " + error);
        dialogs_.message(this, "Cannot compare " + QFileInfo(paths_[1]).fileName() + " with " +
                                   QFileInfo(paths_[0]).fileName() + ": " + error);
        return;
    }
    compared_ = std::move(compared);
    const GameDiff& diff = compared_->diff;
    const qsizetype counts[3] = {qsizetype(diff.changed.size()), qsizetype(diff.added.size()),
                                 qsizetype(diff.removed.size())};
    for (int kind = 0; kind < 3; ++kind)
        filters_[kind]->setText(QString("%1 (%2)").arg(kKindNames[kind]).arg(counts[kind]));
    // Same() decides the wording; the counts are those of the whole diff, whichever filters are
    // checked.
    summary_->setText(diff.Same() ? QString("The same textures (%1 identical)").arg(diff.identical)
                                  : QString("%1 changed, %2 added, %3 removed, %4 identical")
                                        .arg(counts[0])
                                        .arg(counts[1])
                                        .arg(counts[2])
                                        .arg(diff.identical));
    listRows();
}

void CompareWindow::listRows() {
    // The list's rows are renumbered here, so clearPictures() also forgets which row was shown,
    // and the next selection reads its texture again.
    list_->clear();
    clearPictures();
    if (!compared_) return;
    const GameDiff& diff = compared_->diff;
    QList<QTreeWidgetItem*> items;
    // Each item keeps its kind in UserRole and its index in that kind's diff list in UserRole + 1;
    // showSelected() reads both back.
    const auto add = [&](Kind kind, int index, const std::string& name, const QString& what) {
        auto* item = new QTreeWidgetItem(
            {QString::fromStdString(EscapeControlChars(name)), QString(kKindNames[kind]), what});
        item->setData(0, Qt::UserRole, int(kind));
        item->setData(0, Qt::UserRole + 1, index);
        item->setToolTip(2, what);
        items << item;
    };
    // Changed first, as the report lists them; each kind in its side's order.
    if (filters_[Changed]->isChecked())
        for (std::size_t i = 0; i < diff.changed.size(); ++i)
            add(Changed, int(i), diff.changed[i].name,
                QString::fromStdString(diff.changed[i].Text("\u2192", false)));
    // Added and removed entries are described by the container that holds them, on the new or the
    // old side.
    if (filters_[Added]->isChecked())
        for (std::size_t i = 0; i < diff.added.size(); ++i)
            add(Added, int(i), diff.added[i]->name,
                "in " + QFileInfo(QString::fromStdString(diff.added[i]->container)).fileName());
    if (filters_[Removed]->isChecked())
        for (std::size_t i = 0; i < diff.removed.size(); ++i)
            add(Removed, int(i), diff.removed[i]->name,
                "was in " + QFileInfo(QString::fromStdString(diff.removed[i]->container)).fileName());
    list_->addTopLevelItems(items);
}

void CompareWindow::clearPictures() {
    for (QLabel* picture : pictures_)
        picture->clear();
    levelLabel_->clear();
    // Without a comparison there is no shown texture to forget.
    if (compared_) {
        compared_->shownRow = -1;
        compared_->old.reset();
        compared_->now.reset();
    }
}

void CompareWindow::showSelected() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!compared_ || !item) return;
    const Kind kind = Kind(item->data(0, Qt::UserRole).toInt());
    const int index = item->data(0, Qt::UserRole + 1).toInt();
    // The row in the list is the key of the texture already read.
    const int row = list_->indexOfTopLevelItem(item);
    Compared& c = *compared_;
    if (c.shownRow != row) {
        // Read once per texture selected: the sliders only pick a level.
        c.shownRow = row;
        c.old.reset();
        c.now.reset();
        // An added texture has no old side and a removed one has no new side; a changed texture
        // has both.
        const IndexedTexture* before = kind == Added     ? nullptr
                                       : kind == Removed ? c.diff.removed[std::size_t(index)]
                                                         : c.diff.changed[std::size_t(index)].before;
        const IndexedTexture* after = kind == Removed ? nullptr
                                      : kind == Added ? c.diff.added[std::size_t(index)]
                                                      : c.diff.changed[std::size_t(index)].after;
        try {
            // If one side fails to read, the text names the error and no level is shown.
            if (before) c.old = ShowTexture(*before);
            if (after) c.now = ShowTexture(*after);
        } catch (const std::exception& e) {
            for (QLabel* picture : pictures_)
                picture->clear();
            levelLabel_->setText("Cannot show " + item->text(0) + ": " + QString::fromStdString(e.what()));
            return;
        }
        // The sliders reach the largest of the two; where they stand is kept
        // from texture to texture as far as it goes.
        int cells = 0, mips = 0;
        // The sliders cover the larger side in cells and mips. The mip range runs from 0 to mips
        // because 0 stands for the cell itself.
        for (const auto* t : {&c.old, &c.now})
            if (*t) {
                cells = std::max(cells, int((*t)->stored.size()));
                for (const auto& levels : (*t)->storedMips)
                    mips = std::max(mips, int(levels.size()));
            }
        // The blockers keep the value clamping done by setRange() from calling showSelected()
        // again partway through.
        const QSignalBlocker cellBlock(cellSlider_), mipBlock(mipSlider_);
        cellSlider_->setRange(0, std::max(0, cells - 1));
        mipSlider_->setRange(0, mips);
    }
    const int cell = cellSlider_->value(), mip = mipSlider_->value();
    const Raster* shown[2] = {nullptr, nullptr};
    const Raster* stored[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side) {
        const auto& t = side == 0 ? c.old : c.now;
        if (!t) continue;
        shown[side] = Level(t->shown, t->shownMips, cell, mip);
        stored[side] = Level(t->stored, t->storedMips, cell, mip);
    }
    // A label keeps its picture when given the text it already has.
    for (QLabel* picture : pictures_)
        picture->clear();
    for (int side = 0; side < 2; ++side) {
        // A side whose texture is missing, or which lacks this cell or mip, shows a note instead:
        // for a changed texture the level is missing; otherwise the side is the one the texture
        // was added to or removed from.
        if (shown[side])
            pictures_[side]->setPixmap(Enlarged(*shown[side]));
        else
            pictures_[side]->setText(kind == Changed ? "(no such level)"
                                     : side == 0     ? "(added)"
                                                     : "(removed)");
    }
    // The difference is drawn only when both stored levels have the same width, height and pixel
    // format; when a side is missing the third picture is left empty.
    const bool comparable = stored[0] && stored[1] && stored[0]->Width() == stored[1]->Width() &&
                            stored[0]->Height() == stored[1]->Height() &&
                            stored[0]->pixelFormat() == stored[1]->pixelFormat();
    if (comparable)
        pictures_[2]->setPixmap(Enlarged(DifferencePicture(*stored[0], *stored[1], *shown[1])));
    else
        pictures_[2]->setText(stored[0] && stored[1] ? "(sizes or encodings differ)" : QString());
    // The size shown is the new side's, or the old side's when only that exists.
    const Raster* any = shown[1] ? shown[1] : shown[0];
    // The counts are slider maxima plus one: "cell 0 of 3, mip 1 of 4: 32 x 32" for three cells
    // with up to three mips each.
    levelLabel_->setText(
        QString("cell %1 of %2, mip %3 of %4%5")
            .arg(cell)
            .arg(cellSlider_->maximum() + 1)
            .arg(mip)
            .arg(mipSlider_->maximum() + 1)
            .arg(any ? QString(": %1 x %2").arg(any->Width()).arg(any->Height()) : QString()));
}

} // namespace veldo::app
