// The main window's File menu, its open and save commands and the editor
// commands. Files are
// read on a worker thread, so a large or hostile file never freezes the
// windows; what was read is shown on the GUI thread, and nothing changes on
// screen until a file has been read whole.
#include "app/MainWindow_p.h"

#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/NoticeCollector.h"
#include "app/Notices.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Set8bitFormat.h"
#include "app/TextureEditor.h"
#include "app/TextureLoader.h"
#include "formats/Bmp.h"
#include "formats/ImageConvert.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Util.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>

#include <memory>
#include <new>
#include <utility>

namespace veldo::app {

namespace {

// The busy cursor from construction to destruction.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// What a worker read, handed to the GUI thread.
struct Texture {
    TBMPARRAY array;
    TFormat format = TFormat::BMP;
    QString report;
    PixelFormat pixels = PixelFormat::pfNone; // of a BMP
};

// A BMP the reader cannot decode (4-bit, RLE, ...) is one clear error, not a
// notice followed by a second error about the empty image it gave.
Raster ReadOpenableBMP(const std::string& path) {
    NoticeTally notices;
    const Raster bmap = ReadBMP(path, nullptr, notices.notifier()).image;
    if (bmap.Empty() || !notices.Empty())
        throw Exception("Cannot open " + PathFileName(path) +
                        ": bitmap format not supported (Veldo reads 8-, 16-, 24- and 32-bit BMPs)");
    return bmap;
}

// A script that is not one, or that names a picture that cannot be read, is
// refused whole: it never opens as an empty or partial texture. The notices
// of a script that opens go on to notify.
MtsListing OpenWholeScript(TBMPARRAY& array, const std::string& path, const Notifier& notify) {
    NoticeTally notices;
    const MtsListing listing = OpenMTS(array, path, nullptr, notices.notifier());
    const std::string name = PathFileName(path);
    if (array.GetCellCount() == 0) {
        std::string why = "Cannot open " + name +
                          ": it is not a texture script, or none of the pictures it lists could be read";
        for (const std::string& line : notices.Summary())
            why += "\n" + line;
        throw Exception(why);
    }
    try {
        RequireWholeTexture(array, listing, path);
    } catch (const Exception& e) {
        std::string why = e.what();
        if (why.starts_with("Cannot build ")) why = "Cannot open " + why.substr(13);
        throw Exception(why);
    }
    for (const std::string& line : notices.Summary())
        Notify(notify, line);
    return listing;
}

QString Elapsed(const QElapsedTimer& timer) {
    return QString::number(timer.elapsed()) + " ms";
}

// A reader's message, naming the file it is about.
QString Named(const QString& name, const QString& message) {
    return message.contains(name) ? message : "Cannot open " + name + ": " + message;
}

} // namespace

QMenu* MainWindowPrivate::createFileMenu() {
    QAction* fileOpen = makeAction(
        "FileOpen", "&Open mat or veldos",
        [this] {
            // In the folder of the file shown.
            const QString f = dialogs_.openFile(
                q, "Open",
                QtFilter("mat files |*.MAT;*.VELDOS;*.BMP;*.PNG;|mat texture (*.mat)|*.MAT|"
                         "veldo script with bitmaps|*veldos|"
                         "BMP or PNG picture|*.BMP;*.PNG"),
                folderPosition_.isEmpty() ? QString() : QFileInfo(folderPosition_).absolutePath());
            if (f.isEmpty()) return;
            lastOpenName_ = f;
            OpenImage(f);
        },
        "Open an existing file");
    fileOpen->setShortcut(QKeySequence::Open);
    QAction* saveAs = makeAction("FileSaveAs", "&Save Image As", [this] { FileSaveAs(); });
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAs->setStatusTip("Save current file");
    saveAs->setToolTip("Save current file");
    QAction* batchToMat = makeAction("BatchConvertBMPs1", "Batch Convert (veldos to mat)",
                                     [this] { BatchConvertBMPs1Click(); });

    QMenu* file = q->menuBar()->addMenu("&File");
    file->setObjectName("File1");
    file->addAction(fileOpen);
    reopenMenu_ = file->addMenu("Reopen mat or veldos");
    reopenMenu_->setObjectName("Reopen1");
    file->addSeparator();
    // Left and Right reach the window only when no field takes them.
    QAction* next = makeAction("NextInFolder1", "Next File in Folder", [this] { openNeighbour(1); });
    next->setShortcuts(
        {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Space)});
    QAction* previous =
        makeAction("PreviousInFolder1", "Previous File in Folder", [this] { openNeighbour(-1); });
    previous->setShortcuts(
        {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Backspace)});
    QAction* first = makeAction("FirstInFolder1", "First File in Folder", [this] { openFolderEnd(false); });
    first->setShortcut(QKeySequence(Qt::Key_Home));
    QAction* last = makeAction("LastInFolder1", "Last File in Folder", [this] { openFolderEnd(true); });
    last->setShortcut(QKeySequence(Qt::Key_End));
    file->addActions({next, previous, first, last});
    file->addSeparator();
    file->addAction(makeAction("Createnewmatfrombmps1", "Create new mat from bmp's",
                               [this] { Createnewmatfrombmps1Click(); }));
    file->addSeparator();
    file->addAction(saveAs);
    file->addSeparator();
    file->addAction(
        makeAction("Browsematsinfolder1", "Browse mat's in folder", [this] { Browsematsinfolder1Click(); }));
    file->addAction(makeAction("OpenGOBGOO1", "Open mat from container", [this] { OpenGOBGOO1Click(); }));
    file->addSeparator();
    file->addAction(makeAction("LoadColorMapCMP1", "Open Color Map (CMP)", [this] { LoadCMP1Click(); }));
    file->addAction(makeAction("SaveCMPas1", "Save CMP As", [this] { SaveCMPas1Click(); }));
    file->addSeparator();
    file->addAction(makeAction("BatchConvertMATBMP1", "Batch Convert (mat to veldos w/bmp's)",
                               [this] { BatchConvertMATBMP1Click(); }));
    file->addAction(makeAction("BatchConvertMATPNG1", "Batch Convert (mat to veldos w/png's)",
                               [this] { batchConvertMatsToPngScripts(); }));
    file->addAction(batchToMat);
    file->addSeparator();
    QAction* exit = makeAction(
        "FileExit", "E&xit", [this] { q->close(); }, "Exit this application");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    file->addAction(exit);
    return file;
}

