/*
 * Draws thumbnails of the MATs a browser lists and hands them to views through a proxy model.
 * ListedMats is a fixed copy of the browser's state: it reads a texture from its container, folder
 * or game listing, colours it with the palette its mode calls for, and keeps each colour map it
 * reads under a mutex so several workers can share it. ThumbnailModel::data() returns a cached
 * picture or asks request() to queue a drawing on its thread pool; the worker draws through
 * ListedMats::Draw, frames the result with Picture(), and posts it to deliver() on the GUI thread,
 * which stores it by entry key and emits dataChanged. drop() makes every pending drawing void
 * through a shared cancel flag and a new generation.
 */
#include "app/BrowserThumbnails.h"

#include "app/Notices.h"
#include "app/QtRaster.h"
#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <filesystem>

namespace veldo::app {

namespace {

constexpr std::uint32_t kCheckerBack = 0x808080;  // gray
constexpr std::uint32_t kCheckerFront = 0xC0C0C0; // silver

// At most this many bytes of pictures are kept (some 1800 thumbnails).
constexpr qsizetype kPictureBytes = qsizetype(64) << 20;

// A thumbnail over a checkerboard, framed, in the middle of a clear size x
// size picture. Cells smaller than the picture are enlarged by a whole factor,
// each texel a square block, as pixel art is looked at.
QImage Picture(const Raster& thumbnail, int size) {
    // A copy, because PremultiplyAlpha changes the raster it is given.
    Raster texels = thumbnail;
    PremultiplyAlpha(texels);
    const int inside = size - 2; // the frame's two lines
    // The enlargement is a whole factor of at least 1: with size 96 there are 94 pixels inside, so
    // a 32 x 16 texture is drawn at factor 2 (64 x 32) and a 128 x 128 one at factor 1.
    const int factor = std::max(1, inside / std::max(texels.Width(), texels.Height()));
    const int w = texels.Width() * factor, h = texels.Height() * factor;
    Raster composite;
    // The checkerboard is made at the enlarged size, h rows by w columns in cells of 4, and the
    // texels are blended over it.
    FillCheckerboard(composite, h, w, 4, kCheckerBack, kCheckerFront);
    StretchAlphaBlend(composite, texels);
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const int x = (size - w) / 2, y = (size - h) / 2;
    painter.drawImage(x, y, ToQImage(composite));
    // A white or clear texture still shows where it ends.
    painter.setPen(QColor(160, 160, 160));
    // With a one-pixel pen, a rectangle of w + 1 by h + 1 drawn from x - 1, y - 1 covers columns x
    // - 1 to x + w: one line on each side of the picture.
    painter.drawRect(x - 1, y - 1, w + 1, h + 1);
    return picture;
}

QString Details(const TextureThumbnail& t) {
    return QString("%1 x %2\n%3").arg(t.width).arg(t.height).arg(FormatName(t.format));
}

// Shown while a thumbnail is being drawn.
const QImage& Placeholder() {
    // Drawn once on first use; every later call returns the same image.
    static const QImage picture = [] {
        QImage p(ThumbnailModel::kSize, ThumbnailModel::kSize, QImage::Format_ARGB32_Premultiplied);
        p.fill(QColor(224, 224, 224));
        return p;
    }();
    return picture;
}

// Whether a container's directory lists a file of that name.
bool Holds(const TFileOffsets& offsets, const std::string& name) {
    // A name the directory does not list makes GetFileOffset throw; that is the only way absence
    // is detected here.
    try {
        GetFileOffset(offsets, name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A file as it is now: its path, size and time of change.
std::string FileState(const std::string& path) {
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    const auto size = std::filesystem::file_size(p, ec);
    const auto time = std::filesystem::last_write_time(p, ec).time_since_epoch().count();
    // Path, size and time are joined with newlines, so two states compare equal only when all
    // three do.
    return path + '\n' + std::to_string(ec ? 0 : size) + '\n' + std::to_string(ec ? 0 : time) + '\n';
}

} // namespace

ListedMats::ListedMats(Mode mode, std::string source, std::string configured, TFileOffsets mats,
                       TFileOffsets cmps, const TCMPPal& current)
    : mode_(mode), source_(std::move(source)), configured_(std::move(configured)), mats_(std::move(mats)),
      cmps_(std::move(cmps)), current_(current) {
    // The identity is made of the mode and the configured container's state, then either the raw
    // bytes of the folder's palette or the source file's state; copies made from the same
    // unchanged files with the same palette therefore get the same identity.
    identity_ = std::to_string(int(mode_)) + '\n' + FileState(configured_);
    if (mode_ == Mode::Folder)
        identity_.append(reinterpret_cast<const char*>(current_.data()), sizeof current_);
    else
        identity_ += FileState(source_);
}

ListedMats::ListedMats(std::shared_ptr<const GameListing> game, std::string configured, TFileOffsets cmps)
    : mode_(Mode::Game), source_(game->folder), configured_(std::move(configured)), cmps_(std::move(cmps)),
      current_(DefaultCMPPal()), game_(std::move(game)) {
    // Each copy its own identity: a listing is read anew each time.
    static std::atomic<std::uint64_t> copies{0};
    // A number from a counter shared by all game copies, so no two game copies ever have the same
    // identity and setSource() always drops the old thumbnails for them.
    identity_ = "game\n" + std::to_string(++copies);
}

std::string ListedMats::EntryKey(int row, const std::string& name) const {
    // Outside a game folder a listed name is unique and is its own key; a game folder's key is the
    // container and the offset, because the same name can appear in several containers.
    if (mode_ != Mode::Game) return name;
    const IndexedTexture& t = game_->textures[std::size_t(row)];
    return t.container + '\n' + std::to_string(t.offset);
}

// The map is checked under the lock and read() runs outside it; if two threads read the same key,
// emplace keeps the first value stored and both return that one.
ListedMats::Palette ListedMats::cached(const std::string& key, const std::function<Palette()>& read) const {
    {
        const std::lock_guard lock(mutex_);
        if (auto it = palettes_.find(key); it != palettes_.end()) return it->second;
    }
    // Read outside the lock: two workers may both read a colour map the first
    // time, but neither waits on the other's file.
    Palette colours = read();
    const std::lock_guard lock(mutex_);
    return palettes_.emplace(key, std::move(colours)).first->second;
}

ListedMats::Palette ListedMats::GamePalette(int row) const {
    const IndexedTexture& t = game_->textures[std::size_t(row)];
    const ContainerKind kind = KindOf(t.container);
    // A BAF's palette comes from the BAF itself and is cached per container. A failed read is
    // cached too, with its error, so it is not tried again.
    if (kind == ContainerKind::Baf)
        return cached("baf\n" + t.container, [&t] {
            try {
                TCMP cmp;
                cmp.LoadCMPFromBAFFile(t.container, 336);
                return Palette{cmp.GetRGB(), {}, "the container's palette"};
            } catch (const std::exception& e) {
                return Palette{DefaultCMPPal(), e.what(), {}};
            }
        });
    // The level's colour map from the texture's own container; failing
    // that, from the configured one.
    std::string holder, name;
    // Only containers with a GOB directory are searched for their own colour map; for any other
    // kind, holder stays empty and the configured container is used.
    if (HasGobDirectory(kind)) {
        name = GetLevelCMPName(t.name, t.container);
        const auto cmps = game_->cmps.find(t.container);
        if (cmps != game_->cmps.end() && Holds(cmps->second, name)) holder = t.container;
    }
    if (holder.empty()) {
        const std::string configuredName = GetLevelCMPName(t.name, configured_);
        if (Holds(cmps_, configuredName)) {
            holder = configured_;
            name = configuredName;
        } else {
            // The message names the colour map the texture's own container was searched for, or,
            // when there was none, the one searched for in the configured container. This failure
            // is not cached and is worked out again for each texture.
            if (name.empty()) name = configuredName;
            return {DefaultCMPPal(),
                    name + " is not in " + PathFileName(t.container) +
                        (configured_.empty() ? std::string(" and no game container is set")
                                             : " nor in " + PathFileName(configured_)),
                    {}};
        }
    }
    // The key holds both the container and the name, so colour maps with the same name in
    // different containers are kept apart.
    return cached(holder + '\n' + name, [&] {
        try {
            // holder is either the configured container or a key already found in game_->cmps, so
            // at() finds it.
            const auto cmps = holder == configured_ ? &cmps_ : &game_->cmps.at(holder);
            TCMP cmp;
            cmp.LoadCMPFromFile(holder, GetFileOffset(*cmps, name));
            return Palette{cmp.GetRGB(), {}, name};
        } catch (const std::exception& e) {
            return Palette{DefaultCMPPal(), e.what(), {}};
        }
    });
}

ListedMats::Palette ListedMats::readPalette(const std::string& cmpName) const {
    try {
        TCMP cmp;
        // In Baf mode cmpName is empty and the palette is the source BAF's own; in Container mode
        // it is the named level colour map in the configured container.
        if (mode_ == Mode::Baf)
            cmp.LoadCMPFromBAFFile(source_, 336);
        else
            cmp.LoadCMPFromFile(configured_, GetFileOffset(cmps_, cmpName));
        return {cmp.GetRGB(), {}, cmpName};
    } catch (const std::exception& e) {
        return {DefaultCMPPal(), e.what(), {}};
    }
}

ListedMats::Palette ListedMats::palette(const std::string& name) const {
    // A folder's textures all take the palette copied when this object was made; nothing is read
    // or cached.
    if (mode_ == Mode::Folder) return {current_, {}, {}};
    // In Baf mode every name maps to the same empty key, so the BAF's palette is read only once
    // for all its textures.
    const std::string cmpName = mode_ == Mode::Baf ? std::string() : GetLevelCMPName(name, configured_);
    return cached(cmpName, [&] { return readPalette(cmpName); });
}

TextureThumbnail ListedMats::Draw(int row, const std::string& name, int size) const {
    if (mode_ == Mode::Game) {
        const IndexedTexture& entry = game_->textures[std::size_t(row)];
        const Palette colours = GamePalette(row);
        TextureThumbnail t = MatThumbnailAt(entry.container, entry.offset, colours.rgb, size);
        // The texture is still drawn with the built-in palette, but it is thrown away when its
        // format needs the missing level colour map; formats that carry their own colours are not
        // affected.
        if (!colours.error.empty() && UsesLevelColourMap(t.format)) throw Exception(colours.error);
        return t;
    }
    const std::string path = mode_ == Mode::Folder ? name : source_;
    // In Folder mode the listed name is the file's path and the MAT starts at offset 0; otherwise
    // the name is looked up in the source container's directory.
    const std::int64_t offset = mode_ == Mode::Folder ? 0 : GetFileOffset(mats_, name);
    const Palette colours = palette(name);
    TextureThumbnail t = MatThumbnailAt(path, offset, colours.rgb, size);
    if (!colours.error.empty() && UsesLevelColourMap(t.format)) throw Exception(colours.error);
    return t;
}

ThumbnailModel::ThumbnailModel(QObject* parent)
    : QIdentityProxyModel(parent), cancelled_(std::make_shared<std::atomic<bool>>(false)),
      pictures_(kPictureBytes) {
    // At least one worker, even when Qt reports no ideal thread count.
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Rows that go or move take their thumbnails' meaning with them; rows
    // added after the last leave the others where they are.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { drop(); });
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { drop(); });
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { drop(); });
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { drop(); });
    // An insertion at or past the last row only appends, so queued rows keep their indexes and
    // nothing is dropped.
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first) {
        if (first < rowCount()) drop();
    });
}

