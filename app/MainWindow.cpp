// The main window: construction, the menu bar, tool bar and pop-up menu, what
// is enabled, and the display of a texture. The open and save commands and
// the File menu are in MainWindow_Open.cpp, the view tools, drawing and the
// Tools menu in MainWindow_View.cpp, the zoom in MainWindow_View_Zoom.cpp.
#include "app/MainWindow.h"

#include "app/Batch.h"
#include "app/ContainerBrowser.h"
#include "app/Dialogs.h"
#include "app/ImageArea.h"
#include "app/LightLevels.h"
#include "app/NoticeCollector.h"
#include "app/PaletteGrid.h"
#include "app/RecentFiles.h"
#include "app/SecondaryWindows.h"
#include "app/Set8bitFormat.h"
#include "app/Settings.h"
#include "app/TextureEditor.h"
#include "app/TextureLoader.h"
#include "formats/Bmp.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace veldo::app {

MainWindow::MainWindow(Settings& settings, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs) {
    setObjectName("MainForm");
    doc_ = new TextureDocument(this);
    notices_ = new NoticeCollector([this](const QString& text) { dialogs_.message(this, text); }, this);
    // A file's notices come in one box after it is shown.
    loader_ = new TextureLoader(
        [this](const QStringList& notices, const std::function<void()>& step) {
            NoticeCollector::Scope scope(*notices_);
            notices_->add(notices);
            guarded(step);
        },
        this);
    connect(loader_, &TextureLoader::allLoaded, this, &MainWindow::allLoaded);
    setWindowTitle(QString("Veldo Ver. ") + kVersion);
    createLayout();
    createActions();
    setAcceptDrops(true);
    // Where and how large the window was when it was last closed.
    const QByteArray geometry = settings_.windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    else if (const QScreen* shown = screen())
        // A first start: room for a texture, within the screen.
        resize(QSize(1100, 760).boundedTo(shown->availableGeometry().size() * 9 / 10));

    // FormCreate: the recent-files list, the container path, the picture.
    mru_ = new TadpMRU(this);
    mru_->setParentMenuItem(reopenMenu_);
    mru_->OnClick = [this](const QString& name) { OpenImage(name); };
    mru_->setMaxItems(10);
    mru_->setSettings(&settings_);
    observeDocument();
    doc_->setContainerPath(settings_.containerPath());
    updateActions();
    // No container configured: nothing to say. A configured one that is gone
    // is named once in the status bar, without stopping the start.
    const QString container = doc_->containerPath();
    if (!container.isEmpty()) {
        if (QFileInfo(container).isFile())
            guarded([this, container] { updateCMPcomboBox(container); });
        else
            statusPanels_[1]->setText("Container not found: " + container + " (set it in Options)");
    }
    Raster checker;
    FillCheckerboard(checker, 256, 256, 4, 0x808080, 0xC0C0C0);
    image_->setPicture(checker, checker.pixelFormat());

    // The secondary windows, created hidden and kept for the run.
    tiledView_ = new TiledView(this, [this] { return image_->drawnImage(); });
    // The tiled view shows the picture the main window shows now.
    connect(image_, &ImageArea::pictureChanged, tiledView_, qOverload<>(&QWidget::update));
    messagesWindow_ = new MessagesWindow(this);
    optionsWindow_ = new OptionsWindow(this, settings_, dialogs_);
    // A container confirmed in Options is used from then on.
    connect(optionsWindow_, &OptionsWindow::containerChosen, this,
            [this](const QString& path) { guarded([this, path] { useContainer(path); }); });
    aboutBox_ = new AboutBox(this);
    formatChooser_ = new Set8bitFormatForm(this);
    editor_ = new EditMatForm(this, dialogs_, notifier());

    batchWindow_ = new BatchForm(this);
    connect(batchWindow_, &BatchForm::noticesRaised, notices_,
            [this](const QStringList& lines) { notices_->add(lines); });
    browser_ = new Tgobview(this, *doc_, browserHost(), dialogs_);
    connect(batchWindow_, &BatchForm::runFinished, browser_, &Tgobview::batchFinished);

    lightLevelsWindow_ = new LightLevelsWindow(this);
    connect(lightLevelsWindow_, &LightLevelsWindow::levelClicked, this,
            [this](int level) { guarded([this, level] { UpDown_LightLevelClick(level); }); });
    // The strip shows what the main window shows, in the colour map it is shown in.
    // The picture changes before the shown bitmap does: the strip is made after.
    connect(
        image_, &ImageArea::pictureChanged, this, [this] { updateLightLevels(); }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    // Child widgets lose focus while the window is torn down: the light-level
    // field must not call back into a window that is no longer whole.
    if (lightLevelEdit_) lightLevelEdit_->disconnect(this);
    // No worker may reach this window once it goes.
    batchWindow_->stop();
    delete loader_;
    loader_ = nullptr;
}

Notifier MainWindow::notifier() const {
    return notices_->notifier();
}

void MainWindow::createLayout() {
    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);

    // The picture area on the left takes the room the window has; the
    // controls keep their order in a column on the right.
    viewFrame_ = new QFrame(central);
    viewFrame_->setObjectName("Panel1");
    // Small enough for the window to fit a 960 x 540 screen; a texture opens
    // in whatever room the window gives it.
    viewFrame_->setMinimumSize(kMinimumView, kMinimumView);
    viewFrame_->setFrameShape(QFrame::Panel);
    viewFrame_->setFrameShadow(QFrame::Sunken);
    viewFrame_->setAutoFillBackground(true);
    QPalette gray = viewFrame_->palette();
    gray.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewFrame_->setPalette(gray);
    scrollArea_ = new QScrollArea(viewFrame_);
    scrollArea_->setObjectName("ScrollBox1");
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(false);
    // A picture smaller than the view sits in its middle.
    scrollArea_->setAlignment(Qt::AlignCenter);
    // The picture area has the focus at first: the file and zoom keys work at once.
    scrollArea_->setFocusPolicy(Qt::StrongFocus);
    scrollArea_->viewport()->installEventFilter(this); // fit to window, Ctrl+wheel, panning
    scrollArea_->viewport()->setAutoFillBackground(true);
    scrollArea_->viewport()->setPalette(gray);
    auto* panelLayout = new QVBoxLayout(viewFrame_);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(scrollArea_);
    picturePanel_ = new QWidget;
    picturePanel_->setObjectName("Panel2");
    picturePanel_->setAutoFillBackground(true);
    QPalette scroll = picturePanel_->palette();
    scroll.setColor(QPalette::Window, palette().color(QPalette::Button));
    picturePanel_->setPalette(scroll);
    image_ = new ImageArea(picturePanel_);
    image_->installEventFilter(this); // panning, double-click
    scrollArea_->setWidget(picturePanel_);
    picturePanel_->resize(256, 256);
    image_->setGeometry(0, 0, 256, 256);
    connect(image_, &ImageArea::mouseMoved, this, [this](int x, int y) { Image1MouseMove(x, y); });

    // The controls scroll when the window is too low to show them all.
    auto* sideScroll = new QScrollArea(central);
    sideScroll->setObjectName("SidePanel");
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidgetResizable(true);
    auto* side = new QWidget;
    side->setObjectName("SideColumn");
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Image Info.
    auto* info = new QGroupBox("Image Info", central);
    info->setObjectName("GroupBoxInfo");
    auto* infoGrid = new QGridLayout(info);
    infoGrid->setVerticalSpacing(2);
    const char* captions[] = {"Width:", "Height:", "Bits/Pixel:", "Num of Textures:", "Num of Mip Maps:"};
    const char* names[] = {"LabelWidth", "LabelHeight", "LabelFormat", "Label3", "Label17"};
    const char* texts[] = {"n/a", "n/a", "n/a", "0", "0"};
    QLabel** labels[] = {&widthLabel_, &heightLabel_, &formatLabel_, &cellCountLabel_, &mipCountLabel_};
    for (int i = 0; i < 5; ++i) {
        infoGrid->addWidget(new QLabel(captions[i], info), i, 0);
        *labels[i] = new QLabel(texts[i], info);
        (*labels[i])->setObjectName(names[i]);
        infoGrid->addWidget(*labels[i], i, 1);
    }
    infoGrid->setColumnStretch(1, 1);
    // The longest format name shows whole.
    formatLabel_->setMinimumWidth(
        formatLabel_->fontMetrics().horizontalAdvance("8-bit INDEXED trans int CMP") + 4);
    column->addWidget(info);

    auto* sliders = new QGridLayout;
    cellSlider_ = new QSlider(Qt::Horizontal, central);
    cellSlider_->setObjectName("Cell_TrackBar");
    mipSlider_ = new QSlider(Qt::Horizontal, central);
    mipSlider_->setObjectName("Mip_TrackBar");
    sliders->addWidget(new QLabel("Cell:", central), 0, 0);
    sliders->addWidget(cellSlider_, 0, 1);
    sliders->addWidget(new QLabel("Mip:", central), 1, 0);
    sliders->addWidget(mipSlider_, 1, 1);
    // Playing the cells as the engine animates them, at a chosen rate.
    auto* play = new QToolButton(central);
    play->setObjectName("PlayCellsButton");
    play->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cellRate_ = new QSpinBox(central);
    cellRate_->setObjectName("CellRate");
    cellRate_->setRange(1, 60);
    cellRate_->setValue(8);
    cellRate_->setSuffix(" fps");
    cellRate_->setToolTip("Frames per second of the cell animation");
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(play);
    playRow->addWidget(cellRate_);
    playRow->addStretch(1);
    sliders->addLayout(playRow, 2, 1);
    cellTimer_ = new QTimer(this);
    connect(cellTimer_, &QTimer::timeout, this, [this] { nextAnimationCell(); });
    connect(cellRate_, &QSpinBox::valueChanged, this, [this](int fps) {
        if (cellTimer_->isActive()) cellTimer_->start(1000 / fps);
    });
    column->addLayout(sliders);
    for (QSlider* s : {cellSlider_, mipSlider_}) {
        s->setRange(0, 0);
        s->setTickPosition(QSlider::TicksBelow);
        s->setPageStep(1);
    }
    connect(cellSlider_, &QSlider::valueChanged, this,
            [this] { guarded([this] { Cell_TrackBarChange(); }); });
    connect(mipSlider_, &QSlider::valueChanged, this, [this] { guarded([this] { Mip_TrackBarChange(); }); });

    // Pixel readout: the channels on one line, the swatch and index below.
    auto* readout = new QGridLayout;
    readout->addWidget(new QLabel("RGBA:", central), 0, 0);
    pixelLabel_ = new QLabel("-1,-1,-1,-1", central);
    pixelLabel_->setObjectName("LabelRGB");
    pixelLabel_->setMinimumWidth(pixelLabel_->fontMetrics().horizontalAdvance("255, 255, 255, 255 (0xFFFF)") +
                                 4);
    readout->addWidget(pixelLabel_, 0, 1, 1, 3);
    swatch_ = new QFrame(central);
    swatch_->setObjectName("Shape1");
    swatch_->setFixedSize(17, 17);
    swatch_->setFrameShape(QFrame::Box);
    swatch_->setAutoFillBackground(true);
    readout->addWidget(swatch_, 1, 0);
    readout->addWidget(new QLabel("Index:", central), 1, 1);
    indexLabel_ = new QLabel("", central);
    indexLabel_->setObjectName("LabelIndex");
    indexLabel_->setMinimumWidth(indexLabel_->fontMetrics().horizontalAdvance("Cell 255") + 4);
    readout->addWidget(indexLabel_, 1, 2);
    readout->setColumnStretch(3, 1);
    column->addLayout(readout);

    // The colour-map panel.
    auto* cmpBox = new QGroupBox("8-bit MAT CMP Viewer", central);
    cmpBox->setObjectName("GroupBoxCMP");
    createColorMapPanel(cmpBox);
    column->addWidget(cmpBox);
    column->addStretch(1);

    sideScroll->setWidget(side);
    // As wide as the controls (and a scroll bar), as low as the window goes.
    sideScroll->setMinimumWidth(side->sizeHint().width() +
                                sideScroll->verticalScrollBar()->sizeHint().width());
    for (QWidget* control : {static_cast<QWidget*>(cellSlider_), static_cast<QWidget*>(mipSlider_),
                             static_cast<QWidget*>(cellRate_), static_cast<QWidget*>(paletteGrid_)})
        control->installEventFilter(this); // their own keys stay theirs
    scrollArea_->setFocus();
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 4, 2);
    layout->addWidget(viewFrame_, 1);
    layout->addWidget(sideScroll, 0);

    // Status bar, each panel wide enough for what it shows in the font in use:
    statusBar()->setSizeGripEnabled(true);
    // pixel position, the message of the last command, and the zoom.
    const int widths[] = {fontMetrics().horizontalAdvance("(00000, 00000)") + 12, 280,
                          fontMetrics().horizontalAdvance("00000%") + 12};
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(statusBar());
        statusPanels_[i]->setObjectName("StatusPanel" + QString::number(i));
        // The message panel takes the room that is left, so a long path shows whole.
        if (i == 1)
            statusPanels_[i]->setMinimumWidth(widths[i]);
        else
            statusPanels_[i]->setFixedWidth(widths[i]);
        statusPanels_[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(statusPanels_[i], i == 1 ? 1 : 0);
    }
}

