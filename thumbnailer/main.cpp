// veldo-thumbnailer: the desktop's thumbnailer of MAT textures.
//
//   veldo-thumbnailer -s SIZE INPUT OUTPUT.png
//
// writes cell 0 of the MAT INPUT as a PNG that fits SIZE x SIZE, as file
// managers following the freedesktop thumbnailer convention call it (see
// packaging/veldo.thumbnailer). Exit status: 0 written; 1 the file could not
// be read as a texture (message on stderr, nothing written); 2 wrong usage;
// 3 the file is of a kind that has no picture (GOB, GOO and BAF containers,
// colour maps, scripts): nothing is written.
#include "Version.h"
#include "formats/Png.h"
#include "formats/Thumbnail.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoPicture = 3;

// A file manager may hand over anything; CPU time is held to a few seconds
// whatever the file (a 4096 x 4096 texture takes well under one).
void LimitCpuTime() {
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 20)) {
        limit.rlim_cur = 20;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur)
            limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CPU, &limit);
    }
#endif
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Veldo thumbnailer: cell 0 of a MAT texture as a PNG for file managers",
                 "veldo-thumbnailer"};
    int size = 128;
    std::string input, output;
    app.add_option("-s,--size", size, "Largest width and height of the thumbnail")
        ->required()
        ->check(CLI::Range(1, 4096));
    app.add_option("INPUT", input, "MAT texture")->required();
    app.add_option("OUTPUT", output, "PNG file to write")->required();
    app.set_version_flag("--version", std::string("veldo-thumbnailer ") + veldo::kVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    LimitCpuTime();
    veldo::RemoveTemporariesOnSignals();

    const std::string kind = veldo::UpperCase(veldo::PathExtension(input));
    if (kind != ".MAT") {
        std::fprintf(stderr, "veldo-thumbnailer: %s: no picture to show for this kind of file\n",
                     veldo::EscapeControlChars(input).c_str());
        return kExitNoPicture;
    }
    try {
        veldo::WritePNG(veldo::MatThumbnail(input, size), output);
        return kExitOk;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldo-thumbnailer: %s: %s\n", veldo::EscapeControlChars(input).c_str(),
                     veldo::EscapeControlChars(e.what()).c_str());
    }
    return kExitFailure;
}
