// The subcommands of veldo-cli. Each registers its options on the app and
// returns the function that runs it once the command line has been parsed;
// that function hands the notices it meets to the notifier it is given.
//
// Exit status: 0 success, 1 the operation failed (message on stderr),
// 2 wrong usage.
#pragma once

#include "model/Limits.h"
#include "model/Notice.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace veldo::cli {

using Runner = std::function<int(const Notifier& notify)>;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The pixel budget of this run's reads (--max-pixels), fresh for each texture.
limits::PixelBudget PixelBudget();

// Prints "veldo-cli <command>: <message>" on stderr.
void PrintError(const std::string& command, const std::string& message);

Runner SetupInfo(CLI::App& app);
Runner SetupExport(CLI::App& app);
Runner SetupBuild(CLI::App& app);
Runner SetupList(CLI::App& app);
Runner SetupExtract(CLI::App& app);
Runner SetupPalette(CLI::App& app);
Runner SetupResave(CLI::App& app);
Runner SetupConvert(CLI::App& app);
Runner SetupPack(CLI::App& app);
Runner SetupReplace(CLI::App& app);
Runner SetupIndex(CLI::App& app);
Runner SetupDiff(CLI::App& app);

} // namespace veldo::cli
