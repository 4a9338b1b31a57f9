// Build then read, under every format: the input chooses a format, a cell
// size, counts of cells and mips and the pixels; whatever the writer accepts
// must read back, and writing what was read must give the same file again.
#include "FuzzSupport.h"
#include "formats/Mat.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    // Four header bytes choose the format, pixel form, cell size and counts, so a shorter input
    // has nothing to build.
    if (size < 4) return 0;
    static const TFormat formats[] = {TFormat::INDEX,     TFormat::INDEXT,   TFormat::INDEXCMP,
                                      TFormat::INDEXTCMP, TFormat::COLOR8,   TFormat::RGB565,
                                      TFormat::ARGB1555,  TFormat::RGBA5551, TFormat::RGBA4444,
                                      TFormat::RGB888,    TFormat::RGBA8888};
    static const PixelFormat pixels[] = {PixelFormat::pf8bit, PixelFormat::pf15bit, PixelFormat::pf16bit,
                                         PixelFormat::pf24bit, PixelFormat::pf32bit};
    const TFormat format = formats[data[0] % std::size(formats)];
    const PixelFormat pf = pixels[data[1] % std::size(pixels)];
    // Each side is a power of two from 1 to 128: data[2] = 0x1A gives width 1 << 2 = 4 and height
    // 1 << 3 = 8.
    const int width = 1 << (data[2] & 7), height = 1 << ((data[2] >> 3) & 7);
    // One to four cells, each with up to three mips.
    const int cells = 1 + (data[3] & 3), mips = (data[3] >> 2) & 3;
    std::size_t at = 4;
    auto image = [&](int w, int h) {
        Raster r(w, h, pf);
        for (std::size_t i = 0; i < r.ByteCount(); ++i)
            r.Bits()[i] = at < size ? data[at++] : std::uint8_t(i);
        return r;
    };
    return fuzz::Run([&] {
        TBMPARRAY array;
        array.SetFormat(format);
        for (int c = 0; c < cells; ++c) {
            array.AddCellFromBMP(image(width, height));
            // A mip is added only while both halved sides stay nonzero, so an 8 x 1 cell gets no
            // mips.
            for (int m = 1; m <= mips && (width >> m) && (height >> m); ++m)
                array.AddSubMipMapFromBMP(image(width >> m, height >> m));
        }
        const std::vector<std::uint8_t> written = TMAT::CreateFromBMPArray(array).MatBytes();
        TMAT reader(TFormat::BMP);
        const TBMPARRAY back = reader.LoadFromMemory(written, 0);
        // For COLOR8 the read-back count is compared with the number of cells the loop added; for
        // every other format, with the array's own count.
        if (back.GetCellCount() != (format == TFormat::COLOR8 ? cells : array.GetCellCount()))
            fuzz::Fail("a written texture read back with another cell count");
        // Rewriting what was read must give the same bytes, so writer and reader must agree on
        // every field.
        if (TMAT::CreateFromBMPArray(back).MatBytes() != written)
            fuzz::Fail("writing what was read changed the file");
    });
}
