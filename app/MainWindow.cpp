// The main window: its public part, which passes on to the private one;
// construction, the menu bar, tool bar and pop-up menu, what is enabled, and
// the display of a texture. The open and save commands and the File menu are
// in MainWindow_Open.cpp, the view tools, drawing and the Tools menu in
// MainWindow_View.cpp, the zoom in MainWindow_View_Zoom.cpp.
#include "app/MainWindow_p.h"

#include "Version.h"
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
#include <memory>
#include <utility>

namespace veldo::app {

MainWindow::MainWindow(Settings& settings, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), d_(std::make_unique<MainWindowPrivate>(this, settings, dialogs)) {
    d_->setUp();
}

MainWindow::~MainWindow() {
    d_->tearDown();
}

TextureDocument& MainWindow::document() {
    return *d_->doc_;
}

const TextureDocument& MainWindow::document() const {
    return *d_->doc_;
}

const Raster& MainWindow::shownBitmap() const {
    return d_->shownBitmap();
}

TadpMRU& MainWindow::recentFiles() {
    return *d_->mru_;
}

void MainWindow::OpenImage(const QString& filename, bool stepping) {
    d_->OpenImage(filename, stepping);
}

void MainWindow::BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat) {
    d_->BMPArrayDisplay(std::move(bmpa), mat);
}

void MainWindow::openArguments(const QStringList& filenames) {
    d_->openDropped(filenames);
}

void MainWindow::LoadCMP1Click() {
    d_->LoadCMP1Click();
}

void MainWindow::ComboBox1Change(int index) {
    d_->ComboBox1Change(index);
}

void MainWindow::UpDown_LightLevelClick(int position) {
    d_->UpDown_LightLevelClick(position);
}

void MainWindow::Image1MouseMove(int x, int y) {
    d_->Image1MouseMove(x, y);
}

void MainWindow::stepZoom(int steps, QPoint anchor) {
    d_->stepZoom(steps, anchor);
}

void MainWindow::zoomToActualSize() {
    d_->zoomToActualSize();
}

bool MainWindow::fitToWindow() const {
    return d_->zoom_.fitted();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (d_->doc_->unsavedEdit() &&
        !d_->dialogs_.question(this,
                               "The texture made in the editor is not saved. Leave without saving it?")) {
        event->ignore();
        return;
    }
    d_->mru_->SaveToRegistry();
    d_->settings_.setWindowGeometry(saveGeometry());
    QApplication::closeAllWindows();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    return d_->filterEvent(watched, event) || QMainWindow::eventFilter(watched, event);
}

MainWindowPrivate::MainWindowPrivate(MainWindow* window, Settings& settings, Dialogs& dialogs)
    : q(window), settings_(settings), dialogs_(dialogs) {}

