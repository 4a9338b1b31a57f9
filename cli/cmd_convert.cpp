// veldo-cli export: MAT textures to texture scripts with BMPs (or PNGs).
// veldo-cli build: texture scripts back to MAT textures.
#include "cli/Commands.h"
#include "cli/Utf8Args.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Util.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace veldo::cli {

namespace {

struct ExportOptions {
    std::vector<std::string> files;
    std::string out;
    std::string cmp;
    std::string imageFormat = "bmp";
};

struct BuildOptions {
    std::vector<std::string> scripts;
    std::string out;
};

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
}

} // namespace

Runner SetupExport(CLI::App& app, const ProgramOptions& program) {
    auto opt = std::make_shared<ExportOptions>();
    CLI::App* sub =
        app.add_subcommand("export", "Write MAT textures as texture scripts with one BMP per cell and mip");
    sub->add_option("FILE", opt->files, "MAT texture(s)")->required()->check(ExistingUtf8File);
    sub->add_option("--out", opt->out,
                    "Name of the MAT the script stands for (DIR/NAME.mat); one input only");
    sub->add_option("--cmp", opt->cmp, "CMP colour map for 8-bit textures (default: the built-in one)")
        ->check(ExistingUtf8File);
    sub->add_option("--image-format", opt->imageFormat, "Picture files the script names: bmp or png")
        ->check(CLI::IsMember({"bmp", "png"}));
    return [opt, &program](const Notifier&) -> int {
        if (!opt->out.empty() && opt->files.size() > 1)
            throw CLI::ValidationError("--out", "takes one input file only");
        const bool png = opt->imageFormat == "png";
        TCMP cmp;
        if (!opt->cmp.empty()) cmp.LoadCMPFromFile(opt->cmp, 0);
        for (const std::string& file : opt->files) {
            TMAT mat(TFormat::BMP);
            mat.budget = program.PixelBudget();
            mat.SetCMP(cmp.GetRGB());
            const std::string target = opt->out.empty() ? file : opt->out;
            // Sizes first (a file the reader refuses is refused before any
            // check of the target), then each level straight to its image.
            const TMatLevels texture = mat.LoadHeadersFromFile(file, 0);
            MtsWriter writer(texture.array, texture.mips, target,
                             png ? ImageFileKind::Png : ImageFileKind::Bmp);
            mat.LoadLevelsFromFile(
                file, 0, [&](int cell, int level, const Raster& image) { writer.Level(cell, level, image); });
            writer.Commit();
            PrintLine(std::string(png ? "Saved MTS and png(s): " : "Saved MTS and bmp(s): ") +
                      EscapeControlChars(PathFileName(target)));
        }
        return kExitOk;
    };
}

Runner SetupBuild(CLI::App& app, const ProgramOptions& program) {
    auto opt = std::make_shared<BuildOptions>();
    CLI::App* sub = app.add_subcommand("build", "Write the MAT textures that texture scripts describe");
    sub->add_option("SCRIPT", opt->scripts, "Texture script(s) (.veldos)")
        ->required()
        ->check(ExistingUtf8File);
    sub->add_option("--out", opt->out,
                    "MAT file to write (default: the script's folder and its FILENAME); one input only");
    return [opt, &program](const Notifier& notify) -> int {
        if (!opt->out.empty() && opt->scripts.size() > 1)
            throw CLI::ValidationError("--out", "takes one input file only");
        for (const std::string& script : opt->scripts) {
            limits::PixelBudget budget = program.PixelBudget();
            PrintLine("Saved MAT: " +
                      EscapeControlChars(BuildMatFromScript(script, opt->out, &budget, notify)));
        }
        return kExitOk;
    };
}

} // namespace veldo::cli
