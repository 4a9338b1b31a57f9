#include "app/ContainerBrowser.h"

#include "containers/Extraction.h"

#include "app/Batch.h"
#include "app/BrowserThumbnails.h"
#include "app/Dialogs.h"
#include "app/TextureDocument.h"
#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "model/Util.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veldo::app {

Tgobview::Tgobview(QWidget* parent, const TextureDocument& document, BrowserHost host, Dialogs& dialogs,
                   BatchForm& batch)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), document_(document), host_(std::move(host)),
      dialogs_(dialogs), batch_(batch) {
    setObjectName("gobview");
    setWindowTitle("Container View");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ConvertToBmp = new QPushButton("Convert All to Bitmap", this);
    ConvertToBmp->setObjectName("ConvertToBmp");

    Filter = new QLineEdit(this);
    Filter->setObjectName("Filter");
    Filter->setPlaceholderText("Filter");
    Filter->setClearButtonEnabled(true);
    ShowList = new QToolButton(this);
    ShowList->setObjectName("ShowList");
    ShowList->setText("List");
    ShowGrid = new QToolButton(this);
    ShowGrid->setObjectName("ShowGrid");
    ShowGrid->setText("Thumbnails");
    auto* group = new QButtonGroup(this);
    for (QToolButton* button : {ShowList, ShowGrid}) {
        button->setCheckable(true);
        group->addButton(button);
    }
    ShowList->setChecked(true);

    Thumbnails = new ThumbnailModel(this);
    Thumbnails->setSourceModel(ListBox1->model());
    Grid = new QListView(this);
    Grid->setObjectName("Grid");
    Grid->setViewMode(QListView::IconMode);
    Grid->setMovement(QListView::Static);
    Grid->setResizeMode(QListView::Adjust);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setUniformItemSizes(true);
    Grid->setWordWrap(false);
    Grid->setTextElideMode(Qt::ElideMiddle);
    Grid->setIconSize(QSize(ThumbnailModel::kSize, ThumbnailModel::kSize));
    // Room for the thumbnail and three lines: name, size, format.
    Grid->setGridSize(QSize(ThumbnailModel::kSize + 40,
                            ThumbnailModel::kSize + 3 * Grid->fontMetrics().lineSpacing() + 16));
    Grid->setItemDelegate(new ThumbnailDelegate(Grid));
    Grid->setModel(Thumbnails);

    views_ = new QStackedWidget(this);
    views_->addWidget(ListBox1);
    views_->addWidget(Grid);
    views_->setMinimumHeight(289);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 0);
    bar->addWidget(Filter, 1);
    bar->addWidget(ShowList);
    bar->addWidget(ShowGrid);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(views_, 1);
    layout->addWidget(ConvertToBmp, 0, Qt::AlignHCenter);
    resize(320, 361 + Filter->sizeHint().height());

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(ConvertToBmp, &QPushButton::clicked, this, [this] { ConvertToBmpClick(); });
    connect(&batch_, &BatchForm::runFinished, this, [this] { ConvertToBmp->setEnabled(true); });
    connect(ShowList, &QToolButton::clicked, this, [this] { showThumbnails(false); });
    connect(ShowGrid, &QToolButton::clicked, this, [this] { showThumbnails(true); });
    connect(Filter, &QLineEdit::textChanged, this, [this] { applyFilter(0, ListBox1->count() - 1); });
    connect(Thumbnails, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!Filter->text().isEmpty()) applyFilter(first, last);
            });
    // One row is current and selected in both views; a click on a thumbnail
    // is a click on its name.
    for (const auto& views :
         {std::pair<QAbstractItemView*, QAbstractItemView*>{ListBox1, Grid}, {Grid, ListBox1}}) {
        QAbstractItemView* from = views.first;
        QAbstractItemView* to = views.second;
        const auto mirror = [this, from, to] { mirrorSelection(*from, *to); };
        connect(from->selectionModel(), &QItemSelectionModel::currentChanged, this, mirror);
        connect(from->selectionModel(), &QItemSelectionModel::selectionChanged, this, mirror);
    }
    connect(Grid, &QListView::clicked, this, [this](const QModelIndex& at) {
        ListBox1->setCurrentRow(at.row());
        ListBox1Click();
    });
}

Tgobview::~Tgobview() {
    // The views and the model go after this window's own part: nothing they
    // signal as they go may call back into it.
    for (const QObject* sender :
         {static_cast<QObject*>(ListBox1->selectionModel()), static_cast<QObject*>(Grid->selectionModel()),
          static_cast<QObject*>(Thumbnails)})
        disconnect(sender, nullptr, this, nullptr);
}

