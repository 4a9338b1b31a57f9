// veldo-cli list: the entries of a GOB, GOO or BAF container.
// veldo-cli extract: every MAT of a container to texture scripts with BMPs.
#include "cli/Commands.h"
#include "cli/Json.h"

#include "containers/ContainerIndex.h"
#include "containers/Extraction.h"
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#if defined(_WIN32)
#include <io.h>
#define VELDO_ISATTY _isatty
#else
#include <unistd.h>
#define VELDO_ISATTY isatty
#endif

namespace veldo::cli {

namespace {

struct ListOptions {
    std::string container;
    std::string ext = ".MAT";
    bool all = false;
    bool json = false;
};

// What one extraction may write before it is refused: a few hundred KB of MAT
// headers can announce tens of thousands of BMPs. Room for a level's
// textures; a container of a whole game's textures may need --max-files raised.
constexpr std::uint64_t kDefaultMaxFiles = kDefaultMaxExtractFiles;
constexpr std::uint64_t kDefaultMaxBytes = kDefaultMaxExtractBytes;

struct ExtractOptions {
    std::string container;
    std::string cmpContainer;
    std::string cmp;
    std::uint64_t maxFiles = kDefaultMaxFiles;
    std::uint64_t maxBytes = kDefaultMaxBytes;
    unsigned jobs = 1;
};

// The entries of a container of the given extension, by the container's kind.
TFileOffsets ReadContainer(const std::string& container, const std::string& ext, const Notifier& notify) {
    if (!FileExists(container)) throw Exception("container file not found");
    const ContainerKind kind = KindOf(container);
    TFileOffsets offsets;
    if (HasGobDirectory(kind))
        ReadGOBFileOffsets(container, ext, offsets, notify);
    else if (kind == ContainerKind::Baf)
        ReadBAFFileOffsets(container, ext, offsets);
    else
        throw Exception(container + " is not a container (.gob, .goo or .baf)");
    return offsets;
}

// An unsigned option given a negative number would wrap around to a huge one.
std::string NotNegative(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t");
    return first != std::string::npos && value[first] == '-' ? "must not be negative" : std::string();
}

// A byte count for people: "13.8 MiB (14472011 bytes)".
std::string SizeText(std::uint64_t bytes) {
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units))
        value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return std::string(text) + " (" + std::to_string(bytes) + " bytes)";
}

// Refuses, before anything is written, an extraction larger than the limits.
void RequireWithinLimits(const ExtractionSize& size, const ExtractOptions& opt) {
    const bool files = size.files > opt.maxFiles, bytes = size.bytes > opt.maxBytes;
    if (!files && !bytes) return;
    std::string limits;
    if (files) limits = "--max-files " + std::to_string(opt.maxFiles);
    if (files && bytes) limits += " and ";
    if (bytes) limits += "--max-bytes " + std::to_string(opt.maxBytes);
    throw Exception("extracting this container would write " + std::to_string(size.files) + " files, " +
                    SizeText(size.bytes) + " in all, more than " + limits +
                    (files && bytes ? " allow" : " allows") + "; nothing was written. Raise " +
                    (files && bytes ? "them"
                     : files        ? "--max-files"
                                    : "--max-bytes") +
                    " to extract it");
}

// The listing goes out in pieces of about 60 KB as the directory is read.
constexpr std::size_t kListFlushAt = std::size_t(60) << 10;
bool FlushListed(std::string& out) {
    if (out.size() >= kListFlushAt) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    return true;
}

} // namespace