void MainWindowPrivate::OpenImage(const QString& filename, bool stepping) {
    const std::string path = filename.toStdString();
    const QString ext = "." + QFileInfo(filename).suffix().toUpper();
    const QString name = QFileInfo(filename).fileName();
    const Failed plain = [this, name, stepping](const QString&, const QString& message) {
        if (stepping)
            showUnreadable(name, Named(name, message));
        else
            dialogs_.message(q, Named(name, message));
    };
    // The steps every opened file ends with.
    const Apply opened = [this, filename] {
        doc_->setFileName(QFileInfo(filename).fileName(), false);
        folderPosition_ = QFileInfo(filename).absoluteFilePath();
        // The whole path, so the entry opens from any folder later.
        mru_->AddItem(QFileInfo(filename).absoluteFilePath());
    };

    if (ext == ".MAT") {
        loader_->queue(
            [this, path, opened]() -> Apply {
                QElapsedTimer timer;
                timer.start();
                // 8-bit textures are read in the colour map formresetinfo gives.
                TCMP cmp;
                cmp.LightLevelRemap(63);
                TMAT mat(TFormat::BMP);
                mat.SetCMP(cmp.GetRGB());
                auto t = std::make_shared<Texture>();
                t->array = mat.LoadFromFile(path, 0);
                t->format = mat.matFormat;
                t->report = MessagesWindow::ReportText(mat.HeadersToJSON());
                return [this, t, timer, opened, path] {
                    leaveTransparentView();
                    reportHeading_ = QString::fromStdString(PathFileName(path));
                    formresetinfo();
                    inChosenColourMap(t->array, t->format);
                    showTexture(std::move(t->array), t->format, t->report);
                    statusPanels_[1]->setText("mat loaded in " + Elapsed(timer));
                    opened();
                };
            },
            plain);
    } else if (ext == ".BMP" || ext == ".PNG") {
        // A PNG opens as a BMP of the same pixels would: an indexed one through
        // the 8-bit format chooser, others in the format of their pixels.
        const bool png = ext == ".PNG";
        loader_->queue(
            [this, path, opened, png, stepping]() -> Apply {
                QElapsedTimer timer;
                timer.start();
                auto t = std::make_shared<Texture>();
                const Raster bmap = png ? ReadPNG(path).image : ReadOpenableBMP(path);
                t->pixels = bmap.pixelFormat();
                t->array.AddCellFromBMP(bmap);
                return [this, t, timer, opened, png, path, stepping] {
                    // The time to read the file, not the time the chooser was open.
                    const QString loaded = (png ? "png loaded in " : "bmp loaded in ") + Elapsed(timer);
                    // The texture gets the MAT format that matches its pixels;
                    // an 8-bit picture gets the one chosen in the 8-bit format
                    // chooser (or "8-bit INDEXED" when it is closed without
                    // OK), asked before anything on screen changes; stepping
                    // through a folder takes the format chosen last.
                    statusPanels_[1]->setText(loaded);
                    TFormat format = FormatForPixels(t->pixels);
                    if (t->pixels == PixelFormat::pf8bit &&
                        (stepping || dialogs_.runModal(formatChooser_) == QDialog::Accepted))
                        format = formatChooser_->MatFormat;
                    leaveTransparentView();
                    reportHeading_ = QString::fromStdString(PathFileName(path));
                    formresetinfo();
                    if (t->pixels == PixelFormat::pf8bit) t->array.ConvertBMPPal();
                    t->array.SetFormat(format);
                    // A picture whose palette is not the colour map's brings its own.
                    const bool own = t->pixels == PixelFormat::pf8bit &&
                                     t->array.GetCMP() != doc_->chosenColourMap().GetRGB();
                    BMPArrayDisplay(std::move(t->array), TMAT(format));
                    doc_->setOwnPalette(own || HasOwnColourMap(format));
                    statusPanels_[1]->setText(loaded);
                    opened();
                };
            },
            plain);
    } else if (ext == ".VELDOS") {
        // This branch keeps the colour map and light level until the display.
        loader_->queue(
            [this, path, opened](const Notifier& notify) -> Apply {
                auto t = std::make_shared<Texture>();
                OpenWholeScript(t->array, path, notify);
                TMAT mat(TFormat::BMP);
                mat.matFormat = t->array.format;
                t->format = mat.matFormat;
                t->report = MessagesWindow::ReportText(mat.HeadersToJSON());
                return [this, t, opened, path] {
                    leaveTransparentView();
                    reportHeading_ = QString::fromStdString(PathFileName(path));
                    const TCMPPal before = doc_->colourMap().BaseRGB(); // a script keeps the colour map
                    showTexture(std::move(t->array), t->format, t->report);
                    doc_->setOwnPalette(HasOwnColourMap(t->format) ||
                                        (IsIndexedFormat(t->format) && doc_->texture().GetCMP() != before));
                    // The last command's message is not this one's.
                    statusPanels_[1]->clear();
                    opened();
                };
            },
            [this, name, stepping](const QString&, const QString& message) {
                if (stepping)
                    showUnreadable(name, Named(name, message));
                else
                    dialogs_.message(q, Named(name, message));
            });
    } else {
        // Queued as well, so that the message comes in its turn among files
        // given together (the command line).
        loader_->queue(
            [path]() -> Apply {
                throw Exception(
                    "Cannot open file \"" + path +
                    "\". It is not a MAT texture (.mat), BMP or PNG picture (.bmp, .png) or texture script "
                    "(.veldos).");
            },
            plain);
    }
}

