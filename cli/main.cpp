// veldo-cli: the headless tool for MAT textures, texture scripts, colour maps
// and game containers.
#include "cli/Commands.h"
#include "cli/Utf8Args.h"

#include "Version.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Memory.h"
#include "model/Notice.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

namespace veldo::cli {

namespace {
std::uint64_t g_maxPixels = 0; // 0: the default budget
} // namespace

limits::PixelBudget PixelBudget() {
    limits::PixelBudget budget;
    if (g_maxPixels) budget.perImage = budget.perTexture = g_maxPixels;
    return budget;
}

void AddJobsOption(CLI::App* sub, unsigned& jobs) {
    jobs = veldo::DefaultJobs();
    sub->add_option("-j,--jobs", jobs,
                    "Files worked on at once (default: the machine's cores, " + std::to_string(jobs) +
                        "); the files written and the log are the same for any number")
        ->check(CLI::Range(1u, 1024u));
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
    app.set_version_flag("--version", std::string("veldo-cli ") + veldo::kVersion);
    app.fallthrough();
    app.add_option("--max-pixels", g_maxPixels,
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
        Runner (*setup)(CLI::App&);
    };
    static constexpr Subcommand kSubcommands[] = {
        {"info", &SetupInfo},       {"export", &SetupExport},   {"build", &SetupBuild},
        {"list", &SetupList},       {"extract", &SetupExtract}, {"palette", &SetupPalette},
        {"resave", &SetupResave},   {"convert", &SetupConvert}, {"pack", &SetupPack},
        {"replace", &SetupReplace},
    };
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto named = [&](std::string_view word) { return std::ranges::find(words, word) != words.end(); };
    // Help is asked for by -h alone or first in a group of short flags (-hx),
    // and by --help with or without a value (--help=1); the program's help
    // lists every subcommand even when a name of one follows "--".
    const auto asksForHelp = [](std::string_view word) {
        return word.starts_with("-h") || word.starts_with("--help");
    };
    const bool everything =
        std::ranges::any_of(words, asksForHelp) || named("--version") ||
        std::ranges::none_of(kSubcommands, [&](const Subcommand& s) { return named(s.name); });
    std::vector<std::pair<CLI::App*, Runner>> commands;
    for (const Subcommand& s : kSubcommands) {
        if (!everything && !named(s.name)) continue;
        Runner r = s.setup(app);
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
