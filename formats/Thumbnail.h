// Small pictures of textures for file managers: cell 0 of a MAT as an RGBA
// image that fits a square, for the desktop's thumbnailer.
//
// 8-bit textures take their colours from the texture's own palette, or else
// from the built-in colour map; transparent pixels become clear: the key
// index of a transparent 8-bit texture, pixels of an ARGB1555 texture whose
// bit 15 is clear, and the alpha of textures with an alpha channel.
//
// The file is untrusted (a file manager runs this on every download): the
// reader checks every size against the file, and what it decodes is held to
// a pixel budget smaller than the tools' default, so that neither memory nor
// time can grow beyond a small multiple of what kThumbnailPixels allows.
#pragma once

#include "formats/Mat.h"
#include "model/Limits.h"
#include "model/Raster.h"

#include <cstdint>
#include <span>
#include <string>

namespace veldo {

class TBMPARRAY;

// Most pixels the MAT of a thumbnail may decode to: cell 0's own level, the
// only one decoded (the other cells and the mips are stepped over, each
// checked against the file).
inline constexpr std::uint64_t kThumbnailPixels = std::uint64_t(4096) * 4096;

// A 32-bit image (B, G, R, defined alpha) of cell 0 scaled to fit within
// size x size with its aspect kept (box filter on premultiplied colours); a
// cell that already fits keeps its size. Throws Exception for a texture with
// no cells.
Raster CellThumbnail(const TBMPARRAY& texture, int size);
// The same of one image; keyIndex is the palette index a transparent 8-bit
// image keys out.
Raster ImageThumbnail(const Raster& cell, int keyIndex, int size);

// The thumbnail of the MAT in a file, or in bytes in memory. Only cell 0's
// own level is decoded.
Raster MatThumbnail(const std::string& path, int size);
Raster MatThumbnailFromMemory(std::span<const std::uint8_t> bytes, int size);

// A thumbnail with what a browser shows beside it: the texture's format and
// the size of its cell 0.
struct TextureThumbnail {
    Raster image;
    TFormat format = TFormat::BMP;
    int width = 0, height = 0;
};

// The thumbnail of the MAT that starts at byte pos of a file (a container
// entry), its 8-bit cells in palette; a texture with its own palette keeps
// it. Read under the same pixel budget as MatThumbnail.
TextureThumbnail MatThumbnailAt(const std::string& path, std::int64_t pos, const TCMPPal& palette, int size);

} // namespace veldo
