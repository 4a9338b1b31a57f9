// Tgobview: "Container View", the list of the MAT textures in a GOB, GOO or
// BAF container or in a folder. A click shows a texture in its level's colour
// map (a BAF's own palette; the current colour map for a folder); "Convert All
// to Bitmap" extracts every listed texture to a script with BMPs.
//
// The same names are shown as a list or as a grid of thumbnails, each drawn
// in the colours a click shows it in, with its size and format; the filter box
// hides the names that do not hold its text, in both. Both views select the
// same row, and a click on a thumbnail is a click on its name.
//
// A game folder lists every MAT of every container below it, with the
// container that holds it in a column of the list and under its thumbnail;
// the filter searches them all, and each is shown in its level's colour map
// from the container that holds it (or the configured one).
//
// The browser reads the container path and the current colour map from the
// texture document, and shows a texture through its host, which reads it
// off the GUI thread and hands it to the document; "Convert All to Bitmap"
// runs in the batch window through the host too, its textures read on a pool
// of workers and put in place in the order listed.
#pragma once

#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "model/Notice.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemView;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace veldo::app {

class Dialogs;
class GameListModel;
struct GameListing;
class ListedMats;
class TextureDocument;
class ThumbnailModel;

// What the browser asks of the program besides the document.
struct BrowserHost {
    using Failed = std::function<void(const QString& className, const QString& message)>;
    // Reads the MAT that starts at byte offset of file, its 8-bit cells in
    // palette, and shows it named shownName; an error goes to failed.
    // missingMap, when not empty, says that palette is the built-in colour
    // map because the texture's level map is missing, and why.
    std::function<void(const QString& file, std::int64_t offset, const TCMPPal& palette,
                       const QString& shownName, const QString& missingMap, Failed failed)>
        showMat;
    // Where the notices of reading a container's directory go.
    Notifier notify;
    // Whether a batch conversion is running, and running one in the batch
    // window: count textures, each in two steps, on up to `jobs` workers.
    // stage(i, worker) reads texture i and writes its files where nobody sees
    // them yet (worker is the worker's number, below jobs), and returns the
    // commit, which puts them in place and gives the log line; the commits
    // run one after another in input order. The first error in input order
    // stops the run and goes to failed; nothing staged past it is written.
    using Commit = std::function<std::string()>;
    using Stage = std::function<Commit(int index, unsigned worker)>;
    std::function<bool()> batchBusy;
    std::function<void(int count, unsigned jobs, Stage stage, Failed failed)> runStagedBatch;
};

class Tgobview : public QWidget {
    Q_OBJECT
public:
    Tgobview(QWidget* parent, const TextureDocument& document, BrowserHost host, Dialogs& dialogs);
    ~Tgobview() override;

    void opengob(const QString& filename);
    void openbaf(const QString& filename);
    void openfolder(const QString& foldername);
    // Lists every texture of every container (and loose MAT) below folder.
    // Entries whose headers cannot be read are left out and reported as
    // notices; a folder that cannot be read is reported and changes nothing.
    void opengame(const QString& folder);
    void ListBox1Click();
    void ConvertToBmpClick();
    // A batch conversion ended: the convert button is enabled again.
    void batchFinished();
    // Shows the grid of thumbnails, or the list.
    void showThumbnails(bool grid);
    // How many workers "Convert All to Bitmap" reads textures on: 0 (the
    // default) for the machine's cores. The files and the log are the same
    // whatever the number.
    void setConvertJobs(unsigned jobs) { convertJobs_ = jobs; }

    // The source of the list: the container path, "folder.mat", or after a
    // click in folder mode the path of the MAT last clicked. Never shown.
    const QString& source() const { return source_; }
    // The level colour map the texture last clicked in a container was shown in.
    const QString& levelColourMap() const { return levelColourMap_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Up, Down, Page Up, Page Down, Home and End in the list or the grid
    // show the texture they move to, as a click does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* list_;             // ListBox1: the names
    QPushButton* convertAllButton_; // ConvertToBmp
    QLineEdit* filter_;             // Filter
    QToolButton* listButton_;       // ShowList
    QToolButton* gridButton_;       // ShowGrid
    QListView* grid_;               // Grid: the thumbnails
    ThumbnailModel* thumbnails_;    // Thumbnails
    QTreeView* table_;              // GameList: a game folder's names, containers, sizes and formats
    GameListModel* gameModel_;      // the columns of the GameList
    std::shared_ptr<const GameListing> game_; // the game folder listed, if one is
    // Leaves game-folder mode: the names list is shown again.
    void leaveGame();
    void showGameRow(int row);
    QString source_;
    QString levelColourMap_;
    TFileOffsets matOffsets_;
    TFileOffsets cmpOffsets_;

    void replaceItems(const TFileOffsets& offsets);
    // The colour maps of the configured container, read again when the
    // container has changed since they were read (none when it is not there).
    const TFileOffsets& levelMaps();
    // Hides the rows first to last (in both views) whose name lacks the filter's text.
    void applyFilter(int first, int last);
    // Makes the current row of the other views, selected or not, that of from.
    void mirrorSelection(QAbstractItemView& from);
    bool mirroring_ = false;
    bool relayingKey_ = false;
    // What the thumbnails are read from: the source and offsets of the list.
    std::shared_ptr<const ListedMats> listedMats() const;

    const TextureDocument& document_;
    BrowserHost host_;
    Dialogs& dialogs_;
    unsigned convertJobs_ = 0;
    QStackedWidget* views_;
};

} // namespace veldo::app
