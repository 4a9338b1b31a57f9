// veldo-cli resave: a MAT read and written again, as the desktop program's
// "Save Image As" MAT does. A texture read from a game file keeps its records,
// so the file written is the same, byte for byte, unless the reader had to
// mend it; --format writes it in another format of the same pixel kind.
#include "cli/Commands.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "model/Util.h"
#include "model/WorkerPool.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace veldo::cli {

namespace {
struct ResaveOptions {
    std::vector<std::string> files;
    std::string out;
    std::string outDir;
    std::string format;
    unsigned jobs = 1;
};
} // namespace

Runner SetupResave(CLI::App& app, const ProgramOptions& program) {
    auto opt = std::make_shared<ResaveOptions>();
    CLI::App* sub =
        app.add_subcommand("resave", "Read a MAT texture and write it again through Veldo's writer");
    sub->add_option("FILE", opt->files, "MAT texture(s)")->required();
    CLI::Option* out = sub->add_option("--out", opt->out, "MAT file to write (one input)");
    CLI::Option* outDir =
        sub->add_option("--out-dir", opt->outDir, "Folder to write each MAT into under its own file name")
            ->check(CLI::ExistingDirectory);
    out->excludes(outDir);
    outDir->excludes(out);
    sub->add_option("--format", opt->format, "Format name to write in (default: the texture's own)");
    AddJobsOption(sub, opt->jobs);
    return [opt, &program](const Notifier&) -> int {
        if (opt->out.empty() && opt->outDir.empty())
            throw CLI::ValidationError("--out", "give --out or --out-dir");
        if (!opt->out.empty() && opt->files.size() > 1)
            throw CLI::ValidationError("--out", "takes one input file only (use --out-dir)");
        const std::string folder =
            opt->outDir.empty() || opt->outDir.back() == '/' ? opt->outDir : opt->outDir + "/";
        std::vector<std::string> targets;
        for (const std::string& file : opt->files)
            targets.push_back(opt->out.empty() ? folder + PathFileName(file) : opt->out);
        if (opt->files.size() > 1) RequireDistinctOutputs(opt->files, targets);
        // Textures are read and written unseen on the workers and put in
        // place here in input order, a group at a time (see CommitGroup),
        // each log line once its MAT is in place; the first that fails stops
        // the run.
        CommitGroup group;
        RunInOrder(
            opt->files.size(), JobsWithinOpenFileLimit(opt->jobs, 1),
            [&](std::size_t i, unsigned) {
                TMAT reader(TFormat::BMP);
                reader.budget = program.PixelBudget();
                reader.SetCMP(TCMP().GetRGB());
                TBMPARRAY array = reader.LoadFromFile(opt->files[i], 0);
                if (!opt->format.empty()) array.fmt(opt->format);
                if (UpperCase(PathExtension(targets[i])) != ".MAT")
                    throw Exception("Save MAT wrong file type " + targets[i]);
                StagedMat staged(RenameTildeOne(targets[i]));
                std::vector<std::uint8_t> headers;
                staged.files().Add(staged.path(), TMAT::CreateFromBMPArray(array).MatPieces(headers));
                return staged;
            },
            [&](std::size_t, StagedMat staged) {
                group.Add(staged.files(), [line = "Saved MAT: " + EscapeControlChars(staged.path())] {
                    std::printf("%s\n", line.c_str());
                });
            },
            nullptr, [&] { group.Commit(); });
        return kExitOk;
    };
}

} // namespace veldo::cli
