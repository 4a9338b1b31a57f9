// TMainForm: the main window. It holds the texture document (the texture,
// its colour map and light level, its file name and the container path),
// observes it and draws from it, and the recent-files list. Every texture
// reaches the screen through the document's setTexture. Its controls,
// secondary windows and the commands behind them are its private part
// (MainWindow_p.h); tests find the controls by their object names.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

namespace veldo {
class Raster;
class TBMPARRAY;
class TMAT;
} // namespace veldo

namespace veldo::app {

class Dialogs;
class MainWindowPrivate;
class Settings;
class TadpMRU;
class TextureDocument;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Settings& settings, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The texture shown, its colour map and light level, its name and the
    // container path.
    TextureDocument& document();
    const TextureDocument& document() const;
    // The cell and mip the sliders choose, as the document holds it (its
    // stored channels, in the colours of the light level); empty when the
    // document has no such level.
    const Raster& shownBitmap() const;
    // The recent-files list of the File menu.
    TadpMRU& recentFiles();

    // Opens a file by its extension (".MAT", ".BMP", ".PNG" and ".VELDOS"). The file
    // is read on a worker thread under the busy cursor and shown when it has
    // been read; files given in turn are shown in that order. A file that
    // cannot be read, or of another kind, is reported and changes nothing.
    // When stepping through a folder nothing stops on a box: a file that
    // cannot be read is named in the caption and the status bar instead, and
    // an 8-bit picture takes the 8-bit format chosen last.
    void OpenImage(const QString& filename, bool stepping = false);
    // Shows a texture: takes the cell array and the texture object describing it.
    void BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat);
    // The files named on the command line, opened as dropped files are: a
    // texture, picture or script by the open command, a CMP as the colour
    // map, a GOB, GOO or BAF in the container browser; in the order given.
    void openArguments(const QStringList& filenames);

    // Colour-map panel: the Load CMP command, choosing the container's
    // colour map at index in the colour-map box, the light level.
    void LoadCMP1Click();
    void ComboBox1Change(int index);
    void UpDown_LightLevelClick(int position);
    // The readout of the texel under the picture's point (x, y).
    void Image1MouseMove(int x, int y);

    // Viewing. stepZoom goes steps factors up (or down, when negative) the
    // zoom ladder, below 1:1 too, keeping the texel under anchor (a point of
    // the view; the view's middle when left out) in place. Fit to window
    // shows the whole picture as large as the view allows, whole multiples
    // only for pictures smaller than the view, and follows the window's size
    // until another zoom is chosen; it is how every texture opens at first.
    // The zoom chosen is kept from file to file.
    void stepZoom(int steps, QPoint anchor = QPoint(-1, -1));
    // Shows the texture 1:1 (Ctrl+1, 1).
    void zoomToActualSize();
    bool fitToWindow() const;

signals:
    // Every file given to OpenImage (or dropped) has been read and shown.
    void allLoaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::unique_ptr<MainWindowPrivate> d_;
};

} // namespace veldo::app
