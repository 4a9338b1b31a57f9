/*
 * Picks a colour-map file name for a texture from the first two characters of its file name and
 * the kind of container it came from. It looks the prefix up in a fixed table with one column per
 * container kind.
 */
#include "colormap/LevelColorMaps.h"

#include "model/Util.h"

namespace veldo {

namespace {

struct LevelMaps {
    const char* prefix;
    const char* gob;
    const char* goo;
};

// Prefixes are compared exactly, case included ("M4" is not "m4").
constexpr LevelMaps kLevels[] = {
    {"01", "01narsh.cmp", "01narsh.cmp"},   {"03", "03house.cmp", "03house.cmp"},
    {"04", "04farm.cmp", "dflt.cmp"},       {"05", "dflt.cmp", "41escort.cmp"},
    {"06", "06baron.cmp", "06baron.cmp"},   {"07", "01narsh.cmp", "01narsh.cmp"},
    {"08", "06baron.cmp", "06baron.cmp"},   {"09", "09fuel.cmp", "09fuel.cmp"},
    {"10", "10cargo.cmp", "10cargo.cmp"},   {"12", "12escape.cmp", "10cargo.cmp"},
    {"13", "12escape.cmp", "41escort.cmp"}, {"14", "15maw.cmp", "54sith.cmp"},
    {"15", "15maw.cmp", "06baron.cmp"},     {"16", "16fall.cmp", "41escort.cmp"},
    {"18", "15maw.cmp", "dflt.cmp"},        {"19", "19descent.cmp", "dflt.cmp"},
    {"20", "20val.cmp", "41escort.cmp"},    {"21", "20val.cmp", "06baron.cmp"},
    {"22", "06baron.cmp", "06baron.cmp"},   {"24", "dflt.cmp", "06baron.cmp"},
    {"41", "dflt.cmp", "01narsh.cmp"},      {"42", "10cargo.cmp", "10cargo.cmp"},
    {"43", "09fuel.cmp", "09fuel.cmp"},     {"52", "01narsh.cmp", "01narsh.cmp"},
    {"53", "dflt.cmp", "54sith.cmp"},       {"54", "dflt.cmp", "54sith.cmp"},
    {"61", "dflt.cmp", "m4escape.cmp"},     {"m4", "m4escape.cmp", "m4escape.cmp"},
    {"md", "dflt.cmp", "01narsh.cmp"},
};

} // namespace

std::string GetLevelCMPName(std::string_view matName, std::string_view containerPath) {
    // Folders are dropped first, so "textures\04wall.mat" gives "04". A name shorter than two
    // characters gives a shorter prefix that no row matches.
    const std::string prefix = PathFileName(matName).substr(0, 2);
    const ContainerKind kind = KindOf(containerPath);
    if (!HasGobDirectory(kind)) return "dflt.cmp";
    // Any kind other than GOB reads the GOO column, so "04" gives "04farm.cmp" from a GOB but
    // "dflt.cmp" from a GOO.
    const bool gob = kind == ContainerKind::Gob;
    for (const LevelMaps& level : kLevels)
        if (prefix == level.prefix) return gob ? level.gob : level.goo;
    return "dflt.cmp";
}

} // namespace veldo
