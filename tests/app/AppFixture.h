// What every desktop-program test starts from: a temporary folder, settings
// in an INI file inside it, and dialogs answered by the test.
#pragma once

#include "ScriptedDialogs.h"
#include "Widgets.h"
#include "app/Batch.h"
#include "app/Settings.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

namespace veldo::test {

// Waits until the files the window reads off the GUI thread (those given to
// OpenImage or clicked in the container browser) are read and shown: the busy
// cursor has gone.
[[nodiscard]] inline bool Idle() {
    return QTest::qWaitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 30000);
}

// Waits until the window's batch has finished (false after 20 s), and the
// lines of its log.
[[nodiscard]] inline bool BatchDone(const QObject& window) {
    return QTest::qWaitFor([&] { return !child<app::BatchForm>(window, "BatchForm")->busy(); }, 20000);
}
inline QStringList BatchLog(const QObject& window) {
    return child<QPlainTextEdit>(child<app::BatchForm>(window, "BatchForm"), "Memo1")
        ->toPlainText()
        .split('\n');
}

struct AppFixture {
    TempDir dir;
    QSettings store{QString::fromStdString(dir.file("veldo.ini")), QSettings::IniFormat};
    app::Settings settings{store};
    ScriptedDialogs dialogs;

    QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
    QString write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return QString::fromStdString(dir.write(name, bytes));
    }
};

} // namespace veldo::test
