/*
 * Builds the program's small windows in code. MessagesWindow appends report text to a read-only
 * log that drops its oldest lines past kMaxLines; ReportText prepares such text apart from any
 * window. TiledView repeats whatever image its callback returns across its area on each paint.
 * OptionsWindow edits the container path: it reloads the stored value each time it is shown, and
 * on OK stores it and emits containerChosen before hiding.
 */
#include "app/SecondaryWindows.h"

#include "Version.h"
#include "app/Dialogs.h"
#include "app/Settings.h"
#include "model/Util.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace veldo::app {

MessagesWindow::MessagesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("mess");
    setWindowTitle("Messages");
    resize(421, 253);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("Memo1");
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Once the block count passes this limit, the edit removes blocks from the top, so the newest
    // lines remain.
    log_->setMaximumBlockCount(kMaxLines);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(log_);
}

QString MessagesWindow::ReportText(const std::vector<std::string>& lines) {
    // Example: 25,000 lines keep the first 20,000 and add a last line, "... 5000 more lines left
    // out"; the reserve counts that extra line.
    const std::size_t shown = std::min(lines.size(), std::size_t(kMaxReportLines));
    QStringList text;
    text.reserve(qsizetype(shown) + 1);
    for (std::size_t i = 0; i < shown; ++i)
        text << QString::fromStdString(lines[i]);
    if (shown < lines.size()) text << QString("... %1 more lines left out").arg(lines.size() - shown);
    return text.join('\n');
}

void MessagesWindow::appendReport(const QString& text) {
    if (!text.isEmpty()) log_->appendPlainText(text);
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    QPixmap mark(64, 64);
    mark.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter p(&mark);
        // An 8 by 8 checkerboard of 8-pixel squares, light where column plus row is even, over the
        // grey fill.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x + y) % 2 == 0) p.fillRect(x * 8, y * 8, 8, 8, QColor(0xC0, 0xC0, 0xC0));
    }
    picture->setPixmap(mark);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    // Wide enough for its title to show; the version is the program's.
    setMinimumWidth(320);
    for (const QString& text : {QString("Veldo"), QString("Version ") + veldo::kVersion, QString("Dec 2022")})
        layout->addWidget(new QLabel(text, this), 0, Qt::AlignHCenter);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

TiledView::TiledView(QWidget* parent, std::function<QImage()> picture)
    : QWidget(parent, Qt::Window), picture_(std::move(picture)) {
    setObjectName("ViewTiled");
    setWindowTitle("Veldo - View Tiled");
    resize(628, 468);
    setAttribute(Qt::WA_OpaquePaintEvent); // no erase before painting: no flicker
}

void TiledView::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, as it does the other tool windows.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TiledView::paintEvent(QPaintEvent*) {
    // The picture is fetched from the callback on every paint; a null image paints nothing.
    const QImage image = picture_();
    if (image.isNull()) return;
    QPainter p(this);
    // Tiles start at the top left and step by the image's size; tiles that reach past the right
    // and bottom edges are cut off by the widget.
    for (int y = 0; y < height(); y += image.height())
        for (int x = 0; x < width(); x += image.width())
            p.drawImage(x, y, image);
}

OptionsWindow::OptionsWindow(QWidget* parent, Settings& settings, Dialogs& dialogs)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), settings_(settings), dialogs_(dialogs) {
    setObjectName("OptionsForm");
    setWindowTitle("Options");
    auto* label = new QLabel("Container Location:", this);
    label->setObjectName("Label_Container");
    containerEdit_ = new QLineEdit(this);
    containerEdit_->setObjectName("Edit_Container");
    // Room for a whole path in the font in use.
    containerEdit_->setMinimumWidth(
        containerEdit_->fontMetrics().horizontalAdvance("/home/user/Games/Jedi Knight/Resource/Res2.gob") +
        12);
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName("Button_ContainerBrowse");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBUT");

    auto* row = new QHBoxLayout;
    row->addWidget(containerEdit_, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addWidget(ok, 0, Qt::AlignRight);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file =
            dialogs_.openFile(this, "Container Location", QtFilter("gob/goo|*.gob;*.goo;*.baf"));
        // The name is taken only when KindOf recognises it as a container; an empty name leaves
        // the edit as it was.
        if (!file.isEmpty() && KindOf(file.toStdString()) != ContainerKind::None)
            containerEdit_->setText(file);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        SetOptions();
        hide();
    });
    // Fills the edit from the settings at construction; showEvent reloads it, so text left without
    // OK is replaced the next time the window is shown.
    readoptions();
}

void OptionsWindow::readoptions() {
    containerEdit_->setText(settings_.containerPath());
}

bool OptionsWindow::SetOptions() {
    settings_.setContainerPath(containerEdit_->text());
    // Emitted with the text as it stands, whether or not it changed.
    emit containerChosen(containerEdit_->text());
    return true;
}

void OptionsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window without storing anything.
    if (event->key() == Qt::Key_Escape) {
        // Hidden rather than closed, so the window stays for reuse; the edit is reloaded from the
        // settings when it is next shown.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OptionsWindow::showEvent(QShowEvent* event) {
    readoptions();
    QWidget::showEvent(event);
}

} // namespace veldo::app
