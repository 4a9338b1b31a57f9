// The main window: construction, menus, notices and the display of a texture.
// The open and save commands are in MainWindow_Open.cpp, the view tools and
// drawing in MainWindow_View.cpp.
#include "app/MainWindow.h"

#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/LightLevels.h"
#include "app/Notices.h"
#include "app/PaletteGrid.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Set8bitFormat.h"
#include "app/Settings.h"
#include "app/TextureEditor.h"
#include "formats/Bmp.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace veldo::app {

MainWindow::MainWindow(Settings& settings, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs) {
    setObjectName("MainForm");
    doc_ = new TextureDocument(this);
    setWindowTitle(QString("Veldo Ver. ") + kVersion);
    createLayout();
    createActions();
    setAcceptDrops(true);
    // Where and how large the window was when it was last closed.
    const QByteArray geometry = settings_.windowGeometry();
    if (!geometry.isEmpty()) restoreGeometry(geometry);

    // FormCreate: the recent-files list, the container path, the picture.
    MRU = new TadpMRU(this);
    MRU->setParentMenuItem(ReopenMenu);
    MRU->OnClick = [this](const QString& name) { OpenImage(name); };
    MRU->setMaxItems(10);
    MRU->setSettings(&settings_);
    observeDocument();
    doc_->setContainerPath(settings_.containerPath());
    AddCellPopup->setEnabled(false);
    // No container configured: nothing to say. A configured one that is gone
    // is named once in the status bar, without stopping the start.
    const QString container = doc_->containerPath();
    if (!container.isEmpty()) {
        if (QFileInfo(container).isFile())
            guarded([this, container] { updateCMPcomboBox(container); });
        else
            StatusPanel[1]->setText("Container not found: " + container + " (set it in Options)");
    }
    Raster checker;
    FillCheckerboard(checker, 256, 256, 4, 0x808080, 0xC0C0C0);
    Image1->setPicture(checker, checker.pixelFormat());

    // The secondary windows, created hidden and kept for the run.
    ViewTiled = new TiledView(this, [this] { return Image1->drawnImage(); });
    // The tiled view shows the picture the main window shows now.
    connect(Image1, &ImageArea::pictureChanged, ViewTiled, qOverload<>(&QWidget::update));
    mess = new MessagesWindow(this);
    OptionsForm = new OptionsWindow(this, settings_, dialogs_);
    AboutBox_ = new AboutBox(this);
    Set8bitFormatForm_ = new Set8bitFormatForm(this);
    EditMatForm_ = new EditMatForm(this, dialogs_);
    EditMatForm_->notify = notifier();

    BatchForm_ = new BatchForm(this);
    connect(BatchForm_, &BatchForm::noticesRaised, this, [this](const QStringList& lines) {
        NoticeScope scope(*this);
        for (const QString& line : lines)
            notices_.Add(line.toStdString());
    });
    gobview = new Tgobview(this, *doc_, browserHost(), dialogs_, *BatchForm_);

    LightLevels = new LightLevelsWindow(this);
    // The strip shows what the main window shows, in the colour map it is shown in.
    // The picture changes before the shown bitmap does: the strip is made after.
    connect(
        Image1, &ImageArea::pictureChanged, this, [this] { updateLightLevels(); }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    // Child widgets lose focus while the window is torn down: the light-level
    // field must not call back into a window that is no longer whole.
    if (Edit_LightLevel) Edit_LightLevel->disconnect(this);
    // No worker may reach this window once it goes.
    BatchForm_->stop();
    if (loader_) {
        loader_->wait();
        delete loader_;
    }
    if (loaderBusy_) QApplication::restoreOverrideCursor();
}

void MainWindow::addNotice(const std::string& text) {
    notices_.Add(text);
    if (noticeDepth_ > 0 || noticeFlushQueued_) return;
    noticeFlushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        noticeFlushQueued_ = false;
        flushNotices();
    });
}

