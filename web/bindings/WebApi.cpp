// The page's view of the core: a small C API the page's worker calls on files
// it has put into the module's in-memory file system. Downloads are not made
// here: the worker runs the command-line tool's own commands (the module's
// main) for them, so that they are the bytes veldo-cli writes.
//
// Each call leaves its answer in one place the worker reads right after:
// veldo_text() (JSON, or the error message when the call returned 1) and
// veldo_bytes()/veldo_size() (RGBA pixels, palettes). The texture shown and
// the colour map in use are kept between calls: they are the page's document.
#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "containers/ContainerIndex.h"
#include "formats/ImageConvert.h"
#include "formats/Mat.h"
#include "formats/Thumbnail.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace veldo::web {

namespace {

struct Document {
    TBMPARRAY texture; // as read: 8-bit images keep their indices
    bool eightBit = false;
    bool ownPalette = false; // an 8-bit texture that carries its palette
    TCMP colourMap;          // the colour map chosen on the page
    std::string colourMapName = "built-in";
};

Document& Doc() {
    static Document doc;
    return doc;
}

std::string g_text;
std::vector<std::uint8_t> g_bytes;

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + '"';
}

// Runs a call, turning any error into its message (return value 1).
template <class F> int Guard(F&& body) {
    g_text.clear();
    g_bytes.clear();
    try {
        body();
        return 0;
    } catch (const Exception& e) {
        g_text = e.what();
    } catch (const std::bad_alloc&) {
        g_text = "Out of memory";
    } catch (const std::exception& e) {
        g_text = e.what();
    }
    return 1;
}

// An image as the page draws it, added to the answer's bytes: R, G, B, A
// bytes, transparent pixels clear. Returns the JSON of its size.
std::string AppendRgba(const Raster& image, int keyIndex) {
    const Raster shown = ImageThumbnail(image, keyIndex, INT_MAX);
    const std::size_t at = g_bytes.size();
    g_bytes.resize(at + std::size_t(shown.Width()) * std::size_t(shown.Height()) * 4);
    std::uint8_t* out = g_bytes.data() + at;
    for (int y = 0; y < shown.Height(); ++y) {
        const std::uint8_t* p = shown.ScanLine(y);
        for (int x = 0; x < shown.Width(); ++x, p += 4, out += 4) {
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        }
    }
    return "{\"width\":" + std::to_string(shown.Width()) + ",\"height\":" + std::to_string(shown.Height()) +
           "}";
}

void PutRgba(const Raster& image, int keyIndex) {
    g_bytes.clear();
    g_text = AppendRgba(image, keyIndex);
}

// The palette 8-bit images are shown in: the texture's own or the colour
// map's, lit to level light.
TCMP LitColourMap(int light) {
    Document& d = Doc();
    TCMP cmp = d.colourMap;
    if (d.ownPalette) cmp.SetRGB(d.texture.GetCMP());
    cmp.LightLevelRemap(light);
    return cmp;
}

const Raster& Level(int cell, int level) {
    const TBMPARRAY& t = Doc().texture;
    if (cell < 0 || cell >= t.GetCellCount() || level < 0 || level > t.CellMipCount(cell))
        throw Exception("No such cell or mip");
    return level == 0 ? t.CellImage(cell) : t.MipImage(cell, level - 1);
}

std::string TextureJson(const std::vector<std::string>& report) {
    const Document& d = Doc();
    const TBMPARRAY& t = d.texture;
    std::string json = "{\"format\":" + Quote(t.fmt()) + ",\"eightBit\":" + (d.eightBit ? "true" : "false") +
                       ",\"ownPalette\":" + (d.ownPalette ? "true" : "false") +
                       ",\"transparent\":" + (t.isTransparent ? "true" : "false") + ",\"cells\":[";
    for (int c = 0; c < t.GetCellCount(); ++c) {
        json += c ? ",[" : "[";
        for (int l = 0; l <= t.CellMipCount(c); ++l) {
            const Raster& r = l == 0 ? t.CellImage(c) : t.MipImage(c, l - 1);
            json += (l ? ",[" : "[") + std::to_string(r.Width()) + "," + std::to_string(r.Height()) + "]";
        }
        json += "]";
    }
    json += "],\"report\":[";
    for (std::size_t i = 0; i < report.size(); ++i)
        json += (i ? "," : "") + Quote(report[i]);
    return json + "]}";
}