void MainWindowPrivate::setUp() {
    q->setObjectName("MainForm");
    doc_ = new TextureDocument(q);
    notices_ = new NoticeCollector([this](const QString& text) { dialogs_.message(q, text); }, q);
    // A file's notices come in one box after it is shown.
    loader_ = new TextureLoader(
        [this](const QStringList& notices, const std::function<void()>& step) {
            NoticeCollector::Scope scope(*notices_);
            notices_->add(notices);
            guarded(step);
        },
        q);
    QObject::connect(loader_, &TextureLoader::allLoaded, q, &MainWindow::allLoaded);
    q->setWindowTitle(QString("Veldo Ver. ") + kVersion);
    createLayout();
    createActions();
    q->setAcceptDrops(true);
    // Where and how large the window was when it was last closed.
    const QByteArray geometry = settings_.windowGeometry();
    if (!geometry.isEmpty())
        q->restoreGeometry(geometry);
    else if (const QScreen* shown = q->screen())
        // A first start: room for a texture, within the screen.
        q->resize(QSize(1100, 760).boundedTo(shown->availableGeometry().size() * 9 / 10));

    // FormCreate: the recent-files list, the container path, the picture.
    mru_ = new TadpMRU(q);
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
    tiledView_ = new TiledView(q, [this] { return image_->drawnImage(); });
    // The tiled view shows the picture the main window shows now.
    QObject::connect(image_, &ImageArea::pictureChanged, tiledView_, qOverload<>(&QWidget::update));
    messagesWindow_ = new MessagesWindow(q);
    optionsWindow_ = new OptionsWindow(q, settings_, dialogs_);
    // A container confirmed in Options is used from then on.
    QObject::connect(optionsWindow_, &OptionsWindow::containerChosen, q,
                     [this](const QString& path) { guarded([this, path] { useContainer(path); }); });
    aboutBox_ = new AboutBox(q);
    formatChooser_ = new Set8bitFormatForm(q);
    editor_ = new EditMatForm(q, dialogs_, notifier());

    batchWindow_ = new BatchForm(q);
    QObject::connect(batchWindow_, &BatchForm::noticesRaised, notices_,
                     [this](const QStringList& lines) { notices_->add(lines); });
    browser_ = new Tgobview(q, *doc_, browserHost(), dialogs_);
    QObject::connect(batchWindow_, &BatchForm::runFinished, browser_, &Tgobview::batchFinished);

    lightLevelsWindow_ = new LightLevelsWindow(q);
    QObject::connect(lightLevelsWindow_, &LightLevelsWindow::levelClicked, q,
                     [this](int level) { guarded([this, level] { UpDown_LightLevelClick(level); }); });
    // The strip shows what the main window shows, in the colour map it is shown in.
    // The picture changes before the shown bitmap does: the strip is made after.
    QObject::connect(
        image_, &ImageArea::pictureChanged, q, [this] { updateLightLevels(); }, Qt::QueuedConnection);
}

void MainWindowPrivate::tearDown() {
    // No worker may reach this window once it goes.
    batchWindow_->stop();
    delete loader_;
    loader_ = nullptr;
    // The controls go after this part, and lose their focus as they go: none
    // may call back into it then (the light-level field and the colour-map
    // box signal when they lose the focus).
    for (QObject* child : q->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, q, nullptr);
}

Notifier MainWindowPrivate::notifier() const {
    return notices_->notifier();
}

void MainWindowPrivate::createLayout() {
    auto* central = new QWidget(q);
    central->setObjectName("central");
    q->setCentralWidget(central);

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
    scrollArea_->viewport()->installEventFilter(q); // fit to window, Ctrl+wheel, panning
    scrollArea_->viewport()->setAutoFillBackground(true);
    scrollArea_->viewport()->setPalette(gray);
    auto* panelLayout = new QVBoxLayout(viewFrame_);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(scrollArea_);
    picturePanel_ = new QWidget;
    picturePanel_->setObjectName("Panel2");
    picturePanel_->setAutoFillBackground(true);
    QPalette scroll = picturePanel_->palette();
    scroll.setColor(QPalette::Window, q->palette().color(QPalette::Button));
    picturePanel_->setPalette(scroll);
    image_ = new ImageArea(picturePanel_);
    image_->installEventFilter(q); // panning, double-click
    scrollArea_->setWidget(picturePanel_);
    picturePanel_->resize(256, 256);
    image_->setGeometry(0, 0, 256, 256);
    QObject::connect(image_, &ImageArea::mouseMoved, q, [this](int x, int y) { Image1MouseMove(x, y); });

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
    cellTimer_ = new QTimer(q);
    QObject::connect(cellTimer_, &QTimer::timeout, q, [this] { nextAnimationCell(); });
    QObject::connect(cellRate_, &QSpinBox::valueChanged, q, [this](int fps) {
        if (cellTimer_->isActive()) cellTimer_->start(1000 / fps);
    });
    column->addLayout(sliders);
    for (QSlider* s : {cellSlider_, mipSlider_}) {
        s->setRange(0, 0);
        s->setTickPosition(QSlider::TicksBelow);
        s->setPageStep(1);
    }
    QObject::connect(cellSlider_, &QSlider::valueChanged, q,
                     [this] { guarded([this] { Cell_TrackBarChange(); }); });
    QObject::connect(mipSlider_, &QSlider::valueChanged, q,
                     [this] { guarded([this] { Mip_TrackBarChange(); }); });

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
        control->installEventFilter(q); // their own keys stay theirs
    scrollArea_->setFocus();
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 4, 2);
    layout->addWidget(viewFrame_, 1);
    layout->addWidget(sideScroll, 0);

    // Status bar, each panel wide enough for what it shows in the font in use:
    q->statusBar()->setSizeGripEnabled(true);
    // pixel position, the message of the last command, and the zoom.
    const int widths[] = {q->fontMetrics().horizontalAdvance("(00000, 00000)") + 12, 280,
                          q->fontMetrics().horizontalAdvance("00000%") + 12};
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(q->statusBar());
        statusPanels_[i]->setObjectName("StatusPanel" + QString::number(i));
        // The message panel takes the room that is left, so a long path shows whole.
        if (i == 1)
            statusPanels_[i]->setMinimumWidth(widths[i]);
        else
            statusPanels_[i]->setFixedWidth(widths[i]);
        statusPanels_[i]->setFrameShape(QFrame::StyledPanel);
        q->statusBar()->addWidget(statusPanels_[i], i == 1 ? 1 : 0);
    }
}

