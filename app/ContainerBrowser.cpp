#include "app/ContainerBrowser.h"

#include "containers/Extraction.h"
#include "containers/GameIndex.h"

#include "app/BrowserThumbnails.h"
#include "app/Dialogs.h"
#include "app/TextureDocument.h"
#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "model/Errors.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace veldo::app {

// A game folder's textures as rows: name, container, size, format, and the
// colour map it takes.
class GameListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setListing(std::shared_ptr<const GameListing> listing) {
        beginResetModel();
        listing_ = std::move(listing);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !listing_ ? 0 : int(listing_->textures.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const titles[] = {"Name", "Container", "Size", "Format"};
        return section >= 0 && section < 4 ? QString(titles[section]) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !listing_ || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
        const IndexedTexture& t = listing_->textures[std::size_t(index.row())];
        // Names are the containers': control characters are shown escaped.
        const auto text = [](const std::string& s) { return QString::fromStdString(EscapeControlChars(s)); };
        switch (index.column()) {
        case 0:
            return text(role == Qt::ToolTipRole ? t.name : PathFileName(t.name));
        case 1:
            // The path below the game folder; in full as the tip.
            return role == Qt::ToolTipRole ? text(t.container)
                                           : QDir(QString::fromStdString(listing_->folder))
                                                 .relativeFilePath(QString::fromStdString(t.container));
        case 2:
            return QString("%1 x %2").arg(t.width).arg(t.height);
        default:
            return QString::fromStdString(FormatName(t.format));
        }
    }

private:
    std::shared_ptr<const GameListing> listing_;
};

Tgobview::Tgobview(QWidget* parent, const TextureDocument& document, BrowserHost host, Dialogs& dialogs)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), document_(document), host_(std::move(host)),
      dialogs_(dialogs) {
    setObjectName("gobview");
    setWindowTitle("Container View");
    // The controls keep the object names tests find them by.
    list_ = new QListWidget(this);
    list_->setObjectName("ListBox1");
    convertAllButton_ = new QPushButton("Convert All to Bitmap", this);
    convertAllButton_->setObjectName("ConvertToBmp");

    filter_ = new QLineEdit(this);
    filter_->setObjectName("Filter");
    filter_->setPlaceholderText("Filter");
    filter_->setClearButtonEnabled(true);
    listButton_ = new QToolButton(this);
    listButton_->setObjectName("ShowList");
    listButton_->setText("List");
    gridButton_ = new QToolButton(this);
    gridButton_->setObjectName("ShowGrid");
    gridButton_->setText("Thumbnails");
    auto* group = new QButtonGroup(this);
    for (QToolButton* button : {listButton_, gridButton_}) {
        button->setCheckable(true);
        group->addButton(button);
    }
    listButton_->setChecked(true);

    thumbnails_ = new ThumbnailModel(this);
    thumbnails_->setObjectName("Thumbnails");
    thumbnails_->setSourceModel(list_->model());
    grid_ = new QListView(this);
    grid_->setObjectName("Grid");
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setUniformItemSizes(true);
    grid_->setWordWrap(false);
    grid_->setTextElideMode(Qt::ElideMiddle);
    grid_->setIconSize(QSize(ThumbnailModel::kSize, ThumbnailModel::kSize));
    // Room for the thumbnail and three lines: name, size, format.
    grid_->setGridSize(QSize(ThumbnailModel::kSize + 40,
                             ThumbnailModel::kSize + 3 * grid_->fontMetrics().lineSpacing() + 16));
    grid_->setItemDelegate(new ThumbnailDelegate(grid_));
    grid_->setModel(thumbnails_);

    gameModel_ = new GameListModel(this);
    table_ = new QTreeView(this);
    table_->setObjectName("GameList");
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setModel(gameModel_);
    table_->header()->setSectionResizeMode(QHeaderView::Interactive);
    table_->header()->resizeSection(0, 150);
    table_->header()->resizeSection(1, 150);
    table_->header()->resizeSection(2, 80);

    views_ = new QStackedWidget(this);
    views_->addWidget(list_);
    views_->addWidget(grid_);
    views_->addWidget(table_);
    views_->setMinimumHeight(289);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 0);
    bar->addWidget(filter_, 1);
    bar->addWidget(listButton_);
    bar->addWidget(gridButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(views_, 1);
    layout->addWidget(convertAllButton_, 0, Qt::AlignHCenter);
    resize(320, 361 + filter_->sizeHint().height());

    connect(list_, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(convertAllButton_, &QPushButton::clicked, this, [this] { ConvertToBmpClick(); });
    connect(listButton_, &QToolButton::clicked, this, [this] { showThumbnails(false); });
    connect(gridButton_, &QToolButton::clicked, this, [this] { showThumbnails(true); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(0, list_->count() - 1); });
    connect(thumbnails_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!filter_->text().isEmpty()) applyFilter(first, last);
            });
    // One row is current and selected in every view; a click on a thumbnail
    // or in the game list is a click on its name.
    for (QAbstractItemView* from :
         {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(grid_),
          static_cast<QAbstractItemView*>(table_)}) {
        const auto mirror = [this, from] { mirrorSelection(*from); };
        connect(from->selectionModel(), &QItemSelectionModel::currentChanged, this, mirror);
        connect(from->selectionModel(), &QItemSelectionModel::selectionChanged, this, mirror);
    }
    // Only the rows shown are drawn: those scrolled past are not waited for.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, thumbnails_,
            &ThumbnailModel::forgetQueued);
    // Another configured container: its colour maps from now on.
    connect(&document_, &TextureDocument::containerPathChanged, this, [this] {
        levelMaps();
        if (thumbnails_->source()) thumbnails_->setSource(listedMats());
    });
    list_->installEventFilter(this);
    grid_->installEventFilter(this);
    table_->installEventFilter(this);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(grid_), static_cast<QAbstractItemView*>(table_)})
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& at) {
            list_->setCurrentRow(at.row());
            ListBox1Click();
        });
}

