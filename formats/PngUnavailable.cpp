// Builds without libspng (the Windows cross build, where Debian has no
// libspng for mingw-w64): every PNG operation fails with a clear message
// instead of the program failing to link.
#include "formats/Png.h"

#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

namespace veldo {

namespace {
[[noreturn]] void NoPng() {
    throw Exception("PNG files are not supported by this build of Veldo (built without libspng)");
}
} // namespace

PngImage ReadPNG(const std::string& path, limits::PixelBudget*) {
    // A file that cannot be opened fails as it does where PNG files are read
    // (EFOpenError): a texture script passes over a picture that is missing.
    FileSource file(path);
    NoPng();
}
PngImage ReadPNGFromMemory(std::span<const std::uint8_t>, limits::PixelBudget*) {
    NoPng();
}
std::vector<std::uint8_t> EncodePNG(const Raster&, const PngWriteOptions&) {
    NoPng();
}
void WritePNG(const Raster&, const std::string&, const PngWriteOptions&) {
    NoPng();
}
void WritePNG(const Raster&, const std::string&, AtomicFileSet&, const PngWriteOptions&) {
    NoPng();
}
bool IsPngPath(const std::string& path) {
    return UpperCase(PathExtension(path)) == ".PNG";
}

} // namespace veldo
