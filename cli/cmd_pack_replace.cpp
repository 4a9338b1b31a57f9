// veldo-cli pack: a folder tree written as a GOB container.
// veldo-cli replace: a GOB or GOO written again with one entry replaced or added.
#include "cli/Commands.h"

#include "containers/GobWriter.h"
#include "model/Errors.h"
#include "model/Util.h"

#include <cstdio>
#include <memory>

namespace veldo::cli {

namespace {

// DIR is the folder to pack and OUT the container to write.
struct PackOptions {
    std::string folder;
    std::string out;
};

// An empty out means the container is written again in place.
struct ReplaceOptions {
    std::string container;
    std::string storedName;
    std::string file;
    std::string out;
};

// Containers are told apart by their extension.
void RequireGobName(const std::string& path) {
    // Only the extension is examined, through KindOf; the file's contents are not.
    if (!HasGobDirectory(KindOf(path)))
        throw Exception(path + " is not a GOB or GOO container name (.gob, .goo)");
}

} // namespace

// As with the other commands, the options live in a shared_ptr the runner captures, since CLI11
// fills them after setup returns.
Runner SetupPack(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<PackOptions>();
    CLI::App* sub = app.add_subcommand("pack", "Write the files of a folder tree as a GOB container");
    sub->add_option("DIR", opt->folder, "Folder to pack (every regular file below it)")->required();
    sub->add_option("OUT", opt->out, "GOB or GOO file to write")->required();
    sub->footer(
        "Entries are named by their path below DIR with '\\' between folders, in byte order of those\n"
        "names. Links to files inside DIR are packed with their target's bytes; links to folders are\n"
        "not followed. pack stops, naming the file, and writes nothing when a file or folder below DIR\n"
        "cannot be read, a link leads outside DIR or nowhere, a name is longer than 127 bytes, or two\n"
        "files would get one name (a file \"a\\b.mat\" and a file b.mat in a folder a); on Windows also\n"
        "for a name Windows cannot open as it is listed (one holding < > | \" ? * :, ending in a dot or\n"
        "a space, or a device name such as con.mat) and for a path of 260 characters or more. The\n"
        "container is written whole or not at all.");
    return [opt](const Notifier&) -> int {
        // The output name is checked before the folder is walked, so a wrong extension fails at
        // once without reading any file.
        RequireGobName(opt->out);
        // CollectGobSources gathers every source first and WriteGob writes them afterwards. The
        // count printed is the number of sources gathered.
        const std::vector<GobSource> sources = CollectGobSources(opt->folder, opt->out);
        WriteGob(opt->out, sources);
        std::printf("Packed %zu files into %s\n", sources.size(), EscapeControlChars(opt->out).c_str());
        return kExitOk;
    };
}

Runner SetupReplace(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<ReplaceOptions>();
    CLI::App* sub =
        app.add_subcommand("replace", "Write a GOB or GOO container again with one entry replaced or added");
    sub->add_option("CONTAINER", opt->container, "GOB or GOO container")->required();
    sub->add_option("STORED-NAME", opt->storedName, "Entry name inside the container, e.g. mat\\wall.mat")
        ->required();
    sub->add_option("FILE", opt->file, "File whose bytes the entry gets")->required();
    sub->add_option("--out", opt->out, "Container to write (default: CONTAINER itself)");
    sub->footer(
        "The first entry of that exact name is replaced; without one, the entry is added at the\n"
        "end. Every other entry is copied byte for byte. STORED-NAME is a path below the\n"
        "container's root: one that starts with '\\', '/' or a drive (C:), or has an empty, \".\" or\n"
        "\"..\" part, is refused. The container is written whole or not at all.");
    return [opt](const Notifier&) -> int {
        // Both names are checked before ReplaceInGob reads anything, so a bad --out is refused
        // even when CONTAINER is fine.
        RequireGobName(opt->container);
        if (!opt->out.empty()) RequireGobName(opt->out);
        // ReplaceInGob returns true when an entry of that name was replaced and false when one was
        // added, which picks the verb printed.
        const bool replaced = ReplaceInGob(opt->container, opt->storedName, opt->file, opt->out);
        // The path shown is the one written: --out when given, the container otherwise. Both names
        // are escaped so control characters in them cannot reach the terminal.
        std::printf("%s %s in %s\n", replaced ? "Replaced" : "Added",
                    EscapeControlChars(opt->storedName).c_str(),
                    EscapeControlChars(opt->out.empty() ? opt->container : opt->out).c_str());
        return kExitOk;
    };
}

} // namespace veldo::cli