void Tgobview::showThumbnails(bool grid) {
    ShowGrid->setChecked(grid);
    ShowList->setChecked(!grid);
    views_->setCurrentWidget(grid ? static_cast<QWidget*>(Grid) : ListBox1);
    if (!grid) return;
    // A folder's textures are drawn in the current colour map, which may have
    // changed since they were drawn.
    const auto& source = Thumbnails->source();
    if (source && source->mode() == ListedMats::Mode::Folder &&
        source->current() != document_.colourMap().GetRGB())
        Thumbnails->setSource(listedMats());
    if (Grid->currentIndex().isValid()) Grid->scrollTo(Grid->currentIndex());
}

void Tgobview::mirrorSelection(QAbstractItemView& from, QAbstractItemView& to) {
    if (mirroring_) return;
    const QScopedValueRollback guard(mirroring_, true);
    // Both views show the rows of the list, in its order.
    const QModelIndex current = from.currentIndex();
    const QModelIndex target = current.isValid() ? to.model()->index(current.row(), 0) : QModelIndex();
    const bool selected = current.isValid() && from.selectionModel()->isSelected(current);
    to.selectionModel()->setCurrentIndex(target, selected ? QItemSelectionModel::ClearAndSelect
                                                          : QItemSelectionModel::Clear);
}

void Tgobview::applyFilter(int first, int last) {
    const QString text = Filter->text();
    for (int row = first; row <= last && row < ListBox1->count(); ++row) {
        const QString name = QString::fromStdString(PathFileName(ListBox1->item(row)->text().toStdString()));
        const bool hidden = !text.isEmpty() && !name.contains(text, Qt::CaseInsensitive);
        ListBox1->item(row)->setHidden(hidden);
        Grid->setRowHidden(row, hidden);
    }
}

std::shared_ptr<const ListedMats> Tgobview::listedMats() const {
    const QString kind = QFileInfo(Label_FileName).suffix().toUpper();
    ListedMats::Mode mode;
    if (kind == "GOB" || kind == "GOO")
        mode = ListedMats::Mode::Container;
    else if (kind == "BAF")
        mode = ListedMats::Mode::Baf;
    else if (kind == "MAT")
        mode = ListedMats::Mode::Folder;
    else
        return nullptr;
    return std::make_shared<const ListedMats>(mode, Label_FileName.toStdString(),
                                              document_.containerPath().toStdString(), MatOffsets, CMPOffsets,
                                              document_.colourMap().GetRGB());
}

void Tgobview::replaceItems(const TFileOffsets& offsets) {
    ListBox1->clear();
    for (const std::string& name : FileOffsetsToList(offsets, host_.notify))
        ListBox1->addItem(QString::fromStdString(name));
}

// The list, its entries' offsets and its source change together, and only
// once the new source has been read: a name is only ever looked up in, and
// extracted from, the source it was listed from.

void Tgobview::opengob(const QString& filename) {
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(filename.toStdString(), ".MAT", mats, host_.notify);
    ReadGOBFileOffsets(document_.containerPath().toStdString(), ".CMP", cmps, host_.notify);
    MatOffsets = std::move(mats);
    CMPOffsets = std::move(cmps);
    Label_FileName = filename;
    replaceItems(MatOffsets);
    Thumbnails->setSource(listedMats());
}

void Tgobview::openbaf(const QString& filename) {
    TFileOffsets mats;
    ReadBAFFileOffsets(filename.toStdString(), ".MAT", mats);
    MatOffsets = std::move(mats);
    Label_FileName = filename;
    replaceItems(MatOffsets);
    Thumbnails->setSource(listedMats());
}

void Tgobview::openfolder(const QString& foldername) {
    const QDir dir(foldername);
    const QFileInfoList files = dir.entryInfoList({"*.mat"}, QDir::Files, QDir::Name);
    TFileOffsets cmps;
    // Without a container, 8-bit textures are converted in the built-in colour map.
    if (QFileInfo(document_.containerPath()).isFile())
        ReadGOBFileOffsets(document_.containerPath().toStdString(), ".CMP", cmps, host_.notify);
    // A folder's files add to the files of folders listed before, but a
    // container's names must not stay: in folder mode an item is a path that
    // is read and written beside, and a container's names are whatever the
    // container says (an absolute path, a name with "..").
    if (QFileInfo(Label_FileName).suffix().toUpper() != "MAT") {
        ListBox1->clear();
        MatOffsets = TFileOffsets();
    }
    Label_FileName = "folder.mat";
    for (const QFileInfo& file : files)
        ListBox1->addItem(file.filePath());
    CMPOffsets = std::move(cmps);
    Thumbnails->setSource(listedMats());
}

