// Small shared routines: power-of-two and mip tests, drawing helpers for the
// view, and path helpers that understand the game's container paths.
#pragma once

#include "model/Raster.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldo {

// True for 1, 2, 4, ..., 16384 (2^0 to 2^14) and nothing else.
bool IsPowerOfTwo(long long value);

// True when mips may be generated: at least 8 x 8 and not 32-bit.
bool CanMakeMips(const Raster& image);

// Multiplies blue, green and red of every pixel of a 32-bit image by its alpha
// and divides by 255 (truncating); alpha stays.
void PremultiplyAlpha(Raster& image);

// Makes target a 24-bit width x height image tiled with a checkerboard: squares
// of `square` pixels, the top-left and bottom-right of each 2x2 tile in
// frontColor, the others in backColor.
void FillCheckerboard(Raster& target, int height, int width, int square, std::uint32_t backColor,
                      std::uint32_t frontColor);

// Draws a premultiplied 32-bit source over a 24- or 32-bit target, stretched to
// the target's size: target = source + target * (255 - source alpha) / 255.
void StretchAlphaBlend(Raster& target, const Raster& source);

// Draws the source over a 24- or 32-bit target, stretched to the target's size,
// leaving the target alone wherever the source colour equals transparentColor.
void StretchTransparent(Raster& target, const Raster& source, std::uint32_t transparentColor);

// The text after the last folder separator: '\', '/', ':' or the first '>'.
std::string PathFileName(std::string_view path);

// Replaces the extension of the file-name part (from its last '.') with ext;
// without a '.', ext is appended; an empty ext removes the extension. The first
// '>' counts as a folder separator and keeps its place: a.gob>mat + .bmp gives
// a.gob>mat.bmp.
std::string PathChangeExt(std::string_view path, std::string_view ext);

// The extension of the file-name part, from its last '.', or empty.
std::string PathExtension(std::string_view path);

// The folder part of a path, up to and including its last separator.
std::string PathFolder(std::string_view path);

// A relative name from a script or container ("sub\\a.bmp") with the folder
// separators of this platform.
std::string NativeSeparators(std::string_view name);

// True when the text holds a control character (bytes 0x00-0x1F and 0x7F):
// such a name could be cut short, split a script line or forge output.
bool HasControlChar(std::string_view text);

// The text with each control character written as an escape ("\t", "\n",
// "\r", "\x1b", ...), for printing names that came from a file.
std::string EscapeControlChars(std::string_view text);

// The old "~1" renaming of a save target: each "~1" of the file-name part
// becomes "_1"; the folders of the path are left as they are.
std::string RenameTildeOne(std::string_view path);

// ASCII upper case, as file-kind comparisons use it.
std::string UpperCase(std::string_view text);

// The kinds of game container. They are told apart by their extension alone,
// compared in upper case (".GOB", ".GOO", ".BAF"), never by content; None for
// any other name.
enum class ContainerKind { None, Gob, Goo, Baf };
ContainerKind KindOf(std::string_view path);
// GOB and GOO ("GOB 2.0") share one directory layout.
inline bool HasGobDirectory(ContainerKind kind) {
    return kind == ContainerKind::Gob || kind == ContainerKind::Goo;
}

} // namespace veldo
