// What every desktop-program test starts from: a temporary folder, settings
// in an INI file inside it, and dialogs answered by the test.
#pragma once

#include "ScriptedDialogs.h"
#include "app/Settings.h"
#include "support/TempDir.h"

#include <QSettings>

namespace veldo::test {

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