void MainWindowPrivate::chooseEightBitFormat() {
    if (dialogs_.runModal(formatChooser_) != QDialog::Accepted) return;
    const TBMPARRAY& shown = doc_->texture();
    if (!IsIndexedFormat(shown.Format()) || shown.GetCellCount() == 0 ||
        shown.CellImage(0).pixelFormat() != PixelFormat::pf8bit)
        return; // the choice waits for the next 8-bit picture
    TBMPARRAY texture;
    texture.Assign(shown);
    texture.SetFormat(formatChooser_->MatFormat);
    const QString name = doc_->fileName();
    const bool own = doc_->ownPalette(), unsaved = doc_->unsavedEdit();
    reportHeading_ = name;
    BMPArrayDisplay(std::move(texture), TMAT(formatChooser_->MatFormat));
    doc_->setOwnPalette(own || HasOwnColourMap(formatChooser_->MatFormat));
    doc_->setFileName(name, unsaved);
}

void MainWindowPrivate::showCaption(const QString& name, bool unsavedEdit) {
    if (!unsavedEdit)
        q->setWindowTitle("Veldo - " + name);
    else
        q->setWindowTitle("Veldo - " + (name.isEmpty() ? QString("new texture") : name + " (edited)") +
                          " - not saved");
}

void MainWindowPrivate::showUnreadable(const QString& name, const QString& why) {
    leaveTransparentView();
    reportHeading_.clear();
    doc_->setTexture(TBMPARRAY(), TFormat::BMP);
    doc_->setFileName(name + " (cannot be shown)", false);
    statusPanels_[1]->setText(why);
}

