// Texture scripts (.veldos): a texture as a list of BMP files.
//
//   VELDO
//   FILENAME: wall.mat
//   FORMAT: 16-bit RGB565
//   TRANSPARENT: 1                       (only for transparent textures)
//   TEXTURES: 2
//   wall_Cell0.bmp|wall_Cell0_Mip0.bmp|wall_Cell0_Mip1.bmp
//   wall_Cell1.bmp|wall_Cell1_Mip0.bmp|wall_Cell1_Mip1.bmp
//
// Lines end with CR LF when written; LF alone is accepted. BMP names are
// relative to the script's folder and may use '\' between folders.
#pragma once

#include "model/BMParrays.h"

#include <string>

namespace veldo {

// Writes the script for the MAT path filename (extension ".mat" in any case)
// beside it, and one BMP per cell and mip into its folder.
void SaveMTS(const TBMPARRAY& array, const std::string& filename);

// Reads a script and its BMPs into an (empty) cell array: cells, mips, name,
// format and transparency. A missing cell file is reported as the notice
// "<name> no longer exists" and its line skipped.
void OpenMTS(TBMPARRAY& array, const std::string& filename);

} // namespace veldo