ThumbnailModel::~ThumbnailModel() {
    // The workers post their results to this object: none may still run when
    // it goes.
    cancelled_->store(true);
    pool_.clear();
    pool_.waitForDone();
}

void ThumbnailModel::drop() {
    cancelled_->store(true);
    // Tasks already queued keep the old flag, now set, so they stop; later requests get a fresh
    // flag. The new generation makes deliver() ignore results already posted, and clearing
    // requested_ lets every row be asked for again.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    pool_.clear();
    ++generation_;
    requested_.clear();
}

void ThumbnailModel::forgetQueued() {
    // Tasks already running are left alone and still deliver; only the queued ones go, and their
    // rows are asked for again when shown.
    pool_.clear();
    requested_.clear();
}

void ThumbnailModel::setSource(std::shared_ptr<const ListedMats> source) {
    drop();
    // A stale source's thumbnails go: the entries of another container, or
    // of one that has changed since, or in other colours.
    if (!source || !source_ || source->identity() != source_->identity()) {
        info_.clear();
        pictures_.clear();
    }
    source_ = std::move(source);
    // Every row is marked changed, so views ask for their thumbnails again from the new source.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// A red disc with a white cross, drawn once at kSize and scaled to it.
const QImage& ThumbnailModel::ErrorMarker() {
    static const QImage picture = [] {
        QImage p(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(QRectF(kSize * 0.2, kSize * 0.2, kSize * 0.6, kSize * 0.6));
        painter.setPen(QPen(Qt::white, kSize / 12.0, Qt::SolidLine, Qt::RoundCap));
        const qreal a = kSize * 0.37, b = kSize * 0.63;
        painter.drawLine(QPointF(a, a), QPointF(b, b));
        painter.drawLine(QPointF(a, b), QPointF(b, a));
        return p;
    }();
    return picture;
}

std::string ThumbnailModel::rowName(int row) const {
    // Reads the base model's text, not the name with details that this model's DisplayRole
    // returns.
    return QIdentityProxyModel::data(index(row, 0), Qt::DisplayRole).toString().toStdString();
}

QString ThumbnailModel::entryKey(int row) const {
    return source_ ? QString::fromStdString(source_->EntryKey(row, rowName(row))) : QString();
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const bool drawing =
        role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole || role == StateRole;
    // The entry key is worked out only for the four roles that use Info; every other role goes
    // straight to the base model.
    const QString key = drawing ? entryKey(row) : QString();
    const auto found = drawing ? info_.constFind(key) : info_.constEnd();
    const Info* info = found == info_.constEnd() ? nullptr : &*found;
    switch (role) {
    case Qt::DisplayRole: {
        // Names are the container's: control characters are shown escaped.
        const std::string name = QIdentityProxyModel::data(index, role).toString().toStdString();
        QString text = QString::fromStdString(EscapeControlChars(PathFileName(name)));
        // A game folder's textures say which container holds them.
        if (source_ && source_->game())
            text += "\n" + QString::fromStdString(EscapeControlChars(
                               PathFileName(source_->game()->textures[std::size_t(row)].container)));
        if (info && info->state == Drawn) text += "\n" + info->details;
        return text;
    }
    case Qt::DecorationRole:
        if (info && info->state == Failed) return ErrorMarker();
        // A row can be Drawn while its picture has been evicted from the cache; it then shows the
        // placeholder and is drawn again.
        if (const QImage* picture = pictures_.object(key)) return *picture;
        request(row);
        return Placeholder();
    case Qt::ToolTipRole:
        if (info && info->state == Failed) return info->error;
        return QString::fromStdString(
            EscapeControlChars(QIdentityProxyModel::data(index, Qt::DisplayRole).toString().toStdString()));
    case StateRole:
        return info ? int(info->state) : int(Pending);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

void ThumbnailModel::request(int row) const {
    // requested_ stops a row from being queued twice while its drawing is still pending.
    if (!source_ || requested_.contains(row)) return;
    requested_.insert(row);
    const std::string name = rowName(row);
    // data() is const while deliver() is not; self is used only in the queued call that reaches
    // deliver().
    auto* self = const_cast<ThumbnailModel*>(this);
    pool_.start(
        [self, source = source_, cancelled = cancelled_, generation = generation_, row, name] {
            if (cancelled->load()) return;
            Result result;
            try {
                // Two pixels less than the cell, which leaves room for the frame Picture() draws.
                const TextureThumbnail t = source->Draw(row, name, kSize - 2);
                result.picture = Picture(t.image, kSize);
                result.details = Details(t);
            } catch (const std::exception& e) {
                result.error = QString::fromStdString(e.what());
            } catch (...) {
                result.error = "The texture could not be read";
            }
            // Checked again after drawing, so a drop during a long read posts nothing.
            if (cancelled->load()) return;
            // Runs on the GUI thread only while self lives: an object's queued
            // calls go with it, and it waits for its workers before it goes.
            QMetaObject::invokeMethod(
                self, [self, generation, row, result] { self->deliver(generation, row, result); },
                Qt::QueuedConnection);
        },
        ++requests_);
}

void ThumbnailModel::deliver(quint64 generation, int row, const Result& result) {
    // A result from an earlier generation, for a row that no longer exists, or arriving after the
    // source was cleared, is ignored.
    if (generation != generation_ || row >= rowCount() || !source_) return;
    requested_.remove(row);
    const QString key = entryKey(row);
    Info& info = info_[key];
    if (result.error.isEmpty()) {
        info.state = Drawn;
        info.details = result.details;
        // The cache owns the copy and counts its size in bytes against kPictureBytes, evicting
        // older pictures when it goes over.
        pictures_.insert(key, new QImage(result.picture), result.picture.sizeInBytes());
    } else {
        info.state = Failed;
        info.error = result.error;
    }
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, StateRole});
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Width: the picture plus 36. Height: the picture, the text lines under it and 8; with a
    // 15-pixel line spacing and three lines, 96 + 45 + 8 = 149.
    return {ThumbnailModel::kSize + 36, ThumbnailModel::kSize + lines * option.fontMetrics.lineSpacing() + 8};
}

} // namespace veldo::app
