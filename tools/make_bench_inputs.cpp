// make-bench-inputs: writes the inputs of bench/whole_commands.sh.
//
//   make-bench-inputs mat OUT.mat MB     a 32-bit RGBA MAT of 16 cells with 3
//                                        mips each, about MB megabytes
//   make-bench-inputs gob OUT.gob N      a level container of N 8-bit textures
//                                        (64 x 64, one mip) of four levels,
//                                        with those levels' colour maps
//   make-bench-inputs list OUT.gob N     a container of N small entries, half
//                                        of them MATs (for listing)
//
// The bytes are written directly, without the core's writer, so the inputs do
// not depend on the code being measured.
#include "colormap/ColorMap.h"
#include "model/FileIO.h"
#include "support/GobBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace veldo;

struct Out {
    std::vector<std::uint8_t> b;
    void u8(std::uint8_t v) { b.push_back(v); }
    void i32(std::int32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(std::uint32_t(v) >> s));
    }
    void text(const std::string& s) {
        for (char c : s)
            b.push_back(std::uint8_t(c));
    }
};

// Header of a texture MAT: tag, version 50, then the colour fields of a format.
void MatHeader(Out& o, std::int32_t cells, std::int32_t colorMode, std::int32_t bits,
               std::initializer_list<std::int32_t> colourFields) {
    o.text("MAT ");
    o.i32(50), o.i32(2), o.i32(cells), o.i32(cells), o.i32(colorMode), o.i32(bits);
    for (std::int32_t v : colourFields)
        o.i32(v);
    for (std::int32_t i = 0; i < cells; ++i) { // texture records
        // textype, transparent_color, 3 pads, unk1tha|unk1thb, unk2th..unk4th, cel_idx
        o.i32(8), o.i32(0), o.i32(0), o.i32(0), o.i32(0);
        o.i32(0), o.i32(0), o.i32(0), o.i32(0), o.i32(i);
    }
}

// Cell dimensions for about `mb` megabytes of 16 cells of 4 bytes a pixel
// with 3 mips (a level and its mips take 85/64 of the level).
std::pair<int, int> CellSize(int mb) {
    switch (mb) {
    case 1:
        return {128, 96};
    case 4:
        return {256, 192};
    case 16:
        return {512, 384};
    default:
        return {1024, 768};
    }
}

std::vector<std::uint8_t> BigMat(int mb) {
    const auto [w, h] = CellSize(mb);
    Out o;
    MatHeader(o, 16, 2, 32, {8, 8, 8, 24, 16, 8, 0, 0, 0, 8, 0, 0});
    std::uint32_t seed = 12345;
    for (int cell = 0; cell < 16; ++cell) {
        o.i32(w), o.i32(h), o.i32(0), o.i32(0), o.i32(0), o.i32(4);
        for (int level = 0, lw = w, lh = h; level < 4; ++level, lw /= 2, lh /= 2)
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    o.u8(std::uint8_t(x + cell)), o.u8(std::uint8_t(y * 3)), o.u8(std::uint8_t(seed >> 24));
                    o.u8(std::uint8_t(255 - level * 40));
                }
    }
    return o.b;
}

std::vector<std::uint8_t> SmallIndexedMat(int n) {
    Out o;
    MatHeader(o, 1, 0, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    o.i32(64), o.i32(64), o.i32(0), o.i32(0), o.i32(0), o.i32(2);
    for (int i = 0; i < 64 * 64 + 32 * 32; ++i)
        o.u8(std::uint8_t(32 + (i * 7 + n) % 224));
    return o.b;
}

std::vector<std::uint8_t> Cmp(std::uint8_t tint) {
    const TCMP cmp;
    Out o;
    o.text("CMP ");
    o.i32(0x1E);
    o.b.resize(o.b.size() + 56);
    for (const RGBTriple& e : cmp.GetRGB())
        o.u8(e.r), o.u8(std::uint8_t(e.g * tint / 255)), o.u8(e.b);
    o.b.insert(o.b.end(), cmp.LightTable().begin(), cmp.LightTable().end());
    return o.b;
}

// A GOB 2.0 container with zeros after the names.
std::vector<std::uint8_t> Gob(const std::vector<test::ContainerFile>& files) {
    return test::GobBytes(files, {std::nullopt, "GOB ", false});
}

std::vector<std::uint8_t> LevelGob(int count) {
    std::vector<test::ContainerFile> files;
    const char* levels[] = {"01", "10", "16", "zz"}; // "zz" takes dflt.cmp
    for (int i = 0; i < count; ++i)
        files.push_back(
            {std::string("mat\\") + levels[i % 4] + "tex" + std::to_string(i) + ".mat", SmallIndexedMat(i)});
    files.push_back({"misc\\cmp\\01narsh.cmp", Cmp(255)});
    files.push_back({"misc\\cmp\\10cargo.cmp", Cmp(200)});
    files.push_back({"misc\\cmp\\16fall.cmp", Cmp(150)});
    files.push_back({"misc\\cmp\\dflt.cmp", Cmp(100)});
    return Gob(files);
}

std::vector<std::uint8_t> ListGob(int count) {
    std::vector<test::ContainerFile> files;
    for (int i = 0; i < count; ++i)
        files.push_back({(i % 2 ? "mat\\tex" : "sound\\snd") + std::to_string(i) + (i % 2 ? ".mat" : ".wav"),
                         std::vector<std::uint8_t>(16, std::uint8_t(i))});
    return Gob(files);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-bench-inputs mat|gob|list OUT N\n");
        return 2;
    }
    const std::string kind = argv[1], out = argv[2];
    const int n = std::atoi(argv[3]);
    try {
        if (kind == "mat")
            WriteFileAtomic(out, BigMat(n));
        else if (kind == "gob")
            WriteFileAtomic(out, LevelGob(n));
        else if (kind == "list")
            WriteFileAtomic(out, ListGob(n));
        else
            return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-bench-inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
