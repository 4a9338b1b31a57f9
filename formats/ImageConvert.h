// Pictures of any kind to the cells of a texture of any MAT format, and back
// to what the game shows, for the quality readout.
//
//   8-bit formats    the nearest colour of the palette (QuantiseOptions);
//                    transparent ones send alpha < 128 to index 0
//   RGB565, ARGB1555 fields rounded (optionally dithered) into 16-bit images
//   RGBA4444/5551    fields rounded (optionally dithered), kept widened in a
//                    32-bit image as the MAT reader gives them
//   24/32-bit        the colours as they are
// Mips are made in linear light from the full-size picture, then mapped like
// the cell.
#pragma once

#include "formats/Mat.h"
#include "formats/Png.h"
#include "model/CellArray.h"
#include "model/Notice.h"
#include "model/Quantise.h"

#include <string>
#include <vector>

namespace veldo {

struct ConvertOptions {
    TFormat format = TFormat::RGBA8888;
    TCMPPal palette{}; // for the 8-bit formats
    QuantiseOptions quantise;
    int mips = 0;
};

// One picture (a 32-bit image, see ExpandToBGRA) as one level of a texture.
Raster EncodeLevel(const Raster& bgra, const ConvertOptions& options);

// A level of a texture as the game shows it, as a 32-bit image.
Raster GameView(const Raster& level, TFormat format);

struct ConvertedCell {
    Raster cell;
    std::vector<Raster> mips;
    double psnr = 0; // of the cell, input against GameView
};

ConvertedCell ConvertCell(const Raster& bgra, const ConvertOptions& options);

// A texture of the pictures, one per cell, in options.format; psnr (when
// given) receives each cell's PSNR.
TBMPARRAY ConvertToTexture(const std::vector<Raster>& pictures, const ConvertOptions& options,
                           std::vector<double>* psnr = nullptr);

// Reads a picture file (a PNG or a BMP, told apart by their first bytes,
// whatever the file's name) as a 32-bit image; a BMP of an encoding the
// reader does not decode is reported to notify and refused. Every error names
// the file: any other file is refused as not a picture.
Raster ReadPicture(const std::string& path, limits::PixelBudget* budget = nullptr,
                   const Notifier& notify = {});

// A PNG named in a texture script, in the pixel form the script's format
// keeps (an indexed PNG for the 8-bit formats; 16-bit fields rounded). For a
// format name Veldo does not know the image stays as read.
Raster FitPngToFormat(const PngImage& png, TFormat format);

} // namespace veldo
