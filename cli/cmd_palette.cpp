// veldo-cli palette: a colour map's palette as PAL, ACT or GPL.
#include "cli/Commands.h"

#include "colormap/ColorMap.h"
#include "model/Errors.h"
#include "model/Util.h"

#include <memory>

namespace veldo::cli {

namespace {

struct PaletteOptions {
    std::string cmp;
    std::string out;
    long long offset = 0;
    // light stays -1 when --light is not given, which skips the remap. A given value is held to
    // 0..63 by the Range check.
    int light = -1;
};

} // namespace

Runner SetupPalette(CLI::App& app, const ProgramOptions&) {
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
    return [opt](const Notifier&) -> int {
        TCMP cmp;
        // The colour map is read from its offset in the file, which is 0 for a CMP file on its
        // own.
        cmp.LoadCMPFromFile(opt->cmp, opt->offset);
        // The remap is done before saving, so the exported palette is the one at that light level.
        if (opt->light >= 0) cmp.LightLevelRemap(opt->light);
        // The extension is upper-cased, so .pal, .Pal and .PAL all choose the JASC writer. Any
        // other extension throws, quoting it as given.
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
