// The main window's private part: its controls and secondary windows, the
// state of the view, and the commands behind its menus, tool bar and panels.
// Only the main window's own files (MainWindow*.cpp) include this header;
// tests find the controls by their object names.
#pragma once

#include "app/ContainerBrowser.h"
#include "app/MainWindow.h"
#include "app/TextureDocument.h"
#include "app/ZoomState.h"
#include "model/CellArray.h"
#include "model/Notice.h"
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTimer;

namespace veldo::app {

class AboutBox;
class BatchForm;
class Dialogs;
class EditMatForm;
class ImageArea;
class LightLevelsWindow;
class MessagesWindow;
class NoticeCollector;
class OptionsWindow;
class PaletteGrid;
class Set8bitFormatForm;
class Settings;
class TadpMRU;
class Tgobview;
class TextureLoader;
class TiledView;

class MainWindowPrivate {
public:
    // Keeps the references; setUp builds the window once q holds this part.
    MainWindowPrivate(MainWindow* window, Settings& settings, Dialogs& dialogs);
    MainWindowPrivate(const MainWindowPrivate&) = delete;
    MainWindowPrivate& operator=(const MainWindowPrivate&) = delete;

    // The window this is the private part of: the parent of every control
    // and the context of every connection, so that none outlives it.
    MainWindow* const q;

    // The controls, the menus, the secondary windows and the document; the
    // recent files, the container configured, the picture.
    void setUp();
    // What must go before the window does: no worker, and no control losing
    // its focus, may reach the window once it goes.
    void tearDown();

    // The commands the public part passes on (see MainWindow.h).
    void OpenImage(const QString& filename, bool stepping = false);
    void BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat);
    const Raster& shownBitmap() const;

    // Open and save commands.
    void FileSaveAs();

    // Colour-map panel.
    void LoadCMP1Click();
    void ComboBox1Change(int index);
    void SaveCMPas1Click();
    void UpDown_LightLevelClick(int position);

    // Container browser and batch conversion.
    void Browsematsinfolder1Click();
    void OpenGOBGOO1Click();
    void BatchConvertBMPs1Click();
    void BatchConvertMATBMP1Click();
    // The same with PNG pictures in place of BMPs.
    void batchConvertMatsToPngScripts();
    void Createnewmatfrombmps1Click();
    void AddCellClick();

    // Image view tools.
    void In1Click();
    void Out1Click();
    void Home1Click();
    void Image1MouseMove(int x, int y);
    void ViewasTransparent1Click();
    void ViewTiled1Click();
    void BackGroundColor1Click();

    // Viewing: the zoom commands, as MainWindow.h describes them.
    void stepZoom(int steps, QPoint anchor = QPoint(-1, -1));
    void zoomToFit();
    void zoomToActualSize();
    // Opens the file before (-1) or after (+1) the one last opened, among the
    // files of its folder that Veldo opens, in name order; stops at either end.
    void openNeighbour(int direction);
    // Opens the first (or last) file of that folder.
    void openFolderEnd(bool last);
    // Runs the 8-bit format chooser for the indexed texture shown and gives
    // it the format chosen (which 8-bit pictures opened later take too).
    void chooseEightBitFormat();
    // What a file dropped on the window does: the open command for textures,
    // pictures and scripts, the colour-map command for a CMP, the container
    // browser for a GOB, GOO or BAF. Files are handled in the order given,
    // in turn with files being read; false for a kind Veldo does not open.
    static bool Droppable(const QString& filename);
    void openDropped(const QStringList& filenames);
    // Plays the cells of the texture one after another at CellRate's frames
    // per second, or stops.
    void playCells(bool play);
    // Shows the light-level strip of the level shown.
    void showLightLevels();

    // The window's own handling of an event of a control it watches (the
    // picture, the view, the sliders, the rate and the palette grid): true
    // when the event goes no further.
    bool filterEvent(QObject* watched, QEvent* event);

    // Where the core's notices go during a command on the GUI thread: they are
    // counted and shown in one box when the command ends.
    Notifier notifier() const;