void MainWindowPrivate::showMat(const QString& filename, std::int64_t offset, const TCMPPal& palette,
                                const QString& shownName, const QString& missingMap, Failed failed) {
    loader_->queue(
        [this, path = filename.toStdString(), offset, palette, shownName, missingMap]() -> Apply {
            TMAT mat(TFormat::BMP);
            mat.SetCMP(palette);
            auto t = std::make_shared<Texture>();
            t->array = mat.LoadFromFile(path, offset);
            t->format = mat.matFormat;
            t->report = MessagesWindow::ReportText(mat.HeadersToJSON());
            return [this, t, shownName, missingMap] {
                reportHeading_ = shownName;
                showTexture(std::move(t->array), t->format, t->report);
                doc_->setFileName(shownName, false);
                // Only a texture that takes its colours from a colour map misses one.
                if (!missingMap.isEmpty() && UsesLevelColourMap(t->format))
                    statusPanels_[1]->setText(shownName +
                                              " is shown in the built-in colour map: " + missingMap);
                else
                    statusPanels_[1]->clear();
            };
        },
        std::move(failed));
}

void MainWindowPrivate::runEditor(TBMPARRAY start, bool fromShown) {
    // Pictures become a new 8-bit texture in the chosen colour map unless the
    // user picks another palette: the one shown (a picture's own), the
    // built-in one, or a CMP file.
    const auto named = [](const QString& name) {
        return name == "None" ? QString("the built-in colour map") : "the colour map " + name;
    };
    std::vector<EditMatForm::PaletteChoice> others;
    if (doc_->ownPalette())
        others.push_back({"the palette of " +
                              (doc_->fileName().isEmpty() ? QString("the texture shown") : doc_->fileName()),
                          doc_->colourMap().BaseRGB()});
    if (doc_->chosenColourMapName() != "None") others.push_back({named("None"), DefaultCMPPal()});
    editor_->start(std::move(start), doc_->chosenColourMap().BaseRGB(), named(doc_->chosenColourMapName()),
                   std::move(others));
    int result = 0;
    {
        // The editor is a command of its own while it is open: what its
        // buttons meet is shown at once, not when the editor closes.
        const NoticeCollector::Detached own(*notices_);
        result = dialogs_.runModal(editor_);
    }
    if (result != QDialog::Accepted) return;
    TMAT mat(TFormat::BMP);
    mat.matFormat = editor_->texture().format;
    // The editor maps pictures to the colour map it was given; its own
    // palette only comes from 8-bit pictures added as they are.
    const bool otherPalette = editor_->texture().GetCMP() != editor_->colourMap();
    const QString shownName = doc_->fileName();
    reportHeading_ = fromShown && !shownName.isEmpty() ? shownName + " (edited)" : "new texture (editor)";
    BMPArrayDisplay(editor_->takeTexture(), mat);
    doc_->setOwnPalette(otherPalette || HasOwnColourMap(mat.matFormat));
    doc_->setFileName(fromShown ? shownName : QString(), true);
}

