// veldo-cli info FILE.mat: the header report of a MAT texture.
#include "cli/Commands.h"
#include "cli/Json.h"

#include "formats/Mat.h"

#include <cstdio>
#include <memory>

namespace veldo::cli {

namespace {
// The MAT may sit inside a larger file. offset is where its bytes begin, kept non-negative by the
// option check, and 0 for a file that is a MAT alone.
struct InfoOptions {
    std::string file;
    long long offset = 0;
    bool json = false;
};
} // namespace

Runner SetupInfo(CLI::App& app, const ProgramOptions& program) {
    auto opt = std::make_shared<InfoOptions>();
    CLI::App* sub = app.add_subcommand("info", "Print the header report of a MAT texture, one field a line");
    sub->add_option("FILE", opt->file, "MAT texture (or a container holding one, with --offset)")->required();
    sub->add_option("--offset", opt->offset, "Byte position of the MAT inside the file")
        ->check(CLI::NonNegativeNumber);
    sub->add_flag("--json", opt->json,
                  "Print one JSON document: file, offset, format, header, texture_records, color_records, "
                  "cells, records_not_listed");
    // program is captured by reference, so the ProgramOptions passed in must outlive the runner.
    // Its pixel budget bounds the reader.
    return [opt, &program](const Notifier&) -> int {
        TMAT mat(TFormat::BMP);
        mat.budget = program.PixelBudget();
        // The report needs the headers alone: the pixels are stepped over.
        const TMatLevels levels = mat.LoadHeadersFromFile(opt->file, opt->offset);
        std::string out;
        // The output is either one JSON document built by InfoJson from the same headers, or each
        // line HeadersToJSON gives, ended with a newline.
        if (opt->json)
            out = InfoJson(opt->file, opt->offset, mat, levels);
        else
            for (const std::string& line : mat.HeadersToJSON()) {
                out += line;
                out += '\n';
            }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return kExitOk;
    };
}

} // namespace veldo::cli
