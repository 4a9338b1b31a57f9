// veldo-cli list: the entries of a GOB, GOO or BAF container.
// veldo-cli extract: every MAT of a container to texture scripts with BMPs.
// veldo-cli palette: a colour map's palette as PAL, ACT or GPL.
#include "cli/Commands.h"

#include "colormap/ColorMap.h"
#include "containers/gobgoo.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <io.h>
// One name for the terminal test that extract uses to decide whether to show progress.
#define VELDO_ISATTY _isatty
#else
#include <unistd.h>
#define VELDO_ISATTY isatty
#endif

namespace veldo::cli {

namespace {

struct ListOptions {
    std::string container;
    // With no --ext, list shows the .MAT entries.
    std::string ext = ".MAT";
};

struct ExtractOptions {
    std::string container;
    std::string cmpContainer;
};

struct PaletteOptions {
    std::string cmp;
    std::string out;
    // Byte position where the colour map starts inside the file; 0 for a file that is only a CMP.
    long long offset = 0;
    // -1 means no --light was given, and the palette is written without remapping; a given value
    // is kept in 0..63 by the option's check.
    int light = -1;
};

// The entries of a container of the given extension, by the container's kind.
TFileOffsets ReadContainer(const std::string& container, const std::string& ext) {
    if (!FileExists(container)) throw Exception("container file not found");
    // The kind is told by the extension alone, upper-cased so that "a.gob" and "A.GOB" both match;
    // the contents are not looked at here.
    const std::string kind = UpperCase(PathExtension(container));
    TFileOffsets offsets;
    if (kind == ".GOB" || kind == ".GOO")
        ReadGOBFileOffsets(container, ext, offsets);
    else if (kind == ".BAF")
        ReadBAFFileOffsets(container, ext, offsets);
    else
        throw Exception(container + " is not a container (.gob, .goo or .baf)");
    return offsets;
}

} // namespace

Runner SetupList(CLI::App& app) {
    // The options are held in a shared_ptr because parsing fills them and the returned runner
    // reads them later, after SetupList has returned.
    auto opt = std::make_shared<ListOptions>();
    CLI::App* sub =
        app.add_subcommand("list", "List the entries of a GOB, GOO or BAF container: name, tab, offset");
    sub->add_option("CONTAINER", opt->container, "GOB, GOO or BAF container")->required();
    sub->add_option("--ext", opt->ext, "Entries of this file type (default .MAT)");
    return [opt]() -> int {
        const TFileOffsets offsets = ReadContainer(opt->container, opt->ext);
        std::string out;
        const std::vector<std::string> names = FileOffsetsToList(offsets);
        for (std::size_t i = 0; i < names.size(); ++i)
            out += names[i] + "\t" + std::to_string(offsets[i].offset) + "\n";
        // The whole listing is built first and then written with one fwrite.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return kExitOk;
    };
}

Runner SetupExtract(CLI::App& app) {
    auto opt = std::make_shared<ExtractOptions>();
    CLI::App* sub = app.add_subcommand(
        "extract", "Extract every MAT of a container to a texture script with BMPs beside the container");
    sub->add_option("CONTAINER", opt->container, "GOB, GOO or BAF container")->required();
    sub->add_option("--cmp-container", opt->cmpContainer,
                    "GOB or GOO whose colour maps the textures' levels use (default: the container itself)");
    return [opt]() -> int {
        const TFileOffsets mats = ReadContainer(opt->container, ".MAT");
        // Without --cmp-container, colour maps are looked for in the container being extracted.
        const std::string cmpContainer = opt->cmpContainer.empty() ? opt->container : opt->cmpContainer;
        TFileOffsets cmps;
        const std::string cmpKind = UpperCase(PathExtension(cmpContainer));
        // For a BAF or any other kind, cmps stays empty and no colour maps are read.
        if (cmpKind == ".GOB" || cmpKind == ".GOO") ReadGOBFileOffsets(cmpContainer, ".CMP", cmps);

        const std::vector<std::string> names = FileOffsetsToList(mats);
        // Progress goes to stderr only when it is a terminal, so a redirected log does not fill
        // with carriage-return lines.
        const bool progress = VELDO_ISATTY(2);
        std::printf("%zu File(s) selected to convert\n", names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // "\r" returns to the start of the line and ESC[K clears what is left of it, so each
            // entry, e.g. "[3/40] WALL.MAT", overwrites the one before.
            if (progress) std::fprintf(stderr, "\r[%zu/%zu] %s\033[K", i + 1, names.size(), names[i].c_str());
            const std::string line = ExportMatToMTS(opt->container, names[i], mats, cmps, true, cmpContainer);
            std::printf("%s\n", line.c_str());
            // Flushing after each line lets a pipe see each texture's result as soon as it is
            // done.
            std::fflush(stdout);
        }
        // Clears the last progress line before "-Done-".
        if (progress) std::fprintf(stderr, "\r\033[K");
        std::printf("-Done-\n");
        return kExitOk;
    };
}

Runner SetupPalette(CLI::App& app) {
    auto opt = std::make_shared<PaletteOptions>();
    CLI::App* sub =
        app.add_subcommand("palette", "Write a colour map's palette as JASC PAL, ACT or GIMP GPL");
    sub->add_option("CMP", opt->cmp, "CMP colour map (or a container holding one, with --offset)")
        ->required();
    sub->add_option("--out", opt->out, "Palette file: .pal, .act or .gpl")->required();
    sub->add_option("--light", opt->light, "Light level 0..63 to export the palette at")
        ->check(CLI::Range(0, 63));
    sub->add_option("--offset", opt->offset, "Byte position of the CMP inside the file")
        ->check(CLI::NonNegativeNumber);
    return [opt]() -> int {
        TCMP cmp;
        cmp.LoadCMPFromFile(opt->cmp, opt->offset);
        // The remap is applied before saving, so the palette file holds the colours at that light
        // level.
        if (opt->light >= 0) cmp.LightLevelRemap(opt->light);
        // The output type comes from --out's extension, case ignored; an unknown one throws after
        // the colour map is read but before any file is written.
        const std::string kind = UpperCase(PathExtension(opt->out));
        if (kind == ".PAL")
            cmp.savepal(opt->out);
        else if (kind == ".ACT")
            cmp.saveact(opt->out);
        else if (kind == ".GPL")
            cmp.savegpl(opt->out);
        else
            throw Exception("Unknown palette file type \"" + PathExtension(opt->out) +
                            "\": use .pal, .act or .gpl");
        return kExitOk;
    };
}

} // namespace veldo::cli