void MainWindowPrivate::FileSaveAs() {
    if (doc_->texture().GetCellCount() == 0) {
        dialogs_.message(q, "There is no texture to save: open a file or make one with \"Create new mat from "
                            "bmp's\" first.");
        return;
    }
    BusyCursor busy;
    const QString types = QtFilter("Sith Engine Texture - MAT |*.mat|VELDO Script with Bitmaps|*.veldos|"
                                   "VELDO Script with PNGs|*.veldos|BMP picture|*.bmp|"
                                   "PNG picture|*.png");
    // The type chosen last (a MAT at first), and the name of the file shown,
    // in its folder, with that type's extension.
    QString type = lastSaveType_.isEmpty() ? types.section(";;", 0, 0) : lastSaveType_;
    QString proposed;
    if (!folderPosition_.isEmpty() && doc_->fileName() == QFileInfo(folderPosition_).fileName()) {
        const QFileInfo shown(folderPosition_);
        proposed = shown.absoluteDir().filePath(shown.completeBaseName() + FilterExtension(type));
    }
    QString name = dialogs_.saveFile(q, "Save Image As", types, &type, proposed);
    bool written = false;
    if (!name.isEmpty()) {
        // A name typed without extension gets that of the selected type; a
        // name with a known extension is saved as that kind whatever the type.
        if (QFileInfo(name).suffix().isEmpty())
            name += FilterExtension(type).isEmpty() ? ".mat" : FilterExtension(type);
        if (!type.isEmpty()) lastSaveType_ = type;
        const QString ext = "." + QFileInfo(name).suffix().toUpper();
        const TFormatInfo& format = FormatInfo(doc_->texture().Format());
        const bool indexedOnly = format.indexed() && !format.ownPalette();
        if (ext == ".MAT" && doc_->ownPalette() && indexedOnly &&
            !dialogs_.question(q,
                               "A MAT of the format \"" + QString::fromStdString(doc_->texture().fmt()) +
                                   "\" keeps no palette: the game shows it in its level's colour map, so the "
                                   "texture's own colours are lost. Save it without them?\n(An 8-bit format "
                                   "\"with internal CMP\" keeps them.)")) {
            statusPanels_[1]->clear();
            return;
        }
        if (ext == ".MAT") {
            TMAT::CreateFromBMPArray(doc_->texture()).SaveMat(name.toStdString());
            written = true;
        } else if (ext == ".BMP") {
            WriteBMP(image_->picture(), name.toStdString());
            written = true;
        } else if (ext == ".PNG") {
            // The cell or mip the sliders show, in its own pixels (not over
            // the checkerboard): an indexed PNG for 8-bit textures, with the
            // key index clear in transparent ones; alpha kept.
            const int cell = cellSlider_->value(), level = mipSlider_->value();
            if (cell >= doc_->texture().GetCellCount() || level > doc_->texture().CellMipCount(cell))
                throw Exception("There is no texture picture to save as a PNG");
            PngWriteOptions png;
            png.transparentKey = doc_->texture().isTransparent;
            png.keyIndex = doc_->texture().keyIndex;
            WritePNG(level == 0 ? doc_->texture().CellImage(cell) : doc_->texture().MipImage(cell, level - 1),
                     name.toStdString(), png);
            written = true;
        } else if (ext == ".VELDOS") {
            SaveMTS(doc_->texture(), PathChangeExt(name.toStdString(), ".mat"),
                    type.startsWith("VELDO Script with PNGs") ? ImageFileKind::Png : ImageFileKind::Bmp);
            written = true;
        }
    }
    statusPanels_[1]->clear();
    if (written) statusPanels_[1]->setText("Saved " + QFileInfo(name).fileName());
    // The texture is in a file now (a picture is not the texture).
    if (written &&
        (name.endsWith(".mat", Qt::CaseInsensitive) || name.endsWith(".veldos", Qt::CaseInsensitive)))
        doc_->setFileName(QFileInfo(name).fileName(), false);
}

void MainWindowPrivate::Createnewmatfrombmps1Click() {
    runEditor(TBMPARRAY(), false);
}

void MainWindowPrivate::AddCellClick() {
    TBMPARRAY copy;
    copy.Assign(doc_->texture());
    runEditor(std::move(copy), true);
}

} // namespace veldo::app