void MainWindow::flushNotices() {
    // A command in hand shows them when it ends; a box in view, when it closes.
    if (noticeDepth_ > 0 || showingNotices_) return;
    showingNotices_ = true;
    while (!notices_.Empty()) {
        const QStringList lines = NoticeLines(notices_);
        notices_.Clear();
        dialogs_.message(this, lines.join('\n'));
    }
    showingNotices_ = false;
}

void MainWindow::createLayout() {
    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);

    // The picture area on the left takes the room the window has; the
    // controls keep their order in a column on the right.
    Panel1 = new QFrame(central);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumSize(512, 512);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette gray = Panel1->palette();
    gray.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    Panel1->setPalette(gray);
    ScrollBox1 = new QScrollArea(Panel1);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    // A picture smaller than the view sits in its middle.
    ScrollBox1->setAlignment(Qt::AlignCenter);
    ScrollBox1->viewport()->installEventFilter(this); // fit to window, Ctrl+wheel
    ScrollBox1->viewport()->setAutoFillBackground(true);
    ScrollBox1->viewport()->setPalette(gray);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(ScrollBox1);
    Panel2 = new QWidget;
    Panel2->setObjectName("Panel2");
    Panel2->setAutoFillBackground(true);
    QPalette scroll = Panel2->palette();
    scroll.setColor(QPalette::Window, palette().color(QPalette::Button));
    Panel2->setPalette(scroll);
    Image1 = new ImageArea(Panel2);
    ScrollBox1->setWidget(Panel2);
    resizePanel2(256, 256);
    connect(Image1, &ImageArea::mouseMoved, this, [this](int x, int y) { Image1MouseMove(x, y); });

    auto* column = new QVBoxLayout;
    column->setSpacing(6);

    // Image Info.
    auto* info = new QGroupBox("Image Info", central);
    info->setObjectName("GroupBoxInfo");
    auto* infoGrid = new QGridLayout(info);
    infoGrid->setVerticalSpacing(2);
    const char* captions[] = {"Width:", "Height:", "Bits/Pixel:", "Num of Textures:", "Num of Mip Maps:"};
    const char* names[] = {"LabelWidth", "LabelHeight", "LabelFormat", "Label3", "Label17"};
    const char* texts[] = {"n/a", "n/a", "n/a", "0", "0"};
    QLabel** labels[] = {&LabelWidth, &LabelHeight, &LabelFormat, &Label3, &Label17};
    for (int i = 0; i < 5; ++i) {
        infoGrid->addWidget(new QLabel(captions[i], info), i, 0);
        *labels[i] = new QLabel(texts[i], info);
        (*labels[i])->setObjectName(names[i]);
        infoGrid->addWidget(*labels[i], i, 1);
    }
    infoGrid->setColumnStretch(1, 1);
    // The longest format name shows whole.
    LabelFormat->setMinimumWidth(LabelFormat->fontMetrics().horizontalAdvance("8-bit INDEXED trans int CMP") +
                                 4);
    column->addWidget(info);

    auto* sliders = new QGridLayout;
    Cell_TrackBar = new QSlider(Qt::Horizontal, central);
    Cell_TrackBar->setObjectName("Cell_TrackBar");
    Mip_TrackBar = new QSlider(Qt::Horizontal, central);
    Mip_TrackBar->setObjectName("Mip_TrackBar");
    sliders->addWidget(new QLabel("Cell:", central), 0, 0);
    sliders->addWidget(Cell_TrackBar, 0, 1);
    sliders->addWidget(new QLabel("Mip:", central), 1, 0);
    sliders->addWidget(Mip_TrackBar, 1, 1);
    // Playing the cells as the engine animates them, at a chosen rate.
    auto* play = new QToolButton(central);
    play->setObjectName("PlayCellsButton");
    play->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CellRate = new QSpinBox(central);
    CellRate->setObjectName("CellRate");
    CellRate->setRange(1, 60);
    CellRate->setValue(8);
    CellRate->setSuffix(" fps");
    CellRate->setToolTip("Frames per second of the cell animation");
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(play);
    playRow->addWidget(CellRate);
    playRow->addStretch(1);
    sliders->addLayout(playRow, 2, 1);
    cellTimer_ = new QTimer(this);
    connect(cellTimer_, &QTimer::timeout, this, [this] { nextAnimationCell(); });
    connect(CellRate, &QSpinBox::valueChanged, this, [this](int fps) {
        if (cellTimer_->isActive()) cellTimer_->start(1000 / fps);
    });
    column->addLayout(sliders);
    for (QSlider* s : {Cell_TrackBar, Mip_TrackBar}) {
        s->setRange(0, 0);
        s->setTickPosition(QSlider::TicksBelow);
        s->setPageStep(1);
    }
    connect(Cell_TrackBar, &QSlider::valueChanged, this,
            [this] { guarded([this] { Cell_TrackBarChange(); }); });
    connect(Mip_TrackBar, &QSlider::valueChanged, this,
            [this] { guarded([this] { Mip_TrackBarChange(); }); });

    // Pixel readout: the channels on one line, the swatch and index below.
    auto* readout = new QGridLayout;
    readout->addWidget(new QLabel("RGBA:", central), 0, 0);
    LabelRGB = new QLabel("-1,-1,-1,-1", central);
    LabelRGB->setObjectName("LabelRGB");
    LabelRGB->setMinimumWidth(LabelRGB->fontMetrics().horizontalAdvance("255, 255, 255, 255 (0xFFFF)") + 4);
    readout->addWidget(LabelRGB, 0, 1, 1, 3);
    Shape1 = new QFrame(central);
    Shape1->setObjectName("Shape1");
    Shape1->setFixedSize(17, 17);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAutoFillBackground(true);
    readout->addWidget(Shape1, 1, 0);
    readout->addWidget(new QLabel("Index:", central), 1, 1);
    LabelIndex = new QLabel("", central);
    LabelIndex->setObjectName("LabelIndex");
    LabelIndex->setMinimumWidth(LabelIndex->fontMetrics().horizontalAdvance("Cell 255") + 4);
    readout->addWidget(LabelIndex, 1, 2);
    readout->setColumnStretch(3, 1);
    column->addLayout(readout);

    // The colour-map panel.
    auto* cmpBox = new QGroupBox("8-bit MAT CMP Viewer", central);
    cmpBox->setObjectName("GroupBoxCMP");
    createColorMapPanel(cmpBox);
    column->addWidget(cmpBox);
    column->addStretch(1);

    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 4, 2);
    layout->addWidget(Panel1, 1);
    layout->addLayout(column, 0);

    // Status bar, each panel wide enough for what it shows in the font in use:
    statusBar()->setSizeGripEnabled(true);
    // pixel position, the message of the last command, and the zoom.
    const int widths[] = {fontMetrics().horizontalAdvance("(00000, 00000)") + 12, 280,
                          fontMetrics().horizontalAdvance("00000%") + 12};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(statusBar());
        StatusPanel[i]->setObjectName("StatusPanel" + QString::number(i));
        // The message panel takes the room that is left, so a long path shows whole.
        if (i == 1)
            StatusPanel[i]->setMinimumWidth(widths[i]);
        else
            StatusPanel[i]->setFixedWidth(widths[i]);
        StatusPanel[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(StatusPanel[i], i == 1 ? 1 : 0);
    }
}

