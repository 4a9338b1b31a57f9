// veldo-cli convert: pictures of any kind (PNG, BMP) to a texture of any MAT
// format, one picture per cell, printing each cell's PSNR against what the
// game will show.
#include "cli/Commands.h"
#include "cli/Utf8Args.h"

#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "containers/ContainerIndex.h"
#include "formats/Bmp.h"
#include "formats/ImageConvert.h"
#include "formats/Mat.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace veldo::cli {

namespace {

struct ConvertCliOptions {
    // The last name is the output unless --out-dir is given, in which case every name is an input.
    std::vector<std::string> files; // the inputs, then the output
    std::string format;
    std::string cmp;
    std::string cmpContainer;
    std::string level;
    int mips = 0;
    std::string dither = "none";
    std::string metric = "rgb";
    std::vector<std::string> exclude;
    std::string outDir;
    // Number of workers for --out-dir; 1 unless -j says otherwise.
    unsigned jobs = 1;
};

// The format by its display name ("8-bit trans INDEXED") or its short name
// (INDEXT), case ignored for the short name.
TFormat ParseFormat(const std::string& text) {
    // A result other than TFormat::BMP is taken as a match on the display name; BMP sends the text
    // on to the short names.
    if (const TFormat f = StrToFormat(text); f != TFormat::BMP) return f;
    static const char* const shortNames[] = {"INDEX",    "INDEXT", "INDEXCMP", "INDEXTCMP",
                                             "COLOR8",   "RGB565", "ARGB1555", "RGBA5551",
                                             "RGBA4444", "RGB888", "RGBA8888"};
    // A short name's place in the list is its TFormat value, so "rgb565" matches at index 5 and
    // gives TFormat(5); the list must keep the enum's order.
    for (std::size_t i = 0; i < std::size(shortNames); ++i)
        if (UpperCase(text) == shortNames[i]) return TFormat(i);
    throw Exception("Unknown texture format \"" + text + "\"");
}

// The palette comes from --cmp read at offset 0, or else from a CMP entry of --cmp-container; with
// neither, the TCMP as constructed gives it.
TCMPPal Palette(const ConvertCliOptions& o, const std::string& outName, const Notifier& notify) {
    TCMP cmp;
    if (!o.cmp.empty()) {
        cmp.LoadCMPFromFile(o.cmp, 0);
    } else if (!o.cmpContainer.empty()) {
        TFileOffsets cmps;
        ReadGOBFileOffsets(o.cmpContainer, ".CMP", cmps, notify);
        // No --level: the name is derived from the output's name. A --level ending in .cmp, any
        // case, such as "foo.CMP", is used as the entry name. Anything else, such as "01", is
        // passed to GetLevelCMPName with the container.
        const std::string name = o.level.empty() ? GetLevelCMPName(outName, o.cmpContainer)
                                 : UpperCase(PathExtension(o.level)) == ".CMP"
                                     ? o.level
                                     : GetLevelCMPName(o.level, o.cmpContainer);
        cmp.LoadCMPFromFile(o.cmpContainer, GetFileOffset(cmps, name));
    }
    return cmp.GetRGB();
}

// The output replaces its file: it must not be one of the inputs, however
// its path is spelled (another relative form, a link to the same file).
void RequireOutputIsNoInput(const std::vector<std::string>& inputs, const std::string& out) {
    for (const std::string& in : inputs) {
        std::error_code ec; // an output that does not exist yet is no input
        // equivalent holds only when both paths exist and name the same file, so "./a.png" and
        // "a.png" are caught as well.
        if (std::filesystem::equivalent(PathFromUtf8(in), PathFromUtf8(out), ec))
            throw CLI::ValidationError("OUT", "the output " + EscapeControlChars(out) + " is the input " +
                                                  EscapeControlChars(in) + "; write to another file");
    }
}

std::string Decibels(double psnr) {
    // PSNR is infinite when the cell is reproduced with no error at all.
    if (std::isinf(psnr)) return "inf dB (exact)";
    char text[32];
    // Two decimals: 38.5 becomes "38.50 dB".
    std::snprintf(text, sizeof text, "%.2f dB", psnr);
    return text;
}

ConvertOptions Options(const ConvertCliOptions& o) {
    ConvertOptions options;
    options.format = ParseFormat(o.format);
    options.mips = o.mips;
    options.quantise.dither = ParseDither(o.dither);
    options.quantise.metric = ParseMetric(o.metric);
    // Each --exclude range is taken out of the allowed palette entries, in the order given.
    for (const std::string& range : o.exclude)
        ExcludePaletteRange(options.quantise.allowed, range);
    return options;
}

void PrintPsnr(std::size_t cell, const std::string& input, double psnr) {
    std::printf("cell %zu: %s: PSNR %s\n", cell, EscapeControlChars(PathFileName(input)).c_str(),
                Decibels(psnr).c_str());
}

// convert --out-dir: each picture a texture of one cell, DIR/<stem>.mat,
// converted on the workers and put in place in input order with its lines
// (and the notices its reading raised); the first that fails stops the run.
int ConvertEach(const ConvertCliOptions& o, const ProgramOptions& program, const Notifier& notify) {
    const ConvertOptions shared = Options(o);
    // outDir is never empty here, because ConvertEach runs only when --out-dir was given; "out"
    // with "in/a.png" gives "out/a.mat".
    const std::string folder = o.outDir.back() == '/' ? o.outDir : o.outDir + "/";
    std::vector<std::string> outputs;
    for (const std::string& in : o.files)
        outputs.push_back(folder + PathChangeExt(PathFileName(in), ".mat"));
    // Only the file name of each input is kept, so pictures of the same name in different folders
    // would share an output; this check runs before any conversion starts.
    RequireDistinctOutputs(o.files, outputs);
    // A worker's result for one picture, handed to the in-order step; error is set instead of mat
    // when anything threw.
    struct Converted {
        std::optional<StagedMat> mat;
        double psnr = 0;
        DeferredNotices notices;
        std::exception_ptr error;
    };
    // Put in place in input order a group at a time (see CommitGroup), each
    // log line once its MAT is in place.
    CommitGroup group;
    // The first callback runs on the workers, the second gets each result in input order, and the
    // last commits whatever the group still holds.
    RunInOrder(
        o.files.size(), JobsWithinOpenFileLimit(o.jobs, 1),
        [&](std::size_t i, unsigned) {
            Converted c;
            try {
                // A copy per job, so the palette set here stays in this picture's options.
                ConvertOptions options = shared;
                if (IsIndexedFormat(options.format))
                    options.palette = Palette(o, outputs[i], c.notices.notifier());
                // Each picture gets a fresh budget from the program options.
                limits::PixelBudget budget = program.PixelBudget();
                std::vector<Raster> picture;
                picture.push_back(ReadPicture(o.files[i], &budget, c.notices.notifier()));
                std::vector<double> psnr;
                const TBMPARRAY array = ConvertToTexture(picture, options, &psnr);
                // One picture gives one cell, so its PSNR is the only one.
                c.psnr = psnr.at(0);
                c.mat.emplace(RenameTildeOne(outputs[i]));
                std::vector<std::uint8_t> headers;
                c.mat->files().Add(c.mat->path(), TMAT::CreateFromBMPArray(array).MatPieces(headers));
            } catch (...) {
                // The exception is kept rather than thrown on the worker, so the in-order step can
                // still replay this picture's notices.
                c.error = std::current_exception();
            }
            return c;
        },
        [&](std::size_t i, Converted c) {
            // The notices are moved into tell, which replays them when it is called later.
            const auto tell = [&notify, notices = std::move(c.notices)] { notices.Replay(notify); };
            if (c.error) group.Fail(c.error, tell);
            group.Add(
                c.mat->files(),
                [&, i, tell, psnr = c.psnr, line = "Saved MAT: " + EscapeControlChars(c.mat->path())] {
                    tell();
                    // Every texture here has a single cell, so it is reported as cell 0.
                    PrintPsnr(0, o.files[i], psnr);
                    std::printf("%s\n", line.c_str());
                },
                tell);
        },
        nullptr, [&] { group.Commit(); });
    return kExitOk;
}

} // namespace