QAction* MainWindow::makeAction(const char* name, const QString& text, std::function<void()> slot,
                                const QString& hint) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!hint.isEmpty()) a->setStatusTip(hint), a->setToolTip(hint);
    connect(a, &QAction::triggered, this, [this, slot = std::move(slot)] { guarded(slot); });
    return a;
}

void MainWindow::createActions() {
    QMenu* file = createFileMenu();
    menuBar()->addAction(makeAction("Options1", "Options", [this] {
        if (!optionsWindow_->isVisible()) centreOver(optionsWindow_);
        optionsWindow_->show();
        optionsWindow_->raise();
    }));
    QMenu* tools = createToolsMenu();
    addGameActions(file, tools);
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    help->addAction(makeAction(
        "HelpAbout", "&About...", [this] { aboutBox_->exec(); }, "Show program information"));

    // Tool bar.
    QToolBar* bar = addToolBar("Tools");
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(24);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    QAction* fileOpen = findChild<QAction*>("FileOpen");
    QAction* openButton = makeAction(
        "ToolOpen", "Open", [fileOpen] { fileOpen->trigger(); }, "Open a mat or veldos /w bmp's");
    openButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    QAction* saveButton = makeAction(
        "ToolSave", "Save", [this] { FileSaveAs(); }, "Save Image As");
    saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    QAction* batchButton = makeAction(
        "ToolBatch", "Batch", [this] { BatchConvertBMPs1Click(); }, "Batch Convert veldos /bmp's to mat");
    batchButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    bar->addActions({openButton, saveButton, batchButton});

    // The image's pop-up menu.
    image_->setContextMenuPolicy(Qt::ActionsContextMenu);
    image_->addAction(
        makeAction("BackGroundColor1", "BackGround Color", [this] { BackGroundColor1Click(); }));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    image_->addAction(separator);
    addCellPopupAction_ = makeAction("AddCellPopup", "Add Cell", [this] { AddCellClick(); });
    image_->addAction(addCellPopupAction_);
    image_->addAction(makeAction("ViewTiledPopup", "View Tiled", [this] { ViewTiled1Click(); }));
}