void MainWindow::createActions() {
    auto action = [this](const char* name, const QString& text, auto slot, const QString& hint = QString()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!hint.isEmpty()) a->setStatusTip(hint), a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { guarded([slot] { slot(); }); });
        return a;
    };

    QAction* fileOpen = action(
        "FileOpen", "&Open mat or veldos",
        [this] {
            const QString f =
                dialogs_.openFile(this, "Open",
                                  QtFilter("mat files |*.MAT;*.VELDOS;*.BMP;*.PNG;|mat texture (*.mat)|*.MAT|"
                                           "veldo script with bitmaps|*veldos|"
                                           "BMP or PNG picture|*.BMP;*.PNG"));
            if (f.isEmpty()) return;
            lastOpenName_ = f;
            OpenImage(f);
        },
        "Open an existing file");
    fileOpen->setShortcut(QKeySequence::Open);
    QAction* saveAs = action("FileSaveAs", "&Save Image As", [this] { FileSaveAs(); });
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAs->setStatusTip("Save current file");
    saveAs->setToolTip("Save current file");
    QAction* batchToMat =
        action("BatchConvertBMPs1", "Batch Convert (veldos to mat)", [this] { BatchConvertBMPs1Click(); });

    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    file->addAction(fileOpen);
    ReopenMenu = file->addMenu("Reopen mat or veldos");
    ReopenMenu->setObjectName("Reopen1");
    file->addSeparator();
    QAction* next = action("NextInFolder1", "Next File in Folder", [this] { OpenNeighbour(1); });
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    QAction* previous = action("PreviousInFolder1", "Previous File in Folder", [this] { OpenNeighbour(-1); });
    previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    file->addActions({next, previous});
    file->addSeparator();
    file->addAction(action("Createnewmatfrombmps1", "Create new mat from bmp's",
                           [this] { Createnewmatfrombmps1Click(); }));
    file->addSeparator();
    file->addAction(saveAs);
    file->addSeparator();
    file->addAction(
        action("Browsematsinfolder1", "Browse mat's in folder", [this] { Browsematsinfolder1Click(); }));
    file->addAction(action("OpenGOBGOO1", "Open mat from container", [this] { OpenGOBGOO1Click(); }));
    file->addSeparator();
    file->addAction(action("LoadColorMapCMP1", "Open Color Map (CMP)", [this] { LoadCMP1Click(); }));
    file->addAction(action("SaveCMPas1", "Save CMP As", [this] { SaveCMPas1Click(); }));
    file->addSeparator();
    file->addAction(action("BatchConvertMATBMP1", "Batch Convert (mat to veldos w/bmp's)",
                           [this] { BatchConvertMATBMP1Click(); }));
    file->addAction(action("BatchConvertMATPNG1", "Batch Convert (mat to veldos w/png's)",
                           [this] { BatchConvertMATPNG1Click(); }));
    file->addAction(batchToMat);
    file->addSeparator();
    QAction* exit = action(
        "FileExit", "E&xit", [this] { close(); }, "Exit this application");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    file->addAction(exit);

    menuBar()->addAction(action("Options1", "Options", [this] {
        if (!OptionsForm->isVisible()) centreOver(OptionsForm);
        OptionsForm->show();
        OptionsForm->raise();
    }));

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    QMenu* zoom = tools->addMenu("Zoom");
    zoom->setObjectName("Zoom1");
    QAction* in = action("In1", "In", [this] { In1Click(); });
    in->setShortcut(QKeySequence(Qt::Key_Equal));
    QAction* out = action("Out1", "Out", [this] { Out1Click(); });
    out->setShortcut(QKeySequence(Qt::Key_Minus));
    QAction* home = action("Home1", "Home", [this] { Home1Click(); });
    home->setShortcut(QKeySequence(Qt::Key_0));
    zoom->addActions({in, out, home});
    // Stepping through the zoom factors, below 1:1 too; "-" itself keeps Out.
    zoom->addSeparator();
    QAction* stepIn = action("ZoomStepIn1", "Step In", [this] { ZoomStep(1); });
    stepIn->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                          QKeySequence(QKeySequence::ZoomIn)});
    QAction* stepOut = action("ZoomStepOut1", "Step Out", [this] { ZoomStep(-1); });
    stepOut->setShortcuts(
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)});
    QAction* fit = action("FitToWindow1", "Fit to Window", [this] { FitToWindow1Click(); });
    fit->setShortcut(QKeySequence(Qt::Key_F));
    zoom->addActions({stepIn, stepOut, fit});
    EditMatAction = action("AddCell", "Edit Mat", [this] { AddCellClick(); });
    EditMatAction->setEnabled(false);
    tools->addAction(EditMatAction);
    QAction* tiled = action("ViewTiled1", "View Tiled", [this] { ViewTiled1Click(); });
    tiled->setShortcut(QKeySequence(Qt::Key_I));
    tools->addAction(tiled);
    ViewasTransparent1 =
        action("ViewasTransparent1", "View as Transparent", [this] { ViewasTransparent1Click(); });
    ViewasTransparent1->setCheckable(true);
    tools->addAction(ViewasTransparent1);
    tools->addAction(action("ViewMessages1", "View Messages", [this] {
        mess->show();
        mess->raise();
    }));
    tools->addSeparator();
    PlayCells1 = new QAction("Play Cells", this);
    PlayCells1->setObjectName("PlayCells1");
    PlayCells1->setCheckable(true);
    PlayCells1->setEnabled(false);
    PlayCells1->setShortcut(QKeySequence(Qt::Key_P));
    PlayCells1->setToolTip("Play the cells as the game animates them");
    connect(PlayCells1, &QAction::toggled, this, [this](bool on) { PlayCells1Click(on); });
    tools->addAction(PlayCells1);
    findChild<QToolButton*>("PlayCellsButton")->setDefaultAction(PlayCells1);
    QAction* lightLevels =
        action("ViewLightLevels1", "View Light Levels", [this] { ViewLightLevels1Click(); });
    lightLevels->setShortcut(QKeySequence(Qt::Key_L));
    tools->addAction(lightLevels);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    help->addAction(action(
        "HelpAbout", "&About...", [this] { AboutBox_->exec(); }, "Show program information"));

    // Tool bar.
    QToolBar* bar = addToolBar("Tools");
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(24);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    QAction* openButton = action(
        "ToolOpen", "Open", [fileOpen] { fileOpen->trigger(); }, "Open a mat or veldos /w bmp's");
    openButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    QAction* saveButton = action(
        "ToolSave", "Save", [this] { FileSaveAs(); }, "Save Image As");
    saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    QAction* batchButton = action(
        "ToolBatch", "Batch", [this] { BatchConvertBMPs1Click(); }, "Batch Convert veldos /bmp's to mat");
    batchButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    bar->addActions({openButton, saveButton, batchButton});

    // The image's pop-up menu.
    Image1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Image1->addAction(action("BackGroundColor1", "BackGround Color", [this] { BackGroundColor1Click(); }));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    Image1->addAction(separator);
    AddCellPopup = action("AddCellPopup", "Add Cell", [this] { AddCellClick(); });
    AddCellPopup->setEnabled(false);
    Image1->addAction(AddCellPopup);
    Image1->addAction(action("ViewTiledPopup", "View Tiled", [this] { ViewTiled1Click(); }));
}

