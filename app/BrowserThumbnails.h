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
#include "formats/Thumbnail.h"

#include <QCache>
#include <QHash>
#include <QIdentityProxyModel>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace veldo::app {

// Where the browser's listed names are read from, and the palettes their 8-bit
// cells take: a copy of the browser's state that worker threads share. A
// container's MAT is read at the offset a click reads it at and coloured by
// its level's colour map from the configured container (a BAF's own palette;
// for a folder, the colour map current when the copy was made).
class ListedMats {
public:
    enum class Mode { Container, Baf, Folder };

    ListedMats(Mode mode, std::string source, std::string configured, TFileOffsets mats, TFileOffsets cmps,
               const TCMPPal& current);

    Mode mode() const { return mode_; }
    const TCMPPal& current() const { return current_; }

    // The thumbnail of a listed name; throws the error reading it meets. A
    // colour map that cannot be found or read fails only the textures that
    // need one (8-bit textures without their own palette). Any thread.
    TextureThumbnail Draw(const std::string& name, int size) const;

private:
    struct Palette {
        TCMPPal rgb{};
        std::string error; // why the colour map could not be had; rgb is then the built-in one
    };
    Palette palette(const std::string& name) const;
    Palette readPalette(const std::string& cmpName) const;

    Mode mode_;
    std::string source_, configured_;
    TFileOffsets mats_, cmps_;
    TCMPPal current_;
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

    // Reads the rows from source from now on (null: draws none); what was
    // drawn or is being drawn for the old source is dropped.
    void setSource(std::shared_ptr<const ListedMats> source);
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
    // dropped.
    void deliver(quint64 generation, int row, const Result& result);

private:
    struct Info {
        State state = Pending;
        QString details; // "W x H" and the format, on lines of their own
        QString error;
    };

    void request(int row) const;
    // Forgets every thumbnail and result still to come.
    void drop();

    std::shared_ptr<const ListedMats> source_;
    quint64 generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QHash<int, Info> info_;
    // Pictures are kept within a memory budget; one dropped from it is drawn
    // again when it is shown again.
    mutable QCache<int, QImage> pictures_;
    mutable QSet<int> requested_;
    mutable QThreadPool pool_;
};

// Draws every cell of the grid the same size, room for the thumbnail and
// three lines under it, whether its size and format are known yet or not.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace veldo::app
