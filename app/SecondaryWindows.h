// The small windows of the program: messages, About, the tiled preview and
// the options window. Each is created once, hidden, and kept for the run.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;

namespace veldo::app {

class Dialogs;
class Settings;

// "Messages": the header reports of the textures shown, never cleared; when
// it holds kMaxLines lines the oldest go first.
class MessagesWindow : public QWidget {
    Q_OBJECT
public:
    // A texture lists a few hundred lines at most (16 cells); a file claiming
    // hundreds of thousands of records must not bury the window.
    static constexpr int kMaxLines = 200000;
    static constexpr int kMaxReportLines = 20000;

    explicit MessagesWindow(QWidget* parent);

    // The text of one report, its lines beyond kMaxReportLines left out with a
    // line saying how many. Safe off the GUI thread.
    static QString ReportText(const std::vector<std::string>& lines);
    // Appends a report's text in one piece.
    void appendReport(const QString& text);

private:
    QPlainTextEdit* log_; // Memo1
};

// "About": the product name, version and date, and an OK button.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
};

// "Veldo - View Tiled": the main window's picture repeated over the window.
class TiledView : public QWidget {
    Q_OBJECT
public:
    TiledView(QWidget* parent, std::function<QImage()> picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<QImage()> picture_;
};

// "Options": the container location, stored on OK.
class OptionsWindow : public QWidget {
    Q_OBJECT
public:
    OptionsWindow(QWidget* parent, Settings& settings, Dialogs& dialogs);

    void readoptions();
    // Stores the container location and tells the program (containerChosen).
    bool SetOptions();

signals:
    void containerChosen(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* containerEdit_; // Edit_Container
    Settings& settings_;
    Dialogs& dialogs_;
};

} // namespace veldo::app
