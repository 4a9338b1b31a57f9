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

// Adds -j/--jobs to a command that works on many files: how many are read
// and written at once (default: the machine's cores). Files and log lines
// are the same whatever the number.
void AddJobsOption(CLI::App* sub, unsigned& jobs);

// Files one texture's script and pictures may hold open while it waits to
// be committed: the script and every cell's level and mips.
constexpr std::size_t kFilesPerTexture = 1 + std::size_t(limits::kMaxCells) * (1 + limits::kMaxMips);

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

} // namespace veldo::cli