Runner SetupConvert(CLI::App& app, const ProgramOptions& program) {
    // Kept in a shared_ptr so that the options CLI11 fills outlive SetupConvert and reach the
    // runner.
    auto opt = std::make_shared<ConvertCliOptions>();
    CLI::App* sub = app.add_subcommand(
        "convert",
        "Turn pictures (PNG or BMP, any kind) into a texture of any format, one picture per cell, and print\n"
        "each cell's PSNR against what the game will show. 8-bit formats take the nearest colour of the\n"
        "colour map's palette; transparent ones make pixels with alpha below 128 index 0. Mips are made in\n"
        "linear light. With a .png or .bmp output (one input, no mips) the converted picture is written.\n"
        "With --out-dir each picture becomes a texture of its own, converted on as many cores as -j says.");
    // At least one name, with no upper limit; the output is counted among them except with
    // --out-dir.
    sub->add_option("FILES", opt->files, "IN.png|IN.bmp... OUT.mat (with --out-dir: IN.png|IN.bmp... only)")
        ->required()
        ->expected(1, -1);
    sub->add_option("--out-dir", opt->outDir,
                    "Make each picture a texture of its own: DIR/<picture's name>.mat, one cell each")
        ->check(CLI::ExistingDirectory);
    AddJobsOption(sub, opt->jobs);
    sub->add_option(
           "--format", opt->format,
           "Texture format: its name (\"16-bit RGB565\") or INDEX, INDEXT, INDEXCMP, INDEXTCMP, RGB565, "
           "ARGB1555, RGBA5551, RGBA4444, RGB888, RGBA8888")
        ->required();
    sub->add_option("--cmp", opt->cmp, "CMP colour map for 8-bit formats (default: the built-in one)")
        ->check(ExistingUtf8File);
    sub->add_option("--cmp-container", opt->cmpContainer, "GOB or GOO holding the level colour maps")
        ->check(ExistingUtf8File);
    sub->add_option("--level", opt->level,
                    "With --cmp-container: a level's texture name or prefix (\"01\"), or a .cmp entry name "
                    "(default: the output's name)");
    // limits::kMaxMips is the upper bound the help text gives as 3.
    sub->add_option("--mips", opt->mips, "Mips per cell, 0 to 3")->check(CLI::Range(0, limits::kMaxMips));
    sub->add_option("--dither", opt->dither, "none, fs (Floyd-Steinberg) or ordered")
        ->check(CLI::IsMember({"none", "fs", "ordered"}));
    sub->add_option("--metric", opt->metric, "Colour distance for 8-bit formats: rgb or oklab")
        ->check(CLI::IsMember({"rgb", "oklab"}));
    sub->add_option("--exclude", opt->exclude, "Palette entries never chosen: A-B or A (repeatable)");
    // The options are checked against each other before any file is read.
    return [opt, &program](const Notifier& notify) -> int {
        if (!opt->cmp.empty() && !opt->cmpContainer.empty())
            throw CLI::ValidationError("--cmp", "give --cmp or --cmp-container, not both");
        if (!opt->level.empty() && opt->cmpContainer.empty())
            throw CLI::ValidationError("--level", "needs --cmp-container");
        // With --out-dir the OUT checks below do not apply, since every name is an input.
        if (!opt->outDir.empty()) return ConvertEach(*opt, program, notify);
        // With a single name there would be no output left over.
        if (opt->files.size() < 2) throw CLI::ValidationError("FILES", "give the pictures and then OUT.mat");
        const std::string out = opt->files.back();
        // Every name but the last: "a.png b.png t.mat" gives the inputs a.png and b.png and the
        // output t.mat.
        const std::vector<std::string> inputs(opt->files.begin(), opt->files.end() - 1);
        const std::string outKind = UpperCase(PathExtension(out));
        const bool picture = outKind == ".PNG" || outKind == ".BMP";
        if (!picture && outKind != ".MAT")
            throw CLI::ValidationError("OUT", "must end in .mat (or .png/.bmp for one picture)");
        // A picture file holds one cell and no mips.
        if (picture && (inputs.size() != 1 || opt->mips != 0))
            throw CLI::ValidationError("OUT", "a .png or .bmp output takes one input and no mips");
        if (inputs.size() > std::size_t(limits::kMaxCells))
            throw CLI::ValidationError("FILES", "a texture holds at most 16 cells");
        // Checked before anything is read or written, so an input is never overwritten.
        RequireOutputIsNoInput(inputs, out);

        ConvertOptions options = Options(*opt);
        // Only 8-bit indexed formats load a colour map; the others skip that step.
        if (IsIndexedFormat(options.format)) options.palette = Palette(*opt, out, notify);

        // The same budget is passed to every ReadPicture call below.
        limits::PixelBudget budget = program.PixelBudget();
        std::vector<Raster> pictures;
        for (const std::string& in : inputs)
            pictures.push_back(ReadPicture(in, &budget, notify));

        std::vector<double> psnr;
        if (picture) {
            const ConvertedCell cell = ConvertCell(pictures[0], options);
            psnr.push_back(cell.psnr);
            if (outKind == ".PNG") {
                PngWriteOptions png;
                // Only the two transparent indexed formats mark index 0 as the transparent key in
                // the PNG.
                png.transparentKey =
                    options.format == TFormat::INDEXT || options.format == TFormat::INDEXTCMP;
                WritePNG(cell.cell, out, png);
            } else {
                WriteBMP(cell.cell, out);
            }
        } else {
            const TBMPARRAY array = ConvertToTexture(pictures, options, &psnr);
            TMAT::CreateFromBMPArray(array).SaveMat(out);
        }
        // psnr[i] belongs to inputs[i]; a picture output has just one.
        for (std::size_t i = 0; i < psnr.size(); ++i)
            PrintPsnr(i, inputs[i], psnr[i]);
        std::printf("Saved %s: %s\n", picture ? "picture" : "MAT", EscapeControlChars(out).c_str());
        return kExitOk;
    };
}

} // namespace veldo::cli