    // Reads the MAT that starts at byte offset of a file, its 8-bit cells in
    // the given palette, off the GUI thread, and shows it as BMPArrayDisplay
    // does; in its turn among the files given to OpenImage. An error goes to
    // failed, with its class name and message, and changes nothing.
    using Failed = std::function<void(const QString& className, const QString& message)>;
    // shownName names the texture in the caption.
    // missingMap, when not empty, says why palette is the built-in colour map
    // rather than the texture's level map: shown in the status bar when the
    // texture takes its colours from a colour map.
    void showMat(const QString& filename, std::int64_t offset, const TCMPPal& palette,
                 const QString& shownName, const QString& missingMap, Failed failed);
    // Places a secondary window over the middle of this one.
    void centreOver(QWidget* window) const;
    // The colour map and light level back to the built-in ones, no mips shown.
    void formresetinfo();
    // Draws the cell and mip the sliders choose.
    void TrackBarChange();
    void SetLightLevel(int level);
    // Lists the colour maps of a container in the colour-map box.
    void updateCMPcomboBox(const QString& container);
    // Makes path the configured container: its colour maps listed, level
    // textures shown in them from now on.
    void useContainer(const QString& path);

    // The window's controls and secondary windows, by role; each keeps the
    // object name (in the comment), by which tests find it.
    ImageArea* image_ = nullptr;        // Image1: the picture
    QWidget* picturePanel_ = nullptr;   // Panel2: holds the picture at its zoomed size
    QFrame* viewFrame_ = nullptr;       // Panel1: the frame of the picture area
    QScrollArea* scrollArea_ = nullptr; // ScrollBox1
    QSlider* cellSlider_ = nullptr;     // Cell_TrackBar
    QSlider* mipSlider_ = nullptr;      // Mip_TrackBar
    QLabel* widthLabel_ = nullptr;      // LabelWidth
    QLabel* heightLabel_ = nullptr;     // LabelHeight
    QLabel* formatLabel_ = nullptr;     // LabelFormat
    QLabel* cellCountLabel_ = nullptr;  // Label3
    QLabel* mipCountLabel_ = nullptr;   // Label17
    QLabel* pixelLabel_ = nullptr;      // LabelRGB: the channels under the mouse
    QLabel* indexLabel_ = nullptr;      // LabelIndex
    QFrame* swatch_ = nullptr;          // Shape1: the colour under the mouse
    // StatusPanel0..2: the position, the last command's message, the zoom.
    QLabel* statusPanels_[3] = {nullptr, nullptr, nullptr};
    PaletteGrid* paletteGrid_ = nullptr;    // gridPalette
    QMenu* reopenMenu_ = nullptr;           // Reopen1
    QLineEdit* lightLevelEdit_ = nullptr;   // Edit_LightLevel
    QComboBox* colourMapBox_ = nullptr;     // ComboBox1: the container's colour maps
    QGroupBox* containerMapsBox_ = nullptr; // GroupBox4
    QAction* transparentAction_ = nullptr;  // ViewasTransparent1
    QAction* addCellPopupAction_ = nullptr; // AddCellPopup
    QAction* editAction_ = nullptr;         // AddCell: Tools > Edit Mat
    QAction* playAction_ = nullptr;         // PlayCells1
    QSpinBox* cellRate_ = nullptr;          // CellRate
    TadpMRU* mru_ = nullptr;

    Tgobview* browser_ = nullptr;                    // gobview
    BatchForm* batchWindow_ = nullptr;               // BatchForm
    MessagesWindow* messagesWindow_ = nullptr;       // mess
    AboutBox* aboutBox_ = nullptr;                   // AboutBox
    TiledView* tiledView_ = nullptr;                 // ViewTiled
    OptionsWindow* optionsWindow_ = nullptr;         // OptionsForm
    Set8bitFormatForm* formatChooser_ = nullptr;     // Set8bitFormatForm
    EditMatForm* editor_ = nullptr;                  // EditMatForm
    LightLevelsWindow* lightLevelsWindow_ = nullptr; // LightLevels

