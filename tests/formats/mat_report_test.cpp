/*
 * Checks the line-per-string report that HeadersToJSON builds from a TMAT. It holds a MAT header
 * block followed by texture and mip header blocks, or by colour records, with each block closed by
 * an empty string. The tests pin exact lines and positions, so reordering fields or renaming a
 * label breaks them. They also show that the report gives the header as the reader adjusted it,
 * keeps mip counts as declared, and that a TMAT never loaded reports the header its constructor
 * made.
 */
#include "formats/Mat.h"
#include "support/MatBuilder.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

using Lines = std::vector<std::string>;

TEST(HeadersToJSON, SingleCellIndexedTextureLineForLine) {
    test::MatBuilder b(TFormat::INDEX);
    b.cell({64, 64, 0, 1, test::Pattern(4096)});
    TMAT m(TFormat::BMP);
    m.LoadFromMemory(b.Build(), 0);
    // The tag line keeps the trailing space of "MAT ", the header's cel_count is shown under the
    // label cell_count, and every block ends with an empty line.
    const Lines want = {"HEADER",
                        "MAT ",
                        "ver: 50",
                        "mat_Type: 2",
                        "record_count: 1",
                        "cell_count: 1",
                        "ColorMode: 0",
                        "bits: 8",
                        "bluebits: 0",
                        "greenbits: 0",
                        "redbit: 0",
                        "shiftR: 0",
                        "shiftG: 0",
                        "shiftB: 0",
                        "RedBitDif: 0",
                        "GreenBitDif: 0",
                        "BlueBitDif: 0",
                        "Alpha_BPP: 0",
                        "alpha_sh: 0",
                        "Alpha_BitDif: 0",
                        "",
                        "TEXTURE HEADER",
                        "textype: 8",
                        "transparent_color: 0",
                        "pad[0]: 0",
                        "pad[1]: 0",
                        "pad[2]: 0",
                        "unk1tha: 0",
                        "unk1thb: 0",
                        "unk2th: 0",
                        "unk3th: 0",
                        "unk4th: 0",
                        "texnum: 0",
                        "",
                        "MIP MAP HEADER",
                        "SizeX: 64",
                        "SizeY: 64",
                        "Transparent: 0",
                        "pad[0]: 0",
                        "pad[1]: 0",
                        "NumMipMaps: 1",
                        ""};
    EXPECT_EQ(m.HeadersToJSON(), want);
}

TEST(HeadersToJSON, ChannelLinesInBlueGreenRedOrderAndShiftsInRedGreenBlue) {
    test::MatBuilder b(TFormat::RGB565);
    b.header.ver = 50;
    b.cell({2, 2, 0, 1, test::Pattern(8)});
    TMAT m(TFormat::BMP);
    m.LoadFromMemory(b.Build(), 0);
    const Lines lines = m.HeadersToJSON();
    const Lines want(lines.begin() + 8, lines.begin() + 17);
    EXPECT_EQ(want, (Lines{"bluebits: 5", "greenbits: 6", "redbit: 5", "shiftR: 11", "shiftG: 5", "shiftB: 0",
                           "RedBitDif: 3", "GreenBitDif: 2", "BlueBitDif: 3"}));
}

TEST(HeadersToJSON, ColourMatHasColourRecordsOnly) {
    test::MatBuilder b(TFormat::COLOR8);
    b.colors.push_back(TColorHeader{0, 7, {1, -2, 3, 4}});
    b.colors.push_back(TColorHeader{0, 200, {}});
    TMAT m(TFormat::BMP);
    m.LoadFromMemory(b.Build(), 0);
    const Lines lines = m.HeadersToJSON();
    // There are 20 header lines, then 8 per colour record (blank, title, textype, colorNum and
    // four pads) for two records, then a final blank: 20 + 16 + 1 = 37. Pad values print signed.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(Lines(lines.begin() + 20, lines.begin() + 28),
              (Lines{"", "COLOR HEADER", "textype: 0", "colorNum: 7", "pad[0]: 1", "pad[1]: -2", "pad[2]: 3",
                     "pad[3]: 4"}));
    EXPECT_EQ(lines.back(), "");
}

TEST(HeadersToJSON, NeverReadObjectShowsItsCreatedHeader) {
    const Lines lines = TMAT(TFormat::BMP).HeadersToJSON();
    // A TMAT never loaded reports only its 20 header lines and a blank, with every field from
    // record_count to Alpha_BitDif at 0.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[2], "ver: 50");
    EXPECT_EQ(lines[3], "mat_Type: 2");
    for (std::size_t i = 4; i < 20; ++i)
        EXPECT_EQ(lines[i].substr(lines[i].find(": ")), ": 0") << lines[i];

    // Constructed as ARGB1555, the header already carries one alpha bit at shift 15 and an
    // Alpha_BitDif of 8 - 1 = 7.
    const Lines argb = TMAT(TFormat::ARGB1555).HeadersToJSON();
    EXPECT_EQ(Lines(argb.begin() + 17, argb.begin() + 20),
              (Lines{"Alpha_BPP: 1", "alpha_sh: 15", "Alpha_BitDif: 7"}));
}

TEST(HeadersToJSON, Version10ShowsTheReadersAdjustmentsAndDeclaredMipLevels) {
    test::MatBuilder b(TFormat::INDEX);
    b.header.ver = 10;
    b.header.bits = 16;
    // The data covers 4 levels while the header declares 5; the report shows the declared 5 and
    // the bits value 8 that the reader put in place of 16.
    b.cell({8, 8, 0, 5, test::Pattern(test::LevelBytes(8, 8, 4, 1))});
    TMAT m(TFormat::BMP);
    m.LoadFromMemory(b.Build(), 0);
    const Lines lines = m.HeadersToJSON();
    EXPECT_EQ(lines[2], "ver: 10");
    EXPECT_EQ(lines[7], "bits: 8");
    // size - 2 is the last mip header field, because the final line is the closing blank.
    EXPECT_EQ(lines[lines.size() - 2], "NumMipMaps: 5");
}

} // namespace
} // namespace veldo
