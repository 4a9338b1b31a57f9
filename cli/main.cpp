// veldo-cli: the headless tool for MAT textures, texture scripts, colour maps
// and game containers.
#include "cli/Commands.h"

#include "model/Errors.h"
#include "model/Notice.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace veldo::cli {

void PrintError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "veldo-cli%s%s: %s\n", command.empty() ? "" : " ", command.c_str(), message.c_str());
}

} // namespace veldo::cli

int main(int argc, char** argv) {
    using namespace veldo::cli;
    CLI::App app{"Veldo: MAT textures of the Sith engine - inspect, convert, extract", "veldo-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "veldo-cli 0.1.0");

    std::vector<std::pair<CLI::App*, Runner>> commands;
    auto add = [&](Runner (*setup)(CLI::App&)) {
        Runner r = setup(app);
        commands.emplace_back(app.get_subcommands({}).back(), std::move(r));
    };
    add(&SetupInfo);
    add(&SetupExport);
    add(&SetupBuild);
    add(&SetupList);
    add(&SetupExtract);
    add(&SetupPalette);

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

    veldo::SetNoticeHandler([](const std::string& text) { std::fprintf(stderr, "veldo-cli: warning: %s\n", text.c_str()); });

    for (auto& [sub, run] : commands) {
        if (!sub->parsed()) continue;
        try {
            return run();
        } catch (const CLI::ParseError& e) {
            PrintError(sub->get_name(), e.what());
            return kExitUsage;
        } catch (const veldo::Exception& e) {
            PrintError(sub->get_name(), e.what());
        } catch (const std::exception& e) {
            PrintError(sub->get_name(), e.what());
        }
        return kExitFailure;
    }
    return kExitUsage;
}