QAction* MainWindowPrivate::makeAction(const char* name, const QString& text, std::function<void()> slot,
                                       const QString& hint) {
    auto* a = new QAction(text, q);
    a->setObjectName(name);
    if (!hint.isEmpty()) a->setStatusTip(hint), a->setToolTip(hint);
    QObject::connect(a, &QAction::triggered, q, [this, slot = std::move(slot)] { guarded(slot); });
    return a;
}

void MainWindowPrivate::createActions() {
    QMenu* file = createFileMenu();
    q->menuBar()->addAction(makeAction("Options1", "Options", [this] {
        if (!optionsWindow_->isVisible()) centreOver(optionsWindow_);
        optionsWindow_->show();
        optionsWindow_->raise();
    }));
    QMenu* tools = createToolsMenu();
    addGameActions(file, tools);
    QMenu* help = q->menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    help->addAction(makeAction(
        "HelpAbout", "&About...", [this] { aboutBox_->exec(); }, "Show program information"));

    // Tool bar.
    QToolBar* bar = q->addToolBar("Tools");
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(24);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    QAction* fileOpen = q->findChild<QAction*>("FileOpen");
    QAction* openButton = makeAction(
        "ToolOpen", "Open", [fileOpen] { fileOpen->trigger(); }, "Open a mat or veldos /w bmp's");
    openButton->setIcon(q->style()->standardIcon(QStyle::SP_DialogOpenButton));
    QAction* saveButton = makeAction(
        "ToolSave", "Save", [this] { FileSaveAs(); }, "Save Image As");
    saveButton->setIcon(q->style()->standardIcon(QStyle::SP_DialogSaveButton));
    QAction* batchButton = makeAction(
        "ToolBatch", "Batch", [this] { BatchConvertBMPs1Click(); }, "Batch Convert veldos /bmp's to mat");
    batchButton->setIcon(q->style()->standardIcon(QStyle::SP_BrowserReload));
    bar->addActions({openButton, saveButton, batchButton});

    // The image's pop-up menu.
    image_->setContextMenuPolicy(Qt::ActionsContextMenu);
    image_->addAction(
        makeAction("BackGroundColor1", "BackGround Color", [this] { BackGroundColor1Click(); }));
    auto* separator = new QAction(q);
    separator->setSeparator(true);
    image_->addAction(separator);
    addCellPopupAction_ = makeAction("AddCellPopup", "Add Cell", [this] { AddCellClick(); });
    image_->addAction(addCellPopupAction_);
    image_->addAction(makeAction("ViewTiledPopup", "View Tiled", [this] { ViewTiled1Click(); }));
}

void MainWindowPrivate::updateActions() {
    const int cells = doc_->texture().GetCellCount();
    // The editor works on whatever texture is shown; playing needs two cells.
    editAction_->setEnabled(cells > 0);
    addCellPopupAction_->setEnabled(cells > 0);
    playAction_->setEnabled(cells > 1);
    if (cells < 2) playAction_->setChecked(false);
}

