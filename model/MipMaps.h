// Mips generated from a cell image, as the texture editor makes them.
#pragma once

#include "model/Raster.h"

namespace veldo {

// Shrinks an image, taken as 24-bit, by 2^level with a box filter: each
// destination pixel is the mean of its 2^level x 2^level source block per
// channel, rounded to the nearest integer, halves to the even neighbour.
Raster ShrinkBox24(const Raster& image, int level);

// Mip `level` (1 for the first) of a cell image, made from the full-size
// image: 8-bit cells map the shrunk pixels to the nearest colour of the cell's
// palette (first index on a tie); 565 cells are dithered with DitherTo565;
// 24-bit cells keep the shrunk image. Any other pixel format gives no mip (an
// empty image).
Raster MakeMip(const Raster& cell, int level);

} // namespace veldo
