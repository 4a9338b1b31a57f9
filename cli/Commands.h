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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veldo::cli {

using Runner = std::function<int(const Notifier& notify)>;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What the program's own options (those before the subcommand) set for the
// command that runs. Filled when the command line is parsed: a command keeps
// a reference and reads it when it runs.
struct ProgramOptions {
    std::uint64_t maxPixels = 0; // --max-pixels; 0: the default budgets

    // The pixel budget of one read, fresh for each texture.
    limits::PixelBudget PixelBudget() const;
};

// Adds -j/--jobs to a command that works on many files: how many are read
// and written at once (default: the machine's cores). Files and log lines
// are the same whatever the number.
void AddJobsOption(CLI::App* sub, unsigned& jobs);

// Refuses, before anything is written, a batch whose outputs (one per input,
// after the "~1" renaming) would fall on one file, as a case-insensitive file
// system compares names (the later would replace the earlier), or on a file
// that is another item's input (read on a worker while earlier items are
// written).
void RequireDistinctOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Prints "veldo-cli <command>: <message>" on stderr.
void PrintError(const std::string& command, const std::string& message);

Runner SetupInfo(CLI::App& app, const ProgramOptions& program);
Runner SetupExport(CLI::App& app, const ProgramOptions& program);
Runner SetupBuild(CLI::App& app, const ProgramOptions& program);
Runner SetupList(CLI::App& app, const ProgramOptions& program);
Runner SetupExtract(CLI::App& app, const ProgramOptions& program);
Runner SetupPalette(CLI::App& app, const ProgramOptions& program);
Runner SetupResave(CLI::App& app, const ProgramOptions& program);
Runner SetupConvert(CLI::App& app, const ProgramOptions& program);
Runner SetupPack(CLI::App& app, const ProgramOptions& program);
Runner SetupReplace(CLI::App& app, const ProgramOptions& program);
Runner SetupIndex(CLI::App& app, const ProgramOptions& program);
Runner SetupDiff(CLI::App& app, const ProgramOptions& program);

} // namespace veldo::cli