void MainWindowPrivate::guarded(const std::function<void()>& command) {
    NoticeCollector::Scope scope(*notices_);
    try {
        command();
    } catch (const std::exception& e) {
        // The command's busy cursor went with its stack.
        dialogs_.message(q, QString::fromStdString(e.what()));
    }
}

void MainWindowPrivate::centreOver(QWidget* window) const {
    window->adjustSize();
    QRect r(QPoint(), window->size());
    r.moveCenter(q->frameGeometry().center());
    window->move(r.topLeft());
}

void MainWindowPrivate::leaveTransparentView() {
    image_->setTransparentView(false);
    transparentAction_->setChecked(false);
}

void MainWindowPrivate::observeDocument() {
    QObject::connect(doc_, &TextureDocument::textureChanged, q, [this] { textureChanged(); });
    QObject::connect(doc_, &TextureDocument::textureRecoloured, q, [this] { TrackBarChange(); });
    QObject::connect(doc_, &TextureDocument::colourMapChanged, paletteGrid_, qOverload<>(&QWidget::update));
    QObject::connect(doc_, &TextureDocument::lightLevelChanged, q,
                     [this](int level) { lightLevelChanged(level); });
    // The colour-map box names the map the view uses.
    QObject::connect(doc_, &TextureDocument::colourMapNameChanged, q,
                     [this](const QString& name) { colourMapBox_->setEditText(name); });
    QObject::connect(doc_, &TextureDocument::fileNameChanged, q,
                     [this](const QString& name, bool unsaved) { showCaption(name, unsaved); });
}

BrowserHost MainWindowPrivate::browserHost() {
    BrowserHost host;
    host.showMat = [this](const QString& file, std::int64_t offset, const TCMPPal& palette,
                          const QString& shownName, const QString& missingMap, BrowserHost::Failed failed) {
        showMat(file, offset, palette, shownName, missingMap, std::move(failed));
    };
    host.notify = notifier();
    host.batchBusy = [this] { return batchWindow_->busy(); };
    host.runStagedBatch = [this](int count, unsigned jobs, BrowserHost::Stage stage,
                                 BrowserHost::Failed failed) {
        batchWindow_->show();
        batchWindow_->setProgressMaximum(count);
        batchWindow_->runStaged(
            count, jobs,
            [stage = std::move(stage)](int i, unsigned worker, const Notifier&) { return stage(i, worker); },
            std::move(failed));
    };
    return host;
}

void MainWindowPrivate::formresetinfo() {
    // The colour map the user chose (the built-in one until then), fully lit.
    doc_->setColourMap(doc_->chosenColourMap());
    SetLightLevel(TextureDocument::kFullLight);
    mipCountLabel_->setText("0");
}

void MainWindowPrivate::inChosenColourMap(TBMPARRAY& texture, TFormat format) const {
    if (!UsesLevelColourMap(format) || texture.GetCellCount() == 0 ||
        texture.CellImage(0).pixelFormat() != PixelFormat::pf8bit)
        return;
    RemapArrayfromCMP(texture, doc_->chosenColourMap());
    texture.ConvertBMPPal();
}

void MainWindowPrivate::useContainer(const QString& path) {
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

void MainWindowPrivate::BMPArrayDisplay(TBMPARRAY bmpa, const TMAT& mat) {
    showTexture(std::move(bmpa), mat.matFormat, MessagesWindow::ReportText(mat.HeadersToJSON()));
}

void MainWindowPrivate::showTexture(TBMPARRAY bmpa, TFormat format, const QString& report) {
    clearPicture();
    doc_->setTexture(std::move(bmpa), format);
    // Each report is headed by the name of what it describes.
    messagesWindow_->appendReport(reportHeading_.isEmpty() ? report
                                                           : "=== " + reportHeading_ + " ===\n" + report);
    reportHeading_.clear();
}

void MainWindowPrivate::textureChanged() {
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