Runner SetupList(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<ListOptions>();
    CLI::App* sub =
        app.add_subcommand("list", "List the entries of a GOB, GOO or BAF container: name, tab, offset");
    sub->add_option("CONTAINER", opt->container, "GOB, GOO or BAF container")->required();
    CLI::Option* ext =
        sub->add_option("--ext", opt->ext, "Entries of this file type (default .MAT); empty: every entry");
    sub->add_flag("--all", opt->all, "Every entry, whatever its type (as --ext '')")->excludes(ext);
    sub->add_flag("--json", opt->json,
                  "Print one JSON document: container, ext, entries (name, offset), count");
    return [opt](const Notifier& notify) -> int {
        if (opt->all) opt->ext.clear();
        // The names FileOffsetsToList gives (up to the first empty one),
        // printed as the directory is read, through one buffer.
        std::string out;
        out.reserve(kListFlushAt + 256);
        std::size_t listed = 0;
        auto print = [&](std::string_view name, std::int32_t offset) {
            if (name.empty()) return false;
            if (opt->json) {
                ListJsonEntry(out, name, offset, listed++ == 0);
                return FlushListed(out);
            }
            // Names are outside input: a TAB, LF or ESC in one must not forge
            // lines or reach the terminal.
            if (HasControlChar(name))
                out += EscapeControlChars(name);
            else
                out.append(name);
            char number[16];
            const auto end = std::to_chars(number, number + sizeof number, offset).ptr;
            out += '\t';
            out.append(number, end);
            out += '\n';
            ++listed;
            return FlushListed(out);
        };
        if (opt->json) out = ListJsonStart(opt->container, opt->ext);
        if (HasGobDirectory(KindOf(opt->container)) && FileExists(opt->container)) {
            FileSource f(opt->container);
            ScanGOBDirectory(f, opt->container, opt->ext, print);
        } else {
            for (const TFileOffset& entry : ReadContainer(opt->container, opt->ext, notify))
                if (!print(entry.filename(), entry.offset)) break;
        }
        if (!listed) Notify(notify, "No Files found in container array");
        if (opt->json) out += ListJsonEnd(listed);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return kExitOk;
    };
}

