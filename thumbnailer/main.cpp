// veldo-thumbnailer: the desktop's thumbnailer of MAT textures.
//
//   veldo-thumbnailer -s SIZE INPUT OUTPUT.png
//
// writes cell 0 of the MAT INPUT as a PNG that fits SIZE x SIZE, as file
// managers following the freedesktop thumbnailer convention call it (see
// packaging/veldo.thumbnailer). Exit status: 0 written; 1 the file could not
// be read as a texture (message on stderr, nothing written); 2 wrong usage;
// 3 the file does not begin with the "MAT " tag, whatever its name (GOB, GOO
// and BAF containers, colour maps, scripts, MATLAB .mat files): nothing is
// written.
#include "Version.h"
#include "formats/Png.h"
#include "formats/Thumbnail.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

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

constexpr const char* kUsage =
    "Veldo thumbnailer: cell 0 of a MAT texture as a PNG for file managers\n"
    "Usage: veldo-thumbnailer -s SIZE INPUT OUTPUT.png\n"
    "\n"
    "  -s, --size SIZE   largest width and height of the thumbnail (1 to 4096)\n"
    "  INPUT             MAT texture, known by the \"MAT \" tag it begins with, whatever its name\n"
    "  OUTPUT            PNG file to write\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n";

// The exit statuses, which --help (and so the manual page) adds to the usage.
constexpr const char* kExitStatuses =
    "\n"
    "Exit status:\n"
    "  0  the thumbnail was written\n"
    "  1  the file could not be read as a texture; nothing was written\n"
    "  2  wrong usage\n"
    "  3  the file is not a MAT texture (no \"MAT \" tag); nothing was written\n";

int Usage(const char* problem) {
    std::fprintf(stderr, "veldo-thumbnailer: %s\n%s", problem, kUsage);
    return kExitUsage;
}

// The size argument: a whole number from 1 to 4096, nothing else.
bool ParseSize(const char* text, int& size) {
    if (!*text) return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > 4096) return false;
    }
    if (value < 1) return false;
    size = int(value);
    return true;
}

// Whether the file begins with the tag of a MAT texture. A file that cannot
// be opened throws, as a texture that cannot be read does.
bool StartsWithMatTag(const std::string& path) {
    veldo::FileSource file(path);
    char tag[4] = {};
    if (file.Size() < sizeof tag) return false;
    file.Read(tag, sizeof tag);
    return std::string_view(tag, sizeof tag) == "MAT ";
}

} // namespace

// The command line is parsed by hand: file managers start this program for
// every file of a folder, and a parser library's code and iostreams cost more
// memory than the thumbnail itself.
int main(int argc, char** argv) {
    int size = 0;
    const char* positional[2] = {nullptr, nullptr};
    int positionals = 0;
    bool sizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kExitStatuses, stdout);
            return kExitOk;
        }
        if (arg == "--version") {
            std::printf("veldo-thumbnailer %s\n", veldo::kVersion);
            return kExitOk;
        }
        const char* value = nullptr;
        if (arg == "-s" || arg == "--size") {
            if (++i == argc) return Usage("-s needs a size");
            value = argv[i];
        } else if (arg.starts_with("--size=")) {
            value = argv[i] + 7;
        } else if (arg.starts_with("-s") && arg.size() > 2) {
            value = argv[i] + 2;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            return Usage("unknown option");
        } else {
            if (arg == "--" && i + 1 < argc) ++i;
            if (positionals == 2) return Usage("too many arguments");
            positional[positionals++] = argv[i];
            continue;
        }
        if (!ParseSize(value, size)) return Usage("the size must be a whole number from 1 to 4096");
        sizeGiven = true;
    }
    if (!sizeGiven) return Usage("-s SIZE is required");
    if (positionals != 2) return Usage("INPUT and OUTPUT are required");
    const std::string input = positional[0], output = positional[1];
    LimitCpuTime();
    veldo::RemoveTemporariesOnSignals();

    try {
        // The content decides, not the name: a texture keeps its picture
        // under any name, and a MATLAB ".mat" file (or any other kind) has
        // none to show.
        if (!StartsWithMatTag(input)) {
            std::fprintf(stderr, "veldo-thumbnailer: %s: not a MAT texture, no picture to show\n",
                         veldo::EscapeControlChars(input).c_str());
            return kExitNoPicture;
        }
        veldo::WritePNG(veldo::MatThumbnail(input, size), output);
        return kExitOk;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldo-thumbnailer: %s: %s\n", veldo::EscapeControlChars(input).c_str(),
                     veldo::EscapeControlChars(e.what()).c_str());
    }
    return kExitFailure;
}