void MainWindow::updateActions() {
    const int cells = doc_->texture().GetCellCount();
    // The editor works on whatever texture is shown; playing needs two cells.
    editAction_->setEnabled(cells > 0);
    addCellPopupAction_->setEnabled(cells > 0);
    playAction_->setEnabled(cells > 1);
    if (cells < 2) playAction_->setChecked(false);
}

void MainWindow::guarded(const std::function<void()>& command) {
    NoticeCollector::Scope scope(*notices_);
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
    mru_->SaveToRegistry();
    settings_.setWindowGeometry(saveGeometry());
    QApplication::closeAllWindows();
    QMainWindow::closeEvent(event);
}

void MainWindow::leaveTransparentView() {
    image_->setTransparentView(false);
    transparentAction_->setChecked(false);
}

bool MainWindow::unsavedEdit() const {
    return doc_->unsavedEdit();
}

void MainWindow::observeDocument() {
    connect(doc_, &TextureDocument::textureChanged, this, [this] { textureChanged(); });
    connect(doc_, &TextureDocument::textureRecoloured, this, [this] { TrackBarChange(); });
    connect(doc_, &TextureDocument::colourMapChanged, paletteGrid_, qOverload<>(&QWidget::update));
    connect(doc_, &TextureDocument::lightLevelChanged, this, [this](int level) { lightLevelChanged(level); });
    // The colour-map box names the map the view uses.
    connect(doc_, &TextureDocument::colourMapNameChanged, this,
            [this](const QString& name) { colourMapBox_->setEditText(name); });
    connect(doc_, &TextureDocument::fileNameChanged, this,
            [this](const QString& name, bool unsaved) { showCaption(name, unsaved); });
}

