// The container browser's thumbnails: a proxy over the browser's list that
// gives each listed MAT its cell 0, drawn in the colour map a click on it shows
// it in, with its size and format under its name.
//
// Thumbnails are drawn on worker threads and only for the rows a view asks to
// show, so that a container of thousands of textures costs nothing until its
// grid is looked at. Results come back to the GUI thread as queued calls and
// carry the generation they were asked in: once the list is replaced, emptied
// or given a new source, a late result is dropped. The model waits for its
// workers before it goes, so none of them outlives it.
#pragma once

#include "containers/ContainerIndex.h"
#include "containers/GameIndex.h"
#include "formats/Thumbnail.h"

#include <QCache>
#include <QHash>
#include <QIdentityProxyModel>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace veldo::app {

// Every texture below a game folder, in the order of its containers, and the
// colour maps each of its GOB and GOO containers holds.
struct GameListing {
    std::string folder;
    std::vector<IndexedTexture> textures;
    std::map<std::string, TFileOffsets> cmps; // by container path
};

// Where the browser's listed names are read from, and the palettes their 8-bit
// cells take: a copy of the browser's state that worker threads share. A
// container's MAT is read at the offset a click reads it at and coloured by
// its level's colour map from the configured container (a BAF's own palette;
// for a folder, the colour map current when the copy was made). A game
// folder's texture (listed by row: a name may be in several containers) takes
// its level's colour map from the container that holds it, or else from the
// configured container.
class ListedMats {
public:
    enum class Mode { Container, Baf, Folder, Game };

    ListedMats(Mode mode, std::string source, std::string configured, TFileOffsets mats, TFileOffsets cmps,
               const TCMPPal& current);
    ListedMats(std::shared_ptr<const GameListing> game, std::string configured, TFileOffsets cmps);

    Mode mode() const { return mode_; }
    const TCMPPal& current() const { return current_; }
    const GameListing* game() const { return game_.get(); }

    // The thumbnail of a listed name (row row of the list); throws the error
    // reading it meets. A colour map that cannot be found or read fails only
    // the textures that need one (8-bit textures without their own palette).
    // Any thread.
    TextureThumbnail Draw(int row, const std::string& name, int size) const;

    // What a drawn thumbnail is kept under: the same texture in the same
    // colours has the same key as long as this copy is the source.
    std::string EntryKey(int row, const std::string& name) const;
    // Two copies with the same identity draw every entry alike: the same
    // files, unchanged since, and the same colour maps.
    const std::string& identity() const { return identity_; }

    // The colours of a game folder's texture: the palette, the colour map's
    // name (and where it was found), or why the built-in one is used.
    struct Palette {
        TCMPPal rgb{};
        std::string error; // why the colour map could not be had; rgb is then the built-in one
        std::string map;   // the colour map's name, when one was read
    };
    Palette GamePalette(int row) const;

private:
    Palette palette(const std::string& name) const;
    Palette readPalette(const std::string& cmpName) const;
    // A palette by key, read once.
    Palette cached(const std::string& key, const std::function<Palette()>& read) const;

    Mode mode_;
    std::string source_, configured_;
    TFileOffsets mats_, cmps_;
    TCMPPal current_;
    std::shared_ptr<const GameListing> game_;
    std::string identity_;
    // Colour maps read so far, by name (a BAF's palette under ""): a level's
    // textures are many, its colour map is read once.
    mutable std::mutex mutex_;
    mutable std::map<std::string, Palette> palettes_;
};

// Adds to the rows of a list of MAT names: the thumbnail (DecorationRole), the
// name with size and format (DisplayRole), the full name or the error
// (ToolTipRole) and the state of the thumbnail (StateRole).
class ThumbnailModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    static constexpr int kSize = 96;
    static constexpr int StateRole = Qt::UserRole + 1;
    enum State { Pending, Drawn, Failed };

    explicit ThumbnailModel(QObject* parent = nullptr);
    ~ThumbnailModel() override;

    // Reads the rows from source from now on (null: draws none); what is
    // being drawn for the old source is dropped, and what was drawn for it
    // too unless the new source draws every entry alike (the same identity).
    void setSource(std::shared_ptr<const ListedMats> source);
    // Forgets the rows asked for and not yet being drawn: a view scrolled
    // away from them asks again for those it still shows.
    void forgetQueued();
    const std::shared_ptr<const ListedMats>& source() const { return source_; }

    QVariant data(const QModelIndex& index, int role) const override;

    // The picture of a texture that could not be read.
    static const QImage& ErrorMarker();

    // What a worker drew for a row: its picture and details, or its error.
    struct Result {
        QImage picture;
        QString details, error;
    };
    // The generation of the rows: a new one each time the list or its source
    // changes.
    quint64 generation() const { return generation_; }
    // Takes a worker's result for a row asked in the given generation (on the
    // GUI thread, through a queued call); one of an earlier generation is
    // dropped. It is kept for the row's entry (EntryKey), so that the rows
    // of a list filled again from the same source find it.
    void deliver(quint64 generation, int row, const Result& result);

private:
    struct Info {
        State state = Pending;
        QString details; // "W x H" and the format, on lines of their own
        QString error;
    };

    void request(int row) const;
    // Forgets every result still to come.
    void drop();
    // The name a row lists, and the key its thumbnail is kept under.
    std::string rowName(int row) const;
    QString entryKey(int row) const;

    std::shared_ptr<const ListedMats> source_;
    quint64 generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // By entry: the thumbnails of the current source only.
    QHash<QString, Info> info_;
    // Pictures are kept within a memory budget; one dropped from it is drawn
    // again when it is shown again.
    mutable QCache<QString, QImage> pictures_;
    mutable QSet<int> requested_;
    // The rows asked for last are drawn first: those a view shows now.
    mutable int requests_ = 0;
    mutable QThreadPool pool_;
};

// Draws every cell of the grid the same size, room for the thumbnail and
// three lines under it, whether its size and format are known yet or not.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The lines under the thumbnail: three, four with the container's name.
    int lines = 3;
};

} // namespace veldo::app
