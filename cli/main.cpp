// veldo-cli: the headless tool for MAT textures, texture scripts, colour maps
// and game containers.
#include "cli/Commands.h"
#include "cli/Utf8Args.h"

#include "Version.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/FoldCase.h"
#include "model/Memory.h"
#include "model/Notice.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

namespace veldo::cli {

limits::PixelBudget ProgramOptions::PixelBudget() const {
    limits::PixelBudget budget;
    if (maxPixels) budget.perImage = budget.perTexture = maxPixels;
    return budget;
}

void AddJobsOption(CLI::App* sub, unsigned& jobs) {
    jobs = veldo::DefaultJobs();
    sub->add_option("-j,--jobs", jobs,
                    "Files worked on at once (default: the machine's cores, " + std::to_string(jobs) +
                        "); the files written and the log are the same for any number")
        ->check(CLI::Range(1u, 1024u));
}

namespace {

// The same file, by its absolute path with links followed (as far as it
// exists), its file name folded as a case-insensitive file system folds it.
std::string SameFileKey(const std::string& path) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(veldo::PathFromUtf8(path), ec);
    if (ec) key = std::filesystem::absolute(veldo::PathFromUtf8(path), ec);
    return veldo::Utf8FromPath(key.parent_path()) + "/" +
           veldo::FoldCaseUtf8(veldo::Utf8FromPath(key.filename()));
}

} // namespace

void RequireDistinctOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::map<std::string, std::size_t> in, out;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        in.emplace(SameFileKey(inputs[i]), i);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string target = veldo::RenameTildeOne(outputs[i]);
        const std::string key = SameFileKey(target);
        if (const auto [at, added] = out.emplace(key, i); !added)
            throw veldo::Exception("Both " + veldo::EscapeControlChars(inputs[at->second]) + " and " +
                                   veldo::EscapeControlChars(inputs[i]) + " would be written to " +
                                   veldo::EscapeControlChars(target) + "; nothing was written");
        if (const auto at = in.find(key); at != in.end() && at->second != i)
            throw veldo::Exception("The output " + veldo::EscapeControlChars(target) + " of " +
                                   veldo::EscapeControlChars(inputs[i]) +
                                   " is also an input; nothing was written");
    }
}

void PrintError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "veldo-cli%s%s: %s\n", command.empty() ? "" : " ", command.c_str(), message.c_str());
}

} // namespace veldo::cli

int main(int rawArgc, char** rawArgv) {
    using namespace veldo::cli;
    veldo::TuneHeapForTextures();
    Utf8Args args(rawArgc, rawArgv);
    const int argc = args.argc();
    char** argv = args.argv();
    CLI::App app{"Veldo: MAT textures of the Sith engine - inspect, convert, extract", "veldo-cli"};
    app.require_subcommand(1);
    app.footer("Exit status: 0 success; 1 the operation failed (the message is on stderr); 2 wrong usage.");
    app.set_version_flag("--version", std::string("veldo-cli ") + veldo::kVersion);
    app.fallthrough();
    ProgramOptions program;
    app.add_option("--max-pixels", program.maxPixels,
                   "Most pixels one texture (all its cells and mips) may decode to; default " +
                       std::to_string(veldo::limits::kPixelsPerImage) + " per image and " +
                       std::to_string(veldo::limits::kPixelsPerTexture) + " per texture")
        ->check(CLI::PositiveNumber);

    // Setting every subcommand's options up costs more than a small command
    // takes to run (hundreds of options, validators and help texts): when the
    // command line names a subcommand, only the subcommands it names are set
    // up, which parses it exactly as the whole set would. Help, the version,
    // and a line naming none get the whole set.
    struct Subcommand {
        std::string_view name;
        Runner (*setup)(CLI::App&, const ProgramOptions&);
    };
    static constexpr Subcommand kSubcommands[] = {
        {"info", &SetupInfo},       {"export", &SetupExport},   {"build", &SetupBuild},
        {"list", &SetupList},       {"extract", &SetupExtract}, {"palette", &SetupPalette},
        {"resave", &SetupResave},   {"convert", &SetupConvert}, {"pack", &SetupPack},
        {"replace", &SetupReplace}, {"index", &SetupIndex},     {"diff", &SetupDiff},
    };
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto named = [&](std::string_view word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    // Help is asked for by -h alone or first in a group of short flags (-hx),
    // and by --help with or without a value (--help=1); the program's help
    // lists every subcommand even when a name of one follows "--".
    const auto asksForHelp = [](std::string_view word) {
        return word.starts_with("-h") || word.starts_with("--help");
    };
    const bool everything = std::any_of(words.begin(), words.end(), asksForHelp) || named("--version") ||
                            std::none_of(std::begin(kSubcommands), std::end(kSubcommands),
                                         [&](const Subcommand& s) { return named(s.name); });
    std::vector<std::pair<CLI::App*, Runner>> commands;
    for (const Subcommand& s : kSubcommands) {
        if (!everything && !named(s.name)) continue;
        Runner r = s.setup(app, program);
        commands.emplace_back(app.get_subcommands({}).back(), std::move(r));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fprintf(stderr, "See 'veldo-cli --help'.\n");
        return kExitUsage;
    }

    // Notices are counted while the command runs and printed once each at its
    // end, with their count: a script listing thousands of missing files
    // gives one line, not thousands.
    veldo::NoticeTally notices;
    const veldo::Notifier notify = notices.notifier();
    struct PrintNotices {
        veldo::NoticeTally& tally;
        ~PrintNotices() {
            for (const std::string& line : tally.Summary())
                std::fprintf(stderr, "veldo-cli: warning: %s\n", veldo::EscapeControlChars(line).c_str());
        }
    } printNotices{notices};
    veldo::RemoveTemporariesOnSignals();
    // A writer that waits for another's lock on a folder says so at once.
    veldo::SetFolderWaitNotifier([](const std::string& text) {
        std::fprintf(stderr, "veldo-cli: %s\n", veldo::EscapeControlChars(text).c_str());
        std::fflush(stderr);
    });

    for (auto& [sub, run] : commands) {
        if (!sub->parsed()) continue;
        try {
            return run(notify);
        } catch (const CLI::ParseError& e) {
            PrintError(sub->get_name(), e.what());
            return kExitUsage;
        } catch (const veldo::Exception& e) {
            PrintError(sub->get_name(), veldo::EscapeControlChars(e.what()));
        } catch (const std::exception& e) {
            PrintError(sub->get_name(), veldo::EscapeControlChars(e.what()));
        }
        return kExitFailure;
    }
    return kExitUsage;
}