Runner SetupExtract(CLI::App& app, const ProgramOptions&) {
    auto opt = std::make_shared<ExtractOptions>();
    CLI::App* sub = app.add_subcommand(
        "extract",
        "Extract every MAT of a container to a texture script with BMPs beside the container.\n"
        "Textures whose output names would collide (a.b.mat and ab.mat, A.mat and a.mat, Ü.mat and\n"
        "ü.mat, one\\x.mat and two\\x.mat: case is folded as Windows and macOS fold it, on every system)\n"
        "are saved under names with _2, _3, ... added, as the log line says. Names Windows cannot create\n"
        "are saved in a safe form, on every system: each of < > | \" ? * becomes _, and a device name gets\n"
        "_ after it (con.mat is saved as con_.mat, lpt1.mat as lpt1_.mat). Entries whose\n"
        "names hold control characters are skipped with a warning (exit status 1). A texture that cannot\n"
        "be read stops the run: the textures before it are written, none after it (textures the workers\n"
        "had begun past it are finished and dropped unwritten). 8-bit textures whose level colour map the "
        "container lacks (one packed\n"
        "from a folder of MATs has none) take the built-in colour map, with a notice.");
    sub->add_option("CONTAINER", opt->container, "GOB, GOO or BAF container")->required();
    sub->add_option("--cmp-container", opt->cmpContainer,
                    "GOB or GOO whose colour maps the textures' levels use (default: the container itself)");
    sub->add_option("--cmp", opt->cmp,
                    "CMP colour map for every 8-bit texture that takes its level's colours (instead of the "
                    "level colour maps)")
        ->check(CLI::ExistingFile);
    sub->add_option("--max-files", opt->maxFiles,
                    "Refuse, before writing anything, an extraction of more files than this (default " +
                        std::to_string(kDefaultMaxFiles) + ")")
        ->check(NotNegative);
    sub->add_option(
           "--max-bytes", opt->maxBytes,
           "Refuse, before writing anything, an extraction of more bytes than this; KB, MB, GB (1000s) or "
           "KiB, MiB, GiB (1024s) may follow the number (default 1GiB)")
        ->check(NotNegative)
        ->transform(CLI::AsSizeValue(true));
    AddJobsOption(sub, opt->jobs);
    return [opt](const Notifier& notify) -> int {
        if (!opt->cmp.empty() && !opt->cmpContainer.empty())
            throw CLI::ValidationError("--cmp", "give --cmp or --cmp-container, not both");
        const TFileOffsets mats = ReadContainer(opt->container, ".MAT", notify);
        const std::string cmpContainer = opt->cmpContainer.empty() ? opt->container : opt->cmpContainer;
        TFileOffsets cmps;
        if (HasGobDirectory(KindOf(cmpContainer)) && opt->cmp.empty())
            ReadGOBFileOffsets(cmpContainer, ".CMP", cmps, notify);

        const std::vector<std::string> names = FileOffsetsToList(mats, notify);
        // What the MATs' headers say would be written, before anything is.
        RequireWithinLimits(PlanExtraction(opt->container, mats), *opt);

        const bool progress = VELDO_ISATTY(2);
        auto clearProgress = [progress] {
            if (progress) std::fprintf(stderr, "\r\033[K");
        };
        std::printf("%zu File(s) selected to convert\n", names.size());
        std::fflush(stdout);
        // No texture of this run writes over another; the containers are
        // opened and each colour map read once for the whole run.
        const unsigned jobs = JobsWithinOpenFileLimit(opt->jobs, kFilesPerTexture);
        ContainerExtraction extraction(opt->container, cmps, cmpContainer, notify, opt->cmp, jobs);
        // Names are given in input order before any texture is read, so that
        // the workers can write each texture's files under its own name; the
        // run stops at the first texture that fails, so a name given past it
        // names nothing written.
        std::vector<std::string> targets(names.size()); // empty for a refused entry
        for (std::size_t i = 0; i < names.size(); ++i)
            if (ExtractionRefusal(names[i]).empty()) targets[i] = extraction.Name(mats[i]);
        std::size_t refused = 0;
        // Textures are read and their files written unseen by the workers,
        // and put in place here in input order, a group at a time: when the
        // next texture is not ready yet, when the group is full, before an
        // error and at the end. Each texture's log line comes once its files
        // are in place. As in the desktop program the run stops at the
        // first texture that cannot be read or written: what was put in place
        // stays whole, nothing after it is.
        CommitGroup group;
        const auto print = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        RunInOrder(
            names.size(), jobs,
            [&](std::size_t i, unsigned worker) -> std::optional<ContainerExtraction::Staged> {
                if (targets[i].empty()) return std::nullopt;
                // Each entry from its own offset: entries whose file-name
                // parts match are still different textures.
                return extraction.Stage(mats[i], targets[i], worker);
            },
            [&](std::size_t i, std::optional<ContainerExtraction::Staged> staged) {
                const std::string shown = EscapeControlChars(names[i]);
                if (progress)
                    std::fprintf(stderr, "\r[%zu/%zu] %s\033[K", i + 1, names.size(), shown.c_str());
                // A name that cannot be written is skipped, the others still
                // extracted: the texture's data may be fine, and the rest of
                // the container is no less wanted for one odd name.
                if (!staged) {
                    ++refused;
                    group.Add([&, i] {
                        clearProgress();
                        Notify(notify, ExtractionRefusal(names[i]));
                    });
                    return;
                }
                // The message says which texture failed.
                extraction.Commit(std::move(*staged), group, print, [&, shown] {
                    clearProgress();
                    try {
                        throw;
                    } catch (const Exception& e) {
                        throw Exception(shown + ": " + e.what());
                    }
                });
            },
            nullptr, [&] { group.Commit(); });
        clearProgress();
        std::printf("-Done-\n");
        std::fflush(stdout);
        if (refused)
            throw Exception(std::to_string(refused) + " of " + std::to_string(names.size()) +
                            " textures were not extracted (see the warnings above)");
        return kExitOk;
    };
}

} // namespace veldo::cli