BrowserHost MainWindow::browserHost() {
    BrowserHost host;
    host.showMat = [this](const QString& file, std::int64_t offset, const TCMPPal& palette,
                          const QString& shownName, const QString& missingMap, BrowserHost::Failed failed) {
        showMat(file, offset, palette, shownName, missingMap, std::move(failed));
    };
    host.notify = notifier();
    host.batchBusy = [this] { return batchWindow_->busy(); };
    host.runBatch = [this](int count, std::function<std::string(int)> job, BrowserHost::Failed failed) {
        batchWindow_->show();
        batchWindow_->setProgressMaximum(count);
        batchWindow_->run(count, std::move(job), std::move(failed));
    };
    return host;
}

void MainWindow::formresetinfo() {
    // The colour map the user chose (the built-in one until then), fully lit.
    doc_->setColourMap(doc_->chosenColourMap());
    SetLightLevel(TextureDocument::kFullLight);
    mipCountLabel_->setText("0");
}

void MainWindow::inChosenColourMap(TBMPARRAY& texture, TFormat format) const {
    if (!UsesLevelColourMap(format) || texture.GetCellCount() == 0 ||
        texture.CellImage(0).pixelFormat() != PixelFormat::pf8bit)
        return;
    RemapArrayfromCMP(texture, doc_->chosenColourMap());
    texture.ConvertBMPPal();
}

