// Palette files for paint programs, written from a colour map's current
// palette (the lit one after a light level was chosen).
#include "colormap/ColorMap.h"

#include "model/FileIO.h"
#include "model/Util.h"

#include <string>

namespace veldo {

namespace {

std::string Triple(const RGBTriple& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

} // namespace

void TCMP::savepal(const std::string& filename) const {
    const TCMPPal pal = GetRGB();
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (const RGBTriple& c : pal)
        text += Triple(c) + "\r\n";
    WriteFileAtomic(filename, text);
}

void TCMP::saveact(const std::string& filename) const {
    const TCMPPal pal = GetRGB();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(768);
    for (const RGBTriple& c : pal)
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    WriteFileAtomic(filename, bytes);
}

void TCMP::savegpl(const std::string& filename) const {
    const TCMPPal pal = GetRGB();
    // LF line ends, as GIMP writes its palettes: GIMP would keep a CR at the
    // end of every colour's name.
    std::string text = "GIMP Palette\nName: [" + PathFileName(filename) + "]\nColumns: 16\n#\n";
    for (std::size_t i = 0; i < pal.size(); ++i)
        text += Triple(pal[i]) + " Index " + std::to_string(i) + "\n";
    WriteFileAtomic(filename, text);
}

} // namespace veldo
