/*
 * Checks the texture format table against a hand-written row of expected answers for each TFormat,
 * read both through the TFormatInfo entry and through the free shorthand functions, which must
 * agree with it. A second test checks which TFormat each PixelFormat maps to.
 */
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

// Every question the format table answers, written out for every format.
TEST(FormatTable, AnswersEveryQuestionForEveryFormat) {
    // One row of expected answers; the five flags map one-to-one onto the five TFormatInfo
    // predicates checked below.
    struct Case {
        TFormat format;
        bool indexed, transparent, alpha, ownPalette, levelColours;
        int bits;
        TFormat levelCounterpart; // as the editor shows it
    };
    const Case cases[] = {
        // format              idx    trans  alpha  own    level  bits  level counterpart
        {TFormat::INDEX, true, false, false, false, true, 8, TFormat::INDEX},
        {TFormat::INDEXT, true, true, true, false, true, 8, TFormat::INDEXT},
        {TFormat::INDEXCMP, true, false, false, true, false, 8, TFormat::INDEX},
        {TFormat::INDEXTCMP, true, true, true, true, false, 8, TFormat::INDEXT},
        {TFormat::COLOR8, false, false, false, false, true, 8, TFormat::COLOR8},
        {TFormat::RGB565, false, false, false, false, false, 16, TFormat::RGB565},
        {TFormat::ARGB1555, false, true, true, false, false, 16, TFormat::ARGB1555},
        {TFormat::RGBA5551, false, false, true, false, false, 16, TFormat::RGBA5551},
        {TFormat::RGBA4444, false, false, true, false, false, 16, TFormat::RGBA4444},
        {TFormat::RGB888, false, false, false, false, false, 24, TFormat::RGB888},
        {TFormat::RGBA8888, false, false, true, false, false, 32, TFormat::RGBA8888},
        {TFormat::BMP, false, false, false, false, false, 0, TFormat::BMP},
    };
    // Ties the row count to the enumeration: the count of TFormat values up to BMP must equal the
    // number of rows, so a format added before BMP fails here until it gets a row. Only the count
    // is checked, so a duplicated row in place of a missing one would pass.
    ASSERT_EQ(std::size(cases), std::size_t(TFormat::BMP) + 1);
    for (const Case& c : cases) {
        // Failures are tagged with the format's numeric value.
        SCOPED_TRACE(int(c.format));
        const TFormatInfo& f = FormatInfo(c.format);
        EXPECT_EQ(f.indexed(), c.indexed);
        EXPECT_EQ(f.transparent(), c.transparent);
        EXPECT_EQ(f.alpha(), c.alpha);
        EXPECT_EQ(f.ownPalette(), c.ownPalette);
        EXPECT_EQ(f.levelColours(), c.levelColours);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.levelCounterpart, c.levelCounterpart);
        // The shorthands give the table's answers.
        EXPECT_EQ(IsIndexedFormat(c.format), c.indexed);
        EXPECT_EQ(IsTransparentFormat(c.format), c.transparent);
        EXPECT_EQ(HasOwnColourMap(c.format), c.ownPalette);
        EXPECT_EQ(UsesLevelColourMap(c.format), c.levelColours);
    }
}

TEST(FormatTable, GivesTheFormatAPictureOfEachPixelKindOpensAs) {
    // pfNone and pfCustom both open as BMP, and 15-bit pictures open as ARGB1555 rather than
    // RGB565.
    const std::pair<PixelFormat, TFormat> cases[] = {
        {PixelFormat::pfNone, TFormat::BMP},       {PixelFormat::pf8bit, TFormat::INDEX},
        {PixelFormat::pf15bit, TFormat::ARGB1555}, {PixelFormat::pf16bit, TFormat::RGB565},
        {PixelFormat::pf24bit, TFormat::RGB888},   {PixelFormat::pf32bit, TFormat::RGBA8888},
        {PixelFormat::pfCustom, TFormat::BMP},
    };
    // Each mismatch reports the pixel kind as a number.
    for (const auto& [pixels, format] : cases)
        EXPECT_EQ(FormatForPixels(pixels), format) << int(pixels);
}

} // namespace
} // namespace veldo
