// The colour map of a game level: texture names begin with two characters
// naming their level, and each level has its colour map, looked up in a fixed
// table with one column for GOB containers and one for GOO containers.
#pragma once

#include <string>
#include <string_view>

namespace veldo {

// The colour-map file name for a MAT name (folders ignored), by the table
// column the container path's extension selects; "dflt.cmp" for any prefix
// not in that column and for containers that are neither GOB nor GOO.
std::string GetLevelCMPName(std::string_view matName, std::string_view containerPath);

} // namespace veldo
