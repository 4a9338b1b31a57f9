// The comparison of two sets of textures as one HTML page that stands alone:
// a summary table, then for every changed texture each cell before and after,
// as the game shows it, and a picture of the texels that differ. The pictures
// are PNGs inside the page (data: addresses): no file beside it, nothing
// fetched, so it opens in any browser and can be mailed as it is.
#pragma once

#include "containers/GameIndex.h"

#include <string>

namespace veldo {

// oldLabel and newLabel name the two sides in the page's title and headings.
std::string DiffReportHtml(const GameDiff& diff, const std::string& oldLabel, const std::string& newLabel);

// Where two cells of one size and encoding differ: the texels whose stored
// values differ in magenta, the others as the new cell's brightness (shown,
// its 32-bit picture) dimmed. A 32-bit picture of the new cell's size.
Raster DifferencePicture(const Raster& before, const Raster& after, const Raster& shown);

} // namespace veldo