void MainWindow::guarded(const std::function<void()>& command) {
    NoticeScope scope(*this);
    try {
        command();
    } catch (const std::exception& e) {
        // The command's busy cursor went with its stack.
        dialogs_.message(this, QString::fromStdString(e.what()));
    }
}

void MainWindow::centreOver(QWidget* window) const {
    window->adjustSize();
    QRect r(QPoint(), window->size());
    r.moveCenter(frameGeometry().center());
    window->move(r.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (doc_->unsavedEdit() &&
        !dialogs_.question(this, "The texture made in the editor is not saved. Leave without saving it?")) {
        event->ignore();
        return;
    }
    MRU->SaveToRegistry();
    settings_.setWindowGeometry(saveGeometry());
    QApplication::closeAllWindows();
    QMainWindow::closeEvent(event);
}

void MainWindow::leaveTransparentView() {
    Image1->setTransparentView(false);
    ViewasTransparent1->setChecked(false);
}

bool MainWindow::unsavedEdit() const {
    return doc_->unsavedEdit();
}

void MainWindow::observeDocument() {
    connect(doc_, &TextureDocument::textureChanged, this, [this] { textureChanged(); });
    connect(doc_, &TextureDocument::textureRecoloured, this, [this] { TrackBarChange(); });
    connect(doc_, &TextureDocument::colourMapChanged, gridPalette, qOverload<>(&QWidget::update));
    connect(doc_, &TextureDocument::lightLevelChanged, this, [this](int level) { lightLevelChanged(level); });
    connect(doc_, &TextureDocument::fileNameChanged, this,
            [this](const QString& name, bool unsaved) { showCaption(name, unsaved); });
}

BrowserHost MainWindow::browserHost() {
    BrowserHost host;
    host.showMat = [this](const QString& file, std::int64_t offset, const TCMPPal& palette,
                          const QString& shownName, BrowserHost::Failed failed) {
        ShowMat(file, offset, palette, shownName, std::move(failed));
    };
    host.notify = notifier();
    return host;
}

void MainWindow::formresetinfo() {
    TCMP fresh;
    fresh.SetDefault();
    doc_->setColourMap(fresh);
    SetLightLevel(63);
    shownMips_ = 0;
    Label17->setText("0");
}

void MainWindow::BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat) {
    showTexture(std::move(bmpa), mat.matFormat, MessagesWindow::ReportText(mat.HeadersToJSON()));
}