void Tgobview::showEvent(QShowEvent* event) {
    // The hidden count label: the number of listed names.
    setProperty("count", ListBox1->count());
    QWidget::showEvent(event);
}

void Tgobview::closeEvent(QCloseEvent* event) {
    ListBox1->clear();
    MatOffsets = TFileOffsets();
    CMPOffsets = TFileOffsets();
    Thumbnails->setSource(nullptr);
    QWidget::closeEvent(event);
}

void Tgobview::ListBox1Click() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    try {
        TCMP cmp;
        const ContainerKind kind = KindOf(Label_FileName.toStdString());
        // A folder's loose MATs are listed by their paths; the label names the last one read.
        const bool looseMat = QFileInfo(Label_FileName).suffix().toUpper() == "MAT";
        if (kind == ContainerKind::None && !looseMat) return;
        const std::string selected = item->text().toStdString();
        Label_SelectedFile = item->text();
        const std::string container = document_.containerPath().toStdString();
        if (HasGobDirectory(kind)) {
            const std::string name = GetLevelCMPName(selected, container);
            Label_CMP = QString::fromStdString(name);
            cmp.LoadCMPFromFile(container, GetFileOffset(CMPOffsets, name));
        }
        if (kind == ContainerKind::Baf) cmp.LoadCMPFromBAFFile(Label_FileName.toStdString(), 336);
        TCMPPal palette = cmp.GetRGB();
        std::int64_t offset = 0;
        if (looseMat) {
            Label_FileName = item->text();
            palette = document_.colourMap().GetRGB();
        } else {
            offset = GetFileOffset(MatOffsets, selected);
        }
        Label_Offset = QString::number(offset);
        // The texture itself is read off the GUI thread: a container may hold
        // a huge one.
        const QString shown = looseMat ? QFileInfo(item->text()).fileName()
                                       : QString::fromStdString(PathFileName(selected)) + " in " +
                                             QFileInfo(Label_FileName).fileName();
        host_.showMat(Label_FileName, offset, palette, shown,
                      [this](const QString&, const QString& message) { dialogs_.message(this, message); });
    } catch (const std::exception& e) {
        dialogs_.message(this, QString::fromStdString(e.what()));
    }
}

void Tgobview::ConvertToBmpClick() {
    if (batch_.busy()) return;
    const bool folderMode = QFileInfo(Label_FileName).suffix().toUpper() == "MAT";
    // The worker gets its own copies: the browser may be used meanwhile. A
    // container's entries are extracted each from its own offset (the list
    // shows them in order up to the first empty name); a folder's items are
    // the paths of its MAT files.
    const std::string container = folderMode ? std::string() : Label_FileName.toStdString();
    const std::string configured = document_.containerPath().toStdString();
    const TFileOffsets mats = MatOffsets, cmps = CMPOffsets;
    std::vector<std::string> paths;
    if (folderMode)
        for (int i = 0; i < ListBox1->count(); ++i)
            paths.push_back(ListBox1->item(i)->text().toStdString());
    const int count = folderMode ? int(paths.size()) : std::min(ListBox1->count(), int(mats.size()));

    // A small container can describe tens of thousands of files: say how
    // many before writing any.
    try {
        const ExtractionSize size = folderMode ? PlanLooseExtraction(paths) : PlanExtraction(container, mats);
        if (size.files > kDefaultMaxExtractFiles || size.bytes > kDefaultMaxExtractBytes) {
            const QString text = QString("Converting all will write %1 files (%2 MB). Continue?")
                                     .arg(size.files)
                                     .arg(double(size.bytes) / (1 << 20), 0, 'f', 1);
            if (!dialogs_.question(this, text)) return;
        }
    } catch (const std::exception& e) {
        dialogs_.message(this, QString::fromStdString(e.what()));
        return;
    }

    batch_.show();
    batch_.ProgressBar1->setMaximum(count);
    ConvertToBmp->setEnabled(false);
    auto used = std::make_shared<ExtractionNames>();
    batch_.run(
        count,
        [paths, container, configured, mats, cmps, folderMode, used](int i) {
            if (folderMode) return ExportLooseMatToMTS(paths[std::size_t(i)], cmps, configured, *used);
            return ExportMatToMTS(container, mats[std::size_t(i)], cmps, configured, *used);
        },
        [this](const QString&, const QString& message) { dialogs_.message(this, message); });
}

} // namespace veldo::app
