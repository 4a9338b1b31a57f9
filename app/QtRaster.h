// Conversion of the core's raster images to QImage, for drawing only.
#pragma once

#include "model/Raster.h"

#include <QImage>

namespace veldo::app {

// An RGB32 image of the raster's colours (32-bit rasters as they are stored,
// their alpha ignored: the composite images drawn here are opaque).
QImage ToQImage(const Raster& raster);

} // namespace veldo::app