void Adopt(TBMPARRAY&& texture, bool ownPalette) {
    Document& d = Doc();
    d.texture = std::move(texture);
    d.eightBit = d.texture.GetCellCount() > 0 && d.texture.CellImage(0).pixelFormat() == PixelFormat::pf8bit;
    d.ownPalette = d.eightBit && ownPalette;
}

// The level colour maps of the container last asked about, each read once:
// a grid of thousands of thumbnails uses a handful of them.
struct LevelColourMaps {
    std::string container;
    TFileOffsets cmps;
    std::map<std::string, TCMPPal> palettes;
};
LevelColourMaps g_levels;

// The byte position of the colour map name (a file-name part, compared as
// GetFileOffset compares) among a container's CMP entries; -1 when the
// container lacks it, as a container packed from a folder of MATs does.
std::int64_t FindColourMap(const TFileOffsets& cmps, std::string_view name) {
    for (const TFileOffset& e : cmps)
        if (NamePart(e.filename()) == name) return e.offset;
    return -1;
}

TCMPPal LevelPalette(const std::string& container, std::string_view matName) {
    const ContainerKind kind = KindOf(container);
    if (g_levels.container != container) {
        g_levels = LevelColourMaps{};
        if (HasGobDirectory(kind)) ReadGOBFileOffsets(container, ".CMP", g_levels.cmps);
        g_levels.container = container;
    }
    const std::string name = HasGobDirectory(kind) ? GetLevelCMPName(matName, container) : std::string();
    if (const auto known = g_levels.palettes.find(name); known != g_levels.palettes.end())
        return known->second;
    TCMP cmp; // the built-in one when the container lacks the level's
    if (HasGobDirectory(kind)) {
        if (const std::int64_t at = FindColourMap(g_levels.cmps, name); at >= 0)
            cmp.LoadCMPFromFile(container, at);
    } else if (kind == ContainerKind::Baf)
        cmp.LoadCMPFromBAFFile(container, 336);
    return g_levels.palettes[name] = cmp.GetRGB();
}

} // namespace

} // namespace veldo::web

