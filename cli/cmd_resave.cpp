// veldo-cli resave: a MAT read and written again, as the desktop program's
// "Save Image As" MAT does. A texture read from a game file keeps its records,
// so the file written is the same, byte for byte, unless the reader had to
// mend it; --format writes it in another format of the same pixel kind.
#include "cli/Commands.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "model/Errors.h"
#include "model/Util.h"

#include <cstdio>
#include <memory>

namespace veldo::cli {

namespace {
struct ResaveOptions {
    std::string file;
    std::string out;
    std::string format;
};
} // namespace

Runner SetupResave(CLI::App& app, const ProgramOptions& program) {
    auto opt = std::make_shared<ResaveOptions>();
    CLI::App* sub =
        app.add_subcommand("resave", "Read a MAT texture and write it again through Veldo's writer");
    sub->add_option("FILE", opt->file, "MAT texture")->required();
    sub->add_option("--out", opt->out, "MAT file to write")->required();
    sub->add_option("--format", opt->format, "Format name to write in (default: the texture's own)");
    return [opt, &program](const Notifier&) -> int {
        TMAT reader(TFormat::BMP);
        reader.budget = program.PixelBudget();
        reader.SetCMP(TCMP().GetRGB());
        TBMPARRAY array = reader.LoadFromFile(opt->file, 0);
        if (!opt->format.empty()) array.fmt(opt->format);
        if (UpperCase(PathExtension(opt->out)) != ".MAT")
            throw Exception("Save MAT wrong file type " + opt->out);
        const std::string written = TMAT::CreateFromBMPArray(array).SaveMat(opt->out);
        std::printf("Saved MAT: %s\n", EscapeControlChars(written).c_str());
        return kExitOk;
    };
}

} // namespace veldo::cli