Tgobview::~Tgobview() {
    // The views and the model go after this window's own part: nothing they
    // signal as they go may call back into it.
    for (const QObject* sender :
         {static_cast<QObject*>(list_->selectionModel()), static_cast<QObject*>(grid_->selectionModel()),
          static_cast<QObject*>(table_->selectionModel()), static_cast<QObject*>(thumbnails_)})
        disconnect(sender, nullptr, this, nullptr);
}

bool Tgobview::eventFilter(QObject* watched, QEvent* event) {
    const auto navigation = [event] {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
               key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right ||
               key == Qt::Key_Space || key == Qt::Key_Backspace;
    };
    // The main window's file keys do not reach through this tool window.
    const bool view = watched == list_ || watched == grid_ || watched == table_;
    if (view && event->type() == QEvent::ShortcutOverride && navigation()) {
        event->accept();
        return true;
    }
    if (view && event->type() == QEvent::KeyPress && !relayingKey_) {
        if (navigation()) {
            // The view moves first; a move to another row shows its texture.
            const int before = list_->currentRow();
            {
                const QScopedValueRollback guard(relayingKey_, true);
                QCoreApplication::sendEvent(watched, event);
            }
            if (list_->currentRow() != before) ListBox1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tgobview::showThumbnails(bool grid) {
    gridButton_->setChecked(grid);
    listButton_->setChecked(!grid);
    views_->setCurrentWidget(grid    ? static_cast<QWidget*>(grid_)
                             : game_ ? static_cast<QWidget*>(table_)
                                     : list_);
    if (!grid) return;
    // A folder's textures are drawn in the current colour map, which may have
    // changed since they were drawn.
    const auto& source = thumbnails_->source();
    if (source && source->mode() == ListedMats::Mode::Folder &&
        source->current() != document_.colourMap().GetRGB())
        thumbnails_->setSource(listedMats());
    if (grid_->currentIndex().isValid()) grid_->scrollTo(grid_->currentIndex());
}

void Tgobview::mirrorSelection(QAbstractItemView& from) {
    if (mirroring_) return;
    const QScopedValueRollback guard(mirroring_, true);
    // Every view shows the rows of the list, in its order.
    const QModelIndex current = from.currentIndex();
    const bool selected = current.isValid() && from.selectionModel()->isSelected(current);
    for (QAbstractItemView* to :
         {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(grid_),
          static_cast<QAbstractItemView*>(table_)}) {
        if (to == &from) continue;
        const QModelIndex target = current.isValid() && current.row() < to->model()->rowCount()
                                       ? to->model()->index(current.row(), 0)
                                       : QModelIndex();
        const auto rows = to == table_ ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
        to->selectionModel()->setCurrentIndex(
            target, (selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear) | rows);
    }
}

void Tgobview::applyFilter(int first, int last) {
    const QString text = filter_->text();
    // A pattern with '*' or '?' is matched against the whole name, as the
    // command line's index filter is; other text is looked for in the name.
    const bool glob = text.contains('*') || text.contains('?');
    const std::string pattern = text.toStdString();
    const bool game = gameModel_->rowCount() > 0;
    for (int row = first; row <= last && row < list_->count(); ++row) {
        const std::string name = PathFileName(list_->item(row)->text().toStdString());
        const bool hidden =
            !text.isEmpty() && (glob ? !GlobMatches(pattern, name)
                                     : !QString::fromStdString(name).contains(text, Qt::CaseInsensitive));
        list_->item(row)->setHidden(hidden);
        grid_->setRowHidden(row, hidden);
        if (game) table_->setRowHidden(row, QModelIndex(), hidden);
    }
}

std::shared_ptr<const ListedMats> Tgobview::listedMats() const {
    if (game_)
        return std::make_shared<const ListedMats>(game_, document_.containerPath().toStdString(),
                                                  cmpOffsets_);
    const QString kind = QFileInfo(source_).suffix().toUpper();
    ListedMats::Mode mode;
    if (kind == "GOB" || kind == "GOO")
        mode = ListedMats::Mode::Container;
    else if (kind == "BAF")
        mode = ListedMats::Mode::Baf;
    else if (kind == "MAT")
        mode = ListedMats::Mode::Folder;
    else
        return nullptr;
    return std::make_shared<const ListedMats>(mode, source_.toStdString(),
                                              document_.containerPath().toStdString(), matOffsets_,
                                              cmpOffsets_, document_.colourMap().GetRGB());
}

void Tgobview::replaceItems(const TFileOffsets& offsets) {
    list_->clear();
    for (const std::string& name : FileOffsetsToList(offsets, host_.notify))
        list_->addItem(QString::fromStdString(name));
}

// The list, its entries' offsets and its source change together, and only
// once the new source has been read: a name is only ever looked up in, and
// extracted from, the source it was listed from.

const TFileOffsets& Tgobview::levelMaps() {
    const std::string configured = document_.containerPath().toStdString();
    if (cmpOffsets_.container != configured) {
        TFileOffsets cmps;
        if (QFileInfo(document_.containerPath()).isFile()) ReadGOBFileOffsets(configured, ".CMP", cmps);
        cmps.container = configured;
        cmpOffsets_ = std::move(cmps);
    }
    return cmpOffsets_;
}

void Tgobview::leaveGame() {
    if (!game_) return;
    game_.reset();
    gameModel_->setListing(nullptr);
    static_cast<ThumbnailDelegate*>(grid_->itemDelegate())->lines = 3;
    grid_->setGridSize(QSize(ThumbnailModel::kSize + 40,
                             ThumbnailModel::kSize + 3 * grid_->fontMetrics().lineSpacing() + 16));
    convertAllButton_->setEnabled(true);
    if (views_->currentWidget() == table_) views_->setCurrentWidget(list_);
    list_->clear();
}

void Tgobview::opengame(const QString& folder) {
    auto listing = std::make_shared<GameListing>();
    listing->folder = folder.toStdString();
    QString error;
    const auto notify = [this](const std::string& text) {
        if (host_.notify) host_.notify(text);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        for (const std::string& file : FindGameFiles({listing->folder})) {
            // A container that cannot be read is named and left out; the
            // others are still listed.
            const std::size_t before = listing->textures.size();
            try {
                IndexGameFile(
                    file, [&](IndexedTexture&& t) { listing->textures.push_back(std::move(t)); },
                    [&](const IndexedTexture& t, const std::string& why) {
                        notify(EscapeControlChars(t.name) + " in " + t.container + " is left out: " + why);
                    });
                if (HasGobDirectory(KindOf(file))) {
                    TFileOffsets cmps;
                    ReadGOBFileOffsets(file, ".CMP", cmps);
                    listing->cmps.emplace(file, std::move(cmps));
                }
            } catch (const Exception& e) {
                listing->textures.resize(before);
                notify(file + " is left out: " + e.what());
            }
        }
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        dialogs_.message(this, "Cannot list the game folder " + folder + ": " + error);
        return;
    }
    levelMaps();
    leaveGame();
    matOffsets_ = TFileOffsets();
    game_ = std::move(listing);
    source_ = folder;
    QStringList names;
    names.reserve(qsizetype(game_->textures.size()));
    for (const IndexedTexture& t : game_->textures)
        names << QString::fromStdString(t.name);
    list_->clear();
    list_->addItems(names);
    gameModel_->setListing(game_);
    // Room under each thumbnail for the container's name too.
    static_cast<ThumbnailDelegate*>(grid_->itemDelegate())->lines = 4;
    grid_->setGridSize(QSize(ThumbnailModel::kSize + 40,
                             ThumbnailModel::kSize + 4 * grid_->fontMetrics().lineSpacing() + 16));
    thumbnails_->setSource(listedMats());
    // Converting is for one container or folder at a time.
    convertAllButton_->setEnabled(false);
    if (views_->currentWidget() == list_) views_->setCurrentWidget(table_);
    if (!filter_->text().isEmpty()) applyFilter(0, list_->count() - 1);
    setWindowTitle("Container View: " + QFileInfo(folder).fileName() +
                   QString(" (%1 textures)").arg(game_->textures.size()));
}

void Tgobview::opengob(const QString& filename) {
    leaveGame();
    TFileOffsets mats;
    ReadGOBFileOffsets(filename.toStdString(), ".MAT", mats, host_.notify);
    matOffsets_ = std::move(mats);
    levelMaps();
    source_ = filename;
    replaceItems(matOffsets_);
    thumbnails_->setSource(listedMats());
}

void Tgobview::openbaf(const QString& filename) {
    leaveGame();
    TFileOffsets mats;
    ReadBAFFileOffsets(filename.toStdString(), ".MAT", mats);
    matOffsets_ = std::move(mats);
    source_ = filename;
    replaceItems(matOffsets_);
    thumbnails_->setSource(listedMats());
}

void Tgobview::openfolder(const QString& foldername) {
    leaveGame();
    const QDir dir(foldername);
    const QFileInfoList files = dir.entryInfoList({"*.mat"}, QDir::Files, QDir::Name);
    // Without a container, 8-bit textures are converted in the built-in colour map.
    levelMaps();
    // A folder's files add to the files of folders listed before, but a
    // container's names must not stay: in folder mode an item is a path that
    // is read and written beside, and a container's names are whatever the
    // container says (an absolute path, a name with "..").
    if (QFileInfo(source_).suffix().toUpper() != "MAT") {
        list_->clear();
        matOffsets_ = TFileOffsets();
    }
    source_ = "folder.mat";
    for (const QFileInfo& file : files)
        list_->addItem(file.filePath());
    thumbnails_->setSource(listedMats());
}

void Tgobview::showEvent(QShowEvent* event) {
    // The hidden count label: the number of listed names.
    setProperty("count", list_->count());
    QWidget::showEvent(event);
}

void Tgobview::closeEvent(QCloseEvent* event) {
    leaveGame();
    list_->clear();
    matOffsets_ = TFileOffsets();
    cmpOffsets_ = TFileOffsets();
    thumbnails_->setSource(nullptr);
    QWidget::closeEvent(event);
}

void Tgobview::showGameRow(int row) {
    const IndexedTexture& t = game_->textures[std::size_t(row)];
    const auto source = thumbnails_->source();
    if (!source || source->game() != game_.get()) return;
    const ListedMats::Palette colours = source->GamePalette(row);
    levelColourMap_ = QString::fromStdString(colours.map);
    const QString shown = QString::fromStdString(EscapeControlChars(PathFileName(t.name))) + " in " +
                          QFileInfo(QString::fromStdString(t.container)).fileName();
    host_.showMat(QString::fromStdString(t.container), t.offset, colours.rgb, shown,
                  QString::fromStdString(colours.error),
                  [this, shown](const QString&, const QString& message) {
                      dialogs_.message(this, "Cannot show " + shown + ": " + message);
                  });
}

void Tgobview::ListBox1Click() {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    if (game_) {
        showGameRow(list_->currentRow());
        return;
    }
    try {
        TCMP cmp;
        const ContainerKind kind = KindOf(source_.toStdString());
        // A folder's loose MATs are listed by their paths; the label names the last one read.
        const bool looseMat = QFileInfo(source_).suffix().toUpper() == "MAT";
        if (kind == ContainerKind::None && !looseMat) return;
        const std::string selected = item->text().toStdString();
        const std::string container = document_.containerPath().toStdString();
        // A level map that is missing matters only to a texture that takes
        // its colours from one: the texture is shown, in the built-in map.
        QString missingMap;
        if (HasGobDirectory(kind)) {
            const std::string name = GetLevelCMPName(selected, container);
            const TFileOffsets& maps = levelMaps();
            levelColourMap_.clear();
            std::int32_t at = -1;
            try {
                at = GetFileOffset(maps, name);
            } catch (const Exception&) {
                missingMap =
                    container.empty()
                        ? "no game container is set (set the game's container in Options › Container "
                          "Location)"
                        : QString::fromStdString(name) + " is not in " +
                              QFileInfo(document_.containerPath()).fileName() +
                              " (set the game's container in Options › Container Location)";
            }
            if (at >= 0) {
                cmp.LoadCMPFromFile(container, at);
                levelColourMap_ = QString::fromStdString(name);
            }
        }
        if (kind == ContainerKind::Baf) cmp.LoadCMPFromBAFFile(source_.toStdString(), 336);
        TCMPPal palette = cmp.GetRGB();
        std::int64_t offset = 0;
        if (looseMat) {
            source_ = item->text();
            palette = document_.colourMap().GetRGB();
        } else {
            offset = GetFileOffset(matOffsets_, selected);
        }
        // The texture itself is read off the GUI thread: a container may hold
        // a huge one.
        const QString shown = looseMat ? QFileInfo(item->text()).fileName()
                                       : QString::fromStdString(PathFileName(selected)) + " in " +
                                             QFileInfo(source_).fileName();
        host_.showMat(source_, offset, palette, shown, missingMap,
                      [this, shown](const QString&, const QString& message) {
                          dialogs_.message(this, "Cannot show " + shown + ": " + message);
                      });
    } catch (const std::exception& e) {
        dialogs_.message(this, "Cannot show " + item->text() + ": " + QString::fromStdString(e.what()));
    }
}

void Tgobview::batchFinished() {
    convertAllButton_->setEnabled(true);
}

void Tgobview::ConvertToBmpClick() {
    if (host_.batchBusy() || game_) return;
    const bool folderMode = QFileInfo(source_).suffix().toUpper() == "MAT";
    // What the list shows (the filter hides the rest), each a container's
    // entry, read from its own offset, or a folder's MAT file by its path.
    // The worker gets its own copies: the browser may be used meanwhile.
    const std::string container = folderMode ? std::string() : source_.toStdString();
    const std::string configured = document_.containerPath().toStdString();
    const TFileOffsets cmps = levelMaps();
    TFileOffsets mats;
    mats.container = matOffsets_.container;
    std::vector<std::string> paths;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->isHidden()) continue;
        if (folderMode)
            paths.push_back(list_->item(i)->text().toStdString());
        else if (std::size_t(i) < matOffsets_.size())
            mats.entries.push_back(matOffsets_[std::size_t(i)]);
    }
    const int count = folderMode ? int(paths.size()) : int(mats.size());
    if (count == 0) {
        dialogs_.message(this, "There is nothing to convert: the filter hides every texture.");
        return;
    }

    // Never into the game's folder unasked: the files go where the user says,
    // a new folder named after the container beside it being offered.
    const QFileInfo from(folderMode ? QString::fromStdString(paths.front()) : source_);
    const QString proposed = from.absoluteDir().filePath(
        folderMode ? from.absoluteDir().dirName() + "_bitmaps" : from.completeBaseName() + "_bitmaps");
    const bool proposalExisted = QFileInfo::exists(proposed);
    const QString destination = dialogs_.folder(this, "Convert All to Bitmap: destination folder", proposed);
    if (destination.isEmpty()) return;
    // A folder made for this run (the proposal, made for the dialog, or one
    // made here) is removed again, while empty, if the run goes no further.
    const bool madeForTheRun =
        !QFileInfo::exists(destination) ||
        (!proposalExisted &&
         QDir::cleanPath(QFileInfo(destination).absoluteFilePath()) == QDir::cleanPath(proposed));
    if (!QDir().mkpath(destination)) {
        dialogs_.message(this, "Cannot make the folder " + destination + ": choose another one.");
        return;
    }
    const std::string output = QDir(destination).absolutePath().toStdString();
    const auto giveUp = [&] {
        if (madeForTheRun) QDir().rmdir(destination);
    };

    // A small container can describe tens of thousands of files: say how
    // many before writing any.
    try {
        const ExtractionSize size = folderMode ? PlanLooseExtraction(paths) : PlanExtraction(container, mats);
        if (size.files > kDefaultMaxExtractFiles || size.bytes > kDefaultMaxExtractBytes) {
            const QString text = QString("Converting all will write %1 files (%2 MB). Continue?")
                                     .arg(size.files)
                                     .arg(double(size.bytes) / (1 << 20), 0, 'f', 1);
            if (!dialogs_.question(this, text)) {
                giveUp();
                return;
            }
        }
    } catch (const std::exception& e) {
        giveUp();
        dialogs_.message(this, QString::fromStdString(e.what()));
        return;
    }

    convertAllButton_->setEnabled(false);
    // The last texture's line is followed by where the files went.
    const std::string summary = QString("%1 texture(s) converted into %2")
                                    .arg(count)
                                    .arg(QDir::toNativeSeparators(destination))
                                    .toStdString();
    // The textures are read and their files written unseen on the machine's
    // cores (as many as the files they hold open allow), and put in place
    // one after another in the order listed: the files and the log are those
    // of converting them one at a time. The names are given in that order
    // before any texture is read; the run stops at the first texture that
    // fails, so a name given past it names nothing written.
    const unsigned jobs =
        JobsWithinOpenFileLimit(convertJobs_ ? convertJobs_ : DefaultJobs(), kFilesPerTexture);
    const auto finish = [count, summary](int i, std::string line) {
        if (i == count - 1) line += "\n" + summary;
        return line;
    };
    const auto failed = [this](const QString&, const QString& message) { dialogs_.message(this, message); };
    if (folderMode) {
        ExtractionNames used;
        std::vector<std::string> targets; // empty for a file refused, whose staging says why
        for (const std::string& path : paths)
            targets.push_back(LooseMatTarget(path, used, output));
        host_.runStagedBatch(
            count, jobs,
            [paths, targets, cmps, configured, finish](int i, unsigned) -> BrowserHost::Commit {
                auto texture = std::make_shared<StagedTexture>(
                    StageLooseMatToMTS(paths[std::size_t(i)], cmps, configured, targets[std::size_t(i)]));
                return [texture, finish, i] { return finish(i, texture->Commit()); };
            },
            failed);
        return;
    }
    // A container's entries, each read from its own offset, into the chosen
    // folder; a level colour map the configured container lacks stops the
    // run at the first texture that needs it.
    struct ContainerRun {
        TFileOffsets mats, cmps;
        std::vector<std::string> targets; // empty for an entry refused, whose staging says why
        std::unique_ptr<ContainerExtraction> extraction;
    };
    auto run = std::make_shared<ContainerRun>();
    run->mats = std::move(mats);
    run->cmps = cmps;
    run->extraction = std::make_unique<ContainerExtraction>(
        container, run->cmps, configured, Notifier(), std::string(), jobs, ExtractionChoices{output, true});
    for (const TFileOffset& entry : run->mats) {
        std::string target;
        try {
            target = run->extraction->Name(entry);
        } catch (const std::exception&) {
            // Refused: it takes no name, and its staging gives the refusal.
        }
        run->targets.push_back(std::move(target));
    }
    host_.runStagedBatch(
        count, jobs,
        [run, finish](int i, unsigned worker) -> BrowserHost::Commit {
            auto staged = std::make_shared<ContainerExtraction::Staged>(
                run->extraction->Stage(run->mats[std::size_t(i)], run->targets[std::size_t(i)], worker));
            return
                [run, staged, finish, i] { return finish(i, run->extraction->Commit(std::move(*staged))); };
        },
        failed);
}

} // namespace veldo::app
