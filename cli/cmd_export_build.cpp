// veldo-cli export: MAT textures to texture scripts with BMPs (or PNGs).
// veldo-cli build: texture scripts back to MAT textures.
#include "cli/Commands.h"
#include "cli/Utf8Args.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace veldo::cli {

namespace {

struct ExportOptions {
    std::vector<std::string> files;
    std::string out;
    std::string cmp;
    std::string imageFormat = "bmp";
    unsigned jobs = 1;
};

struct BuildOptions {
    std::vector<std::string> scripts;
    std::string out;
    unsigned jobs = 1;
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
    AddJobsOption(sub, opt->jobs);
    return [opt, &program](const Notifier&) -> int {
        if (!opt->out.empty() && opt->files.size() > 1)
            throw CLI::ValidationError("--out", "takes one input file only");
        const bool png = opt->imageFormat == "png";
        TCMP cmp;
        if (!opt->cmp.empty()) cmp.LoadCMPFromFile(opt->cmp, 0);
        // Textures are read and their files written unseen on the workers, and
        // put in place here in input order, a group at a time (see
        // CommitGroup), each log line once its files are in place; the first
        // that fails stops the run.
        CommitGroup group;
        struct Exported {
            StagedMts mts;
            std::string line;
        };
        RunInOrder(
            opt->files.size(), JobsWithinOpenFileLimit(opt->jobs, kFilesPerTexture),
            [&](std::size_t i, unsigned) {
                const std::string& file = opt->files[i];
                TMAT mat(TFormat::BMP);
                mat.budget = program.PixelBudget();
                mat.SetCMP(cmp.GetRGB());
                const std::string target = opt->out.empty() ? file : opt->out;
                // Sizes first (a file the reader refuses is refused before any
                // check of the target), then each level straight to its image.
                TMatLevels texture = mat.LoadHeadersFromFile(file, 0);
                StagedMts mts(std::move(texture.array), std::move(texture.mips), target,
                              png ? ImageFileKind::Png : ImageFileKind::Bmp);
                mat.LoadLevelsFromFile(file, 0, [&](int cell, int level, const Raster& image) {
                    mts.Level(cell, level, image);
                });
                return Exported{std::move(mts),
                                std::string(png ? "Saved MTS and png(s): " : "Saved MTS and bmp(s): ") +
                                    EscapeControlChars(PathFileName(target))};
            },
            [&](std::size_t, Exported exported) {
                group.Add(exported.mts.Finish(), [line = std::move(exported.line)] { PrintLine(line); });
            },
            nullptr, [&] { group.Commit(); });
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
    AddJobsOption(sub, opt->jobs);
    return [opt, &program](const Notifier& notify) -> int {
        if (!opt->out.empty() && opt->scripts.size() > 1)
            throw CLI::ValidationError("--out", "takes one input file only");
        // Scripts are read and their MATs written unseen on the workers, and
        // put in place here in input order, a group at a time (see
        // CommitGroup), each log line once its MAT is in place after the
        // notices its reading raised (those of a script that failed too); the
        // first that fails stops the run.
        CommitGroup group;
        struct Built {
            std::optional<StagedMat> mat;
            DeferredNotices notices;
            std::exception_ptr error;
        };
        RunInOrder(
            opt->scripts.size(), JobsWithinOpenFileLimit(opt->jobs, 1),
            [&](std::size_t i, unsigned) {
                limits::PixelBudget budget = program.PixelBudget();
                Built built;
                try {
                    built.mat.emplace(
                        StageMatFromScript(opt->scripts[i], opt->out, &budget, built.notices.notifier()));
                } catch (...) {
                    built.error = std::current_exception();
                }
                return built;
            },
            [&](std::size_t, Built built) {
                const auto tell = [&notify, notices = std::move(built.notices)] { notices.Replay(notify); };
                if (built.error) group.Fail(built.error, tell);
                group.Add(
                    built.mat->files(),
                    [tell, line = "Saved MAT: " + EscapeControlChars(built.mat->path())] {
                        tell();
                        PrintLine(line);
                    },
                    tell);
            },
            nullptr, [&] { group.Commit(); });
        return kExitOk;
    };
}

} // namespace veldo::cli