void MainWindow::showTexture(TBMPARRAY bmpa, TFormat format, const QString& report) {
    Cell_TrackBar->setValue(0);
    Mip_TrackBar->setValue(0);
    clearPicture();
    doc_->setTexture(bmpa, format);
    // Each report is headed by the name of what it describes.
    mess->appendReport(reportHeading_.isEmpty() ? report : "=== " + reportHeading_ + " ===\n" + report);
    reportHeading_.clear();
}

void MainWindow::textureChanged() {
    const TBMPARRAY& texture = doc_->texture();
    const TFormat format = doc_->format();
    {
        // A texture set on the document directly starts at cell 0, mip 0 too.
        const QSignalBlocker cellBlocker(Cell_TrackBar), mipBlocker(Mip_TrackBar);
        Cell_TrackBar->setValue(0);
        Mip_TrackBar->setValue(0);
    }
    Raster bmp = texture.GetCell(0);

    switch (format) {
    case TFormat::INDEX:
    case TFormat::INDEXT:
    case TFormat::INDEXCMP:
    case TFormat::INDEXTCMP: {
        // The document took the texture's palette as the colour map.
        if (format == TFormat::INDEX || format == TFormat::INDEXCMP)
            setPicture(bmp);
        else
            Draw8bitImageOnGrid(bmp);
        break;
    }
    case TFormat::COLOR8:
        setPicture(bmp);
        break;
    case TFormat::RGB565:
    case TFormat::RGB888:
        if (bmp.pixelFormat() == PixelFormat::pf8bit)
            clearPicture();
        else
            setPicture(bmp);
        break;
    case TFormat::ARGB1555:
        Draw16bitImageOnGrid(bmp);
        if (bmp.pixelFormat() == PixelFormat::pf8bit) clearPicture();
        break;
    case TFormat::RGBA5551:
    case TFormat::RGBA4444:
    case TFormat::RGBA8888:
        PremultiplyAlpha(bmp);
        Draw32bitImageOnGrid(bmp);
        break;
    case TFormat::BMP:
        break;
    }

    shown_ = bmp;
    // 1:1, or the whole picture when it is larger than the view.
    const QSize view = viewSize();
    fitToWindow_ = Image1->picture().Width() > view.width() || Image1->picture().Height() > view.height();
    if (fitToWindow_)
        fitPicture();
    else
        resizePanel2(Image1->picture().Width(), Image1->picture().Height());
    shownMips_ = texture.GetMipCount();
    Label3->setText(QString::number(texture.GetCellCount()));
    Label17->setText(QString::number(shownMips_));
    if (texture.GetCellCount() - 1 >= 0) Cell_TrackBar->setMaximum(texture.GetCellCount() - 1);
    Mip_TrackBar->setMaximum(texture.GetMipCount());
    LabelHeight->setText(QString::number(texture.GetY()));
    LabelWidth->setText(QString::number(texture.GetX()));
    LabelFormat->setText(QString::fromStdString(texture.fmt()));
    // The editor works on whatever texture is shown.
    const bool shown = texture.GetCellCount() > 0;
    EditMatAction->setEnabled(shown);
    AddCellPopup->setEnabled(shown);
    PlayCells1->setEnabled(texture.GetCellCount() > 1);
    if (texture.GetCellCount() < 2) PlayCells1->setChecked(false);
}

} // namespace veldo::app