using namespace veldo;
using namespace veldo::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* veldo_text() {
    return g_text.c_str();
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* veldo_bytes() {
    return g_bytes.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t veldo_size() {
    return g_bytes.size();
}

// Files were put in place again: what was read from them is read again.
EMSCRIPTEN_KEEPALIVE void veldo_forget() {
    g_levels = LevelColourMaps{};
}

// Opens the MAT at byte pos of a file (a container's entry, or 0): the texture
// and its header report.
EMSCRIPTEN_KEEPALIVE int veldo_open_mat(const char* path, double pos) {
    return Guard([&] {
        TMAT mat(TFormat::BMP);
        TBMPARRAY texture = mat.LoadFromFile(path, std::int64_t(pos));
        const bool own = mat.matFormatHeader.mat_Type == 3;
        Adopt(std::move(texture), own);
        g_text = TextureJson(mat.HeadersToJSON());
    });
}

// Opens a MAT of a container in its level's colour map (the container's own
// CMP entries; the built-in one when the container lacks it), which becomes
// the page's colour map.
EMSCRIPTEN_KEEPALIVE int veldo_open_container_mat(const char* container, const char* name, double pos) {
    return Guard([&] {
        TMAT mat(TFormat::BMP);
        TBMPARRAY texture = mat.LoadFromFile(container, std::int64_t(pos));
        Document& d = Doc();
        const ContainerKind kind = KindOf(container);
        if (HasGobDirectory(kind)) {
            TFileOffsets cmps;
            ReadGOBFileOffsets(container, ".CMP", cmps);
            const std::string cmpName = GetLevelCMPName(name, container);
            if (const std::int64_t at = FindColourMap(cmps, cmpName); at >= 0) {
                d.colourMap.LoadCMPFromFile(container, at);
                d.colourMapName = cmpName;
            } else {
                // Textures that take no colours from it are shown all the
                // same; 8-bit ones in the built-in colour map, and the name
                // shown says so.
                d.colourMap.SetDefault();
                d.colourMapName =
                    "built-in (" + std::string(NamePart(container)) + " has no " + cmpName + ")";
            }
        } else if (kind == ContainerKind::Baf) {
            d.colourMap.SetRGB(LevelPalette(container, name));
            d.colourMapName = "the BAF's palette";
        }
        Adopt(std::move(texture), mat.matFormatHeader.mat_Type == 3);
        g_text = TextureJson(mat.HeadersToJSON());
    });
}

// Opens a picture (PNG or BMP) as a texture of one cell.
EMSCRIPTEN_KEEPALIVE int veldo_open_picture(const char* path) {
    return Guard([&] {
        limits::PixelBudget budget;
        Raster picture = ReadPicture(path, &budget);
        TBMPARRAY texture;
        texture.SetFormat(TFormat::RGBA8888);
        texture.AddCellFromBMP(std::move(picture));
        Adopt(std::move(texture), false);
        g_text = TextureJson({});
    });
}

// The colour map for 8-bit textures: a CMP at byte pos of a file, or the
// built-in one when path is empty.
EMSCRIPTEN_KEEPALIVE int veldo_set_colour_map(const char* path, double pos, const char* name) {
    return Guard([&] {
        TCMP cmp;
        if (*path) cmp.LoadCMPFromFile(path, std::int64_t(pos));
        Doc().colourMap = cmp;
        Doc().colourMapName = *path ? name : "built-in";
        g_text = "{\"name\":" + Quote(Doc().colourMapName) + "}";
    });
}

// A cell (level 0) or mip (level k) at a light level, as RGBA.
EMSCRIPTEN_KEEPALIVE int veldo_render(int cell, int level, int light) {
    return Guard([&] {
        const Raster& image = Level(cell, level);
        if (image.pixelFormat() == PixelFormat::pf8bit)
            PutRgba(LitColourMap(light).WriteCMPtoBMP(image), Doc().texture.keyIndex);
        else
            PutRgba(image, 0);
    });
}

// The shown 8-bit cell or mip at each of the 64 light levels, darkest first,
// as the desktop program's light-level strip shows it: the indices sampled
// down (texel by texel, never blended) to at most tile pixels on the longer
// side, then lit as the view lights them. 64 pictures of the same size, one
// after the other.
EMSCRIPTEN_KEEPALIVE int veldo_light_levels(int cell, int level, int tile) {
    return Guard([&] {
        const Raster& image = Level(cell, level);
        if (image.pixelFormat() != PixelFormat::pf8bit)
            throw Exception("Light levels apply to 8-bit textures only.");
        const int w = image.Width(), h = image.Height();
        const double shrink = std::min(1.0, double(std::max(1, tile)) / std::max(w, h));
        const int tw = std::max(1, int(w * shrink)), th = std::max(1, int(h * shrink));
        Raster sampled(tw, th, PixelFormat::pf8bit);
        for (int y = 0; y < th; ++y) {
            const std::uint8_t* src = image.ScanLine(std::min(h - 1, int(y / shrink)));
            std::uint8_t* dst = sampled.ScanLine(y);
            for (int x = 0; x < tw; ++x)
                dst[x] = src[std::min(w - 1, int(x / shrink))];
        }
        for (int light = 0; light < 64; ++light)
            AppendRgba(LitColourMap(light).WriteCMPtoBMP(sampled), Doc().texture.keyIndex);
        g_text = "{\"width\":" + std::to_string(tw) + ",\"height\":" + std::to_string(th) +
                 ",\"lightTable\":" + (Doc().colourMap.HasLightTable ? "true" : "false") + "}";
    });
}

// Writes the palette the view shows 8-bit cells in, at a light level, to path
// as JASC PAL, ACT or GIMP GPL (kind "pal", "act", "gpl"), with the colour
// map's own writers (those of veldo-cli palette).
EMSCRIPTEN_KEEPALIVE int veldo_save_palette(const char* kind, int light, const char* path) {
    return Guard([&] {
        const TCMP cmp = LitColourMap(light);
        const std::string k = kind;
        if (k == "pal")
            cmp.savepal(path);
        else if (k == "act")
            cmp.saveact(path);
        else if (k == "gpl")
            cmp.savegpl(path);
        else
            throw Exception("No such palette format: " + k);
        g_text = "{}";
    });
}

// The bytes of the MAT stored at byte pos of a container, as stored: from
// its header to the end of its last level (or of its own palette), as the
// reader finds them (every
// check of the reader is made; a BAF records no entry sizes).
EMSCRIPTEN_KEEPALIVE int veldo_entry_mat(const char* container, double pos) {
    return Guard([&] {
        FileSource source(container);
        TMAT mat(TFormat::BMP);
        const TMatLevels read = mat.LoadHeaders(source, std::int64_t(pos));
        // A texture with its own palette stores it after its last level.
        const bool ownPalette = mat.matFormatHeader.mat_Type == 3 && read.GetCellCount() > 0;
        const std::uint64_t end = source.Position() + (ownPalette ? 768 : 0);
        g_bytes.resize(std::size_t(end - std::uint64_t(pos)));
        source.Seek(std::uint64_t(pos));
        source.Read(g_bytes.data(), g_bytes.size());
        g_text = "{}";
    });
}

// The palette 8-bit cells are shown in, at a light level: 768 bytes.
EMSCRIPTEN_KEEPALIVE int veldo_palette(int light) {
    return Guard([&] {
        const TCMPPal pal = LitColourMap(light).GetRGB();
        for (const RGBTriple& c : pal)
            g_bytes.insert(g_bytes.end(), {c.r, c.g, c.b});
        g_text = "{\"name\":" + Quote(Doc().ownPalette ? "the texture's own" : Doc().colourMapName) + "}";
    });
}

// One pixel as stored: the channels in 8 bits, the palette index, and the
// stored word of a 16-bit pixel.
EMSCRIPTEN_KEEPALIVE int veldo_pixel(int cell, int level, int x, int y, int light) {
    return Guard([&] {
        const Raster& image = Level(cell, level);
        if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
            throw Exception("Outside the picture");
        const std::uint8_t* p = image.ScanLine(y);
        const auto widen5 = [](unsigned v) { return int((v << 3) | (v >> 2)); };
        const auto widen6 = [](unsigned v) { return int((v << 2) | (v >> 4)); };
        int r = 0, g = 0, b = 0, a = -1, index = -1, word = -1;
        switch (image.pixelFormat()) {
        case PixelFormat::pf8bit: {
            index = p[x];
            const RGBTriple c = LitColourMap(light).GetRGB()[std::size_t(index)];
            r = c.r, g = c.g, b = c.b;
            break;
        }
        case PixelFormat::pf16bit:
            word = p[2 * x] | p[2 * x + 1] << 8;
            r = widen5(unsigned(word) >> 11), g = widen6((unsigned(word) >> 5) & 63), b = widen5(word & 31);
            break;
        case PixelFormat::pf15bit:
            word = p[2 * x] | p[2 * x + 1] << 8;
            a = (word >> 15) ? 255 : 0;
            r = widen5((unsigned(word) >> 10) & 31), g = widen5((unsigned(word) >> 5) & 31),
            b = widen5(word & 31);
            break;
        case PixelFormat::pf24bit:
            b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
            break;
        case PixelFormat::pf32bit:
            b = p[4 * x], g = p[4 * x + 1], r = p[4 * x + 2], a = p[4 * x + 3];
            break;
        default:
            break;
        }
        g_text = "{\"r\":" + std::to_string(r) + ",\"g\":" + std::to_string(g) +
                 ",\"b\":" + std::to_string(b) + ",\"a\":" + std::to_string(a) +
                 ",\"index\":" + std::to_string(index) + ",\"word\":" + std::to_string(word) + "}";
    });
}

// The MAT entries of a container: name and offset each.
EMSCRIPTEN_KEEPALIVE int veldo_list(const char* container) {
    return Guard([&] {
        TFileOffsets mats;
        const ContainerKind kind = KindOf(container);
        if (HasGobDirectory(kind))
            ReadGOBFileOffsets(container, ".MAT", mats);
        else if (kind == ContainerKind::Baf)
            ReadBAFFileOffsets(container, ".MAT", mats);
        else
            throw Exception(std::string(container) + " is not a container (.gob, .goo or .baf)");
        std::string json = "[";
        bool first = true;
        for (const TFileOffset& e : mats) {
            if (e.filename().empty()) break;
            json += (first ? "[" : ",[") + Quote(e.filename()) + "," + std::to_string(e.offset) + "]";
            first = false;
        }
        g_text = json + "]";
    });
}

// The thumbnail of a container's MAT in its level's colour map, with its
// format and size.
EMSCRIPTEN_KEEPALIVE int veldo_thumbnail(const char* container, const char* name, double pos, int size) {
    return Guard([&] {
        const TextureThumbnail t =
            MatThumbnailAt(container, std::int64_t(pos), LevelPalette(container, name), size);
        PutRgba(t.image, 0);
        g_text = "{\"width\":" + std::to_string(t.image.Width()) +
                 ",\"height\":" + std::to_string(t.image.Height()) +
                 ",\"format\":" + Quote(FormatName(t.format)) + ",\"cellWidth\":" + std::to_string(t.width) +
                 ",\"cellHeight\":" + std::to_string(t.height) + "}";
    });
}

} // extern "C"