void MainWindow::useContainer(const QString& path) {
    doc_->setContainerPath(path);
    colourMapBox_->clear();
    doc_->setContainerColourMaps(TFileOffsets());
    colourMapBox_->setEditText(doc_->shownColourMapName());
    containerMapsBox_->setTitle("CMP from Container");
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        statusPanels_[1]->setText("Container not found: " + path +
                                  " (set it in Options › Container Location)");
        return;
    }
    updateCMPcomboBox(path);
}

void MainWindow::BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat) {
    showTexture(std::move(bmpa), mat.matFormat, MessagesWindow::ReportText(mat.HeadersToJSON()));
}

void MainWindow::showTexture(TBMPARRAY bmpa, TFormat format, const QString& report) {
    clearPicture();
    doc_->setTexture(std::move(bmpa), format);
    // Each report is headed by the name of what it describes.
    messagesWindow_->appendReport(reportHeading_.isEmpty() ? report
                                                           : "=== " + reportHeading_ + " ===\n" + report);
    reportHeading_.clear();
}

void MainWindow::textureChanged() {
    const TBMPARRAY& texture = doc_->texture();
    const TFormat format = doc_->format();
    {
        // A texture set on the document directly starts at cell 0, mip 0 too.
        const QSignalBlocker cellBlocker(cellSlider_), mipBlocker(mipSlider_);
        cellSlider_->setValue(0);
        mipSlider_->setValue(0);
    }
    // What was read out of the last texture says nothing about this one.
    clearReadout();
    if (texture.GetCellCount() == 0) {
        clearPicture();
        cellSlider_->setMaximum(0);
        mipSlider_->setMaximum(0);
        for (QLabel* label : {widthLabel_, heightLabel_, formatLabel_})
            label->setText("n/a");
        cellCountLabel_->setText("0");
        mipCountLabel_->setText("0");
        updateActions();
        return;
    }
    // Cell 0 is drawn as any level is; a texture of no MAT format, or 8-bit
    // cells under a format of more bits, show nothing.
    const Raster& bmp = texture.CellImage(0);
    const int bits = FormatInfo(format).bits;
    if (bits == 0 || (bmp.pixelFormat() == PixelFormat::pf8bit && bits != 8))
        clearPicture();
    else
        drawLevel(bmp);

    // The zoom the last texture was shown at: fitted (whole multiples for a
    // texture smaller than the view), or the factor chosen.
    applyZoom();
    cellCountLabel_->setText(QString::number(texture.GetCellCount()));
    mipCountLabel_->setText(QString::number(texture.GetMipCount()));
    if (texture.GetCellCount() - 1 >= 0) cellSlider_->setMaximum(texture.GetCellCount() - 1);
    mipSlider_->setMaximum(texture.GetMipCount());
    heightLabel_->setText(QString::number(texture.GetY()));
    widthLabel_->setText(QString::number(texture.GetX()));
    formatLabel_->setText(QString::fromStdString(texture.fmt()));
    updateActions();
}

} // namespace veldo::app
