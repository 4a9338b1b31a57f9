// veldo-cli index: every texture of a game's containers, from their headers.
// veldo-cli diff: what one container or folder of textures changes in another.
#include "cli/Commands.h"
#include "cli/Json.h"

#include "containers/DiffReport.h"
#include "containers/GameIndex.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

namespace veldo::cli {

namespace {

// Filled in by CLI11 while the command line is parsed. An empty filter keeps every texture, and
// json switches the listing from tab-separated lines to one JSON document.
struct IndexOptions {
    std::vector<std::string> paths;
    std::string filter;
    bool json = false;
};

// OLD and NEW are the two paths compared. An empty report means no HTML page is written.
struct DiffOptions {
    std::string before, after;
    std::string report;
};

// Writes the bytes as they are through fwrite, so a % in a name is never read as a format and the
// whole string goes out.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

// The options sit in a shared_ptr that the returned runner captures, because CLI11 fills them in
// after this function has returned and the runner reads them later.
Runner SetupIndex(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<IndexOptions>();
    CLI::App* sub = app.add_subcommand(
        "index",
        "List every texture of a game: the MATs of each GOB, GOO and BAF container and the loose MATs\n"
        "below the folders given (or the containers named), one line each, tab-separated: stored name,\n"
        "container, offset, format, width x height, cells, mips, the level colour map it takes (or\n"
        "\"none needed\"), and the other containers that hold the same name (\"also in: ...\").\n"
        "Only the headers are read. A MAT whose headers cannot be read is named in a warning and\n"
        "left out (exit status 1).");
    sub->add_option("PATH", opt->paths, "Game folders, containers or MAT files")->required();
    sub->add_option("--filter", opt->filter,
                    "Only stored names matching this pattern (* and ?, without regard to case)");
    sub->add_flag("--json", opt->json,
                  "One JSON document: {\"textures\": [{\"name\", \"container\", \"offset\", \"format\", "
                  "\"width\", \"height\", \"cells\", \"mips\", \"cmp\", \"also_in\": [...]}]}");
    return [opt](const Notifier& notify) -> int {
        std::vector<IndexedTexture> textures;
        std::size_t broken = 0;
        // Files are indexed in the order FindGameFiles gives them, and that order is the path
        // order the also-in lists keep.
        for (const std::string& file : FindGameFiles(opt->paths)) {
            IndexGameFile(
                file,
                [&](IndexedTexture&& t) {
                    // The filter is applied as each texture arrives, so textures it drops never
                    // enter the also-in lists either.
                    if (opt->filter.empty() || GlobMatches(opt->filter, t.name))
                        textures.push_back(std::move(t));
                },
                [&](const IndexedTexture& t, const std::string& error) {
                    // A texture whose headers fail is warned about here, naming its container and
                    // offset, and counted. The count decides the error thrown after the listing.
                    Notify(notify, EscapeControlChars(t.name) + " in " + t.container + " at " +
                                       std::to_string(t.offset) + ": " + error);
                    ++broken;
                });
        }
        // Where else each name occurs, by container, in path order.
        std::unordered_map<std::string, std::vector<const std::string*>> holders;
        // A container is appended only when it differs from the last one listed for that key, so a
        // name held twice in a row by one container gives that container one entry. For example,
        // wall.mat in a.gob, a.gob, then b.gob yields [a.gob, b.gob]. The pointers point into
        // textures, which must not grow from here on.
        for (const IndexedTexture& t : textures) {
            auto& list = holders[TextureKey(t.name)];
            if (list.empty() || *list.back() != t.container) list.push_back(&t.container);
        }
        // Every texture's key is already in holders, so the lookup adds nothing. The result is
        // that key's containers without the texture's own, in the same order.
        const auto elsewhere = [&](const IndexedTexture& t) {
            std::vector<const std::string*> others;
            for (const std::string* c : holders[TextureKey(t.name)])
                if (*c != t.container) others.push_back(c);
            return others;
        };

        std::string out;
        if (opt->json) {
            out = "{\"textures\": [";
            for (std::size_t i = 0; i < textures.size(); ++i) {
                const IndexedTexture& t = textures[i];
                // Each object starts on its own indented line: the first after the opening
                // bracket, the rest after a comma.
                out += i ? ",\n  " : "\n  ";
                out += "{\"name\": " + JsonString(t.name) + ", \"container\": " + JsonString(t.container) +
                       ", \"offset\": " + std::to_string(t.offset) +
                       ", \"format\": " + JsonString(FormatName(t.format)) +
                       ", \"width\": " + std::to_string(t.width) +
                       ", \"height\": " + std::to_string(t.height) +
                       ", \"cells\": " + std::to_string(t.cells) + ", \"mips\": " + std::to_string(t.mips) +
                       ", \"cmp\": " + JsonString(t.cmp) + ", \"also_in\": [";
                const auto others = elsewhere(t);
                for (std::size_t k = 0; k < others.size(); ++k)
                    out += (k ? ", " : "") + JsonString(*others[k]);
                out += "]}";
            }
            // With no textures the document closes on the same line, as {"textures": []}.
            out += textures.empty() ? "]}\n" : "\n]}\n";
            Print(out);
        } else {
            for (const IndexedTexture& t : textures) {
                // Names and containers are escaped so a tab or line break in them cannot make
                // extra columns or lines. The fields are joined with tabs in the order the help
                // lists the columns.
                out += EscapeControlChars(t.name) + '\t' + EscapeControlChars(t.container) + '\t' +
                       std::to_string(t.offset) + '\t' + FormatName(t.format) + '\t' + t.SizeText() + '\t' +
                       std::to_string(t.cells) + '\t' + std::to_string(t.mips) + '\t' + t.cmp;
                const auto others = elsewhere(t);
                for (std::size_t k = 0; k < others.size(); ++k)
                    out += (k ? ", " : "\talso in: ") + EscapeControlChars(*others[k]);
                out += '\n';
                // Output is flushed once the buffer passes 61440 bytes (60 << 10), so a large
                // game's listing does not sit whole in memory.
                if (out.size() > (std::size_t(60) << 10)) {
                    Print(out);
                    out.clear();
                }
            }
            Print(out);
        }
        // Thrown only after everything readable has been printed, so the listing comes out before
        // the error report.
        if (broken)
            throw Exception(std::to_string(broken) + " textures could not be read (see the warnings below)");
        return kExitOk;
    };
}

Runner SetupDiff(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<DiffOptions>();
    CLI::App* sub = app.add_subcommand(
        "diff",
        "Compare two containers (or two folders of containers and MATs) texture by texture, matched by\n"
        "stored name without regard to case: the textures added, removed and changed, a changed one with\n"
        "what changed (format, size, cells, mips, records, palette, and the texels that differ per cell\n"
        "and level); identical ones are counted. Within a folder the first container in path order holds\n"
        "a name. Exit status 0 when both hold the same textures, 1 when they differ, 2 on trouble.");
    sub->add_option("OLD", opt->before, "The container or folder compared against")->required();
    sub->add_option("NEW", opt->after, "The container or folder that changes it")->required();
    sub->add_option("--report", opt->report,
                    "Also write a self-contained HTML page with each changed texture before, after and "
                    "where it differs, as the game shows it");
    // Any std::exception is caught and reported as kExitUsage. This keeps trouble apart from
    // kExitFailure, which here means only that the two sides differ.
    return [opt](const Notifier&) -> int {
        try {
            const GameSide before = ReadGameSide({opt->before});
            const GameSide after = ReadGameSide({opt->after});
            const GameDiff diff = CompareGames(before, after);
            std::string out;
            for (const TextureChange& c : diff.changed) {
                out += "changed\t" + EscapeControlChars(c.name) + '\t';
                out += c.Text("->", true) + '\n';
            }
            for (const IndexedTexture* t : diff.added)
                out +=
                    "added\t" + EscapeControlChars(t->name) + '\t' + EscapeControlChars(t->container) + '\n';
            for (const IndexedTexture* t : diff.removed)
                out += "removed\t" + EscapeControlChars(t->name) + '\t' + EscapeControlChars(t->container) +
                       '\n';
            out += std::to_string(diff.identical) + " identical, " + std::to_string(diff.changed.size()) +
                   " changed, " + std::to_string(diff.added.size()) + " added, " +
                   std::to_string(diff.removed.size()) + " removed\n";
            // The report is written before anything is printed, so if writing it throws, stdout
            // stays empty and the run ends with kExitUsage.
            if (!opt->report.empty())
                WriteFileAtomic(opt->report, DiffReportHtml(diff, opt->before, opt->after));
            Print(out);
            return diff.Same() ? kExitOk : kExitFailure;
        } catch (const std::exception& e) {
            PrintError("diff", EscapeControlChars(e.what()));
            return kExitUsage;
        }
    };
}

} // namespace veldo::cli