    // The menus, tool bar and pop-up menu, each menu's actions built by the
    // function of its own file; updateActions decides what is enabled.
    void createActions();
    // An action named name (tests find it by it) that runs slot as a command.
    QAction* makeAction(const char* name, const QString& text, std::function<void()> slot,
                        const QString& hint = QString());
    QMenu* createFileMenu();                        // MainWindow_Open.cpp
    void createZoomMenu(QMenu* tools);              // MainWindow_View_Zoom.cpp
    QMenu* createToolsMenu();                       // MainWindow_View.cpp
    void addGameActions(QMenu* file, QMenu* tools); // MainWindow_Game.cpp
    void updateActions();
    void createLayout();
    // Runs a command; an error is shown in a box titled "Veldo" and ends it.
    void guarded(const std::function<void()>& command);

    void Cell_TrackBarChange();
    void Mip_TrackBarChange();
    void setPicture(const Raster& picture);
    void clearPicture();
    void Draw8bitImageOnGrid(const Raster& bmp);
    void Draw16bitImageOnGrid(const Raster& bmp);
    void Draw32bitImageOnGrid(const Raster& bmp);
    // The smallest picture area, and the one assumed before the window is
    // first shown.
    static constexpr int kMinimumView = 160;
    static constexpr int kFirstView = 512;
    QSize viewSize() const;
    QSize pictureSize() const;
    // Sizes the picture as zoom_ says and shows the zoom in the status bar.
    void applyZoom();
    // The zoom kept from file to file.
    ZoomState zoom_;
    // Panning by dragging with the left or middle button: where the drag
    // started and the scroll position then.
    QPoint dragFrom_{-1, -1};
    QPoint dragScroll_;
    bool panEvent(QEvent* event);
    // The files of a folder that Veldo opens, in name order.
    static QStringList FolderFiles(const QString& folder);
    int wheelAngle_ = 0;
    QTimer* cellTimer_ = nullptr;
    void nextAnimationCell();
    void updateLightLevels();
    // The file the folder commands step from: the one last opened, or last
    // stepped to.
    QString folderPosition_;
    void openColorMapFile(const QString& file);
    bool openContainerFile(const QString& file);
    // The display step of BMPArrayDisplay, with the header report's text made
    // beforehand (on the thread that read the file).
    void showTexture(TBMPARRAY bmpa, TFormat format, const QString& report);
    // What the window does when the document changes.
    void observeDocument();
    // What the container browser is given to show textures with.
    BrowserHost browserHost();
    void textureChanged();
    void lightLevelChanged(int level);
    TextureDocument* doc_ = nullptr;
    // Draws one level of the texture (its stored pixels) as the view shows it.
    void drawLevel(const Raster& level);
    // A file that could not be read while stepping through its folder: the
    // document is emptied and named after it, the status bar says why.
    void showUnreadable(const QString& name, const QString& why);
    // An 8-bit texture that takes its colours from a colour map, recoloured
    // in the chosen one.
    void inChosenColourMap(TBMPARRAY& texture, TFormat format) const;
    // The readout cleared.
    void clearReadout();

    // Files read off the GUI thread, one after another, and the notices of
    // commands.
    TextureLoader* loader_ = nullptr;
    NoticeCollector* notices_ = nullptr;
    using Apply = std::function<void()>;
    void runEditor(TBMPARRAY start, bool fromShown);
    // Asks for the files of a batch; on OK shows the batch window with its
    // first line. Empty when cancelled (the log then gets "-Done-").
    std::vector<std::string> startBatch(const QString& filter);
    void batchMatsToScripts(bool png);

    Settings& settings_;
    Dialogs& dialogs_;
    QString lastOpenName_;  // the name last chosen in the open dialog
    QString lastSaveType_;  // the type last chosen in Save Image As
    QString reportHeading_; // names the next texture's report in the messages window
    void showCaption(const QString& name, bool unsavedEdit);

    void createColorMapPanel(QWidget* box);
    void showFocusedPaletteCell(int index);
    void leaveTransparentView();
};

} // namespace veldo::app
