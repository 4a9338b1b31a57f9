// A whole game at once: every texture of every container below some folders,
// read from the MATs' headers alone, and what one set of textures changes in
// another (a mod's container against the game's, one folder against another).
//
// A game keeps its textures in several GOB and GOO files (and BAFs), and
// episodes and mods bring more; the same stored name in two containers is the
// same texture to the game, which takes it from whichever it searches first.
// So textures are matched by stored name, without regard to ASCII case (the
// game's file names are DOS names), and within one side of a comparison the
// first container in path order holds a name.
#pragma once

#include "model/Notice.h"
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veldo {

// One texture, as its headers describe it.
struct IndexedTexture {
    std::string name;      // stored name ('\\' between folders); a loose MAT's file name
    std::string container; // the container's path; a loose MAT's own path
    std::int64_t offset = 0;
    std::uint64_t length = 0; // bytes from offset to the end of the MAT's data
    TFormat format = TFormat::BMP;
    int width = 0, height = 0; // cell 0's own level
    int cells = 0, mips = 0;   // mips: cell 0's levels beyond its own
    // The level colour map an 8-bit texture takes its colours from, by the
    // level table; "none needed" for textures that bring their colours.
    std::string cmp;

    std::string SizeText() const; // "64x32"
};

// The containers (.gob, .goo, .baf) and loose MATs the paths name: a folder
// is searched through all its subfolders (symbolic links are not followed),
// a file is taken as it is. The files of each folder come in byte order of
// their paths. A path that does not exist, or a folder that cannot be read
// completely, throws: an index with gaps would say a texture is nowhere.
std::vector<std::string> FindGameFiles(const std::vector<std::string>& paths);

// The textures of one container or loose MAT, in the container's order. A MAT
// whose headers cannot be read is reported to broken (with the reader's
// message) and left out; the others are still listed.
void IndexGameFile(const std::string& path, const std::function<void(IndexedTexture&&)>& found,
                   const std::function<void(const IndexedTexture& entry, const std::string& error)>& broken);

// The key textures are matched by: the stored name in ASCII lower case.
std::string TextureKey(std::string_view storedName);

// What changed between two readings of one texture.
struct TextureChange {
    std::string name;
    const IndexedTexture* before = nullptr;
    const IndexedTexture* after = nullptr;
    // "format", "size", "cells", "mips", "records", "palette" (in the order
    // they were found), each with its old and new value in words.
    struct Field {
        std::string field, before, after;
    };
    std::vector<Field> fields;
    // Texels that differ, per cell and level, for the levels both have at the
    // same size: [cell][level].
    std::vector<std::vector<std::uint64_t>> texels;
    std::uint64_t TexelsDiffering() const;
    // The change in words: "format A -> B; size ...; cell 0 level 1: 12 texels
    // differ" (perLevel), or the texels summed; "bytes differ" when nothing
    // else does.
    std::string Text(std::string_view arrow, bool perLevel) const;
};

struct GameDiff {
    std::vector<const IndexedTexture*> added, removed;
    std::vector<TextureChange> changed;
    std::size_t identical = 0;
    bool Same() const { return added.empty() && removed.empty() && changed.empty(); }
};

// The textures of one side of a comparison: every texture the paths hold,
// the first of each key in path order.
struct GameSide {
    std::vector<IndexedTexture> textures;
};
GameSide ReadGameSide(const std::vector<std::string>& paths);

// Compares two sides texture by texture: bytes first, decoded only when they
// differ. Textures are listed in the order of the new side (removed ones in
// the order of the old).
GameDiff CompareGames(const GameSide& before, const GameSide& after);

// A texture's cells as stored and as the game shows them (32-bit B, G, R, A):
// its 8-bit cells in the level colour map of its container (or the built-in
// one when the container lacks it) or the texture's own palette, the key
// index and clear 1555 pixels transparent.
struct ShownTexture {
    std::vector<Raster> stored, shown; // level 0 of each cell
    // The smaller levels the same way: [cell][mip - 1].
    std::vector<std::vector<Raster>> storedMips, shownMips;
};
ShownTexture ShowTexture(const IndexedTexture& texture);

// Whether a stored name matches a glob pattern ('*' any run of characters,
// '?' one byte), without regard to ASCII case.
bool GlobMatches(std::string_view pattern, std::string_view name);

} // namespace veldo
