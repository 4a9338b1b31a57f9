// Writing GOB 2.0 containers: a folder tree packed into one, and a container
// written again with one entry replaced or added.
//
// Layout written: "GOB " | 0x14 | 0x0C | entry count | count x {data offset,
// data length, 128-byte name} | the entries' data, one after another in
// directory order. Names use '\' between folders and are at most 127 bytes,
// so that every name field keeps a terminating NUL (the game's own tools read
// the field as a C string). Offsets are 32-bit signed numbers: a container
// holds at most 2 GiB - 1 bytes.
//
// Both writes are all or nothing: the container goes to a temporary file
// beside the target and is renamed over it only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldo {

class ByteSource;

// One file to pack: its name inside the container and where its bytes are.
struct GobSource {
    std::string storedName;
    std::string path;
};

// Longest stored name (bytes) a GOB name field holds with its NUL.
inline constexpr std::size_t kMaxGobStoredName = 127;

// The regular files under folder (symbolic links to files included, links to
// folders not followed), each named by its path below folder with '\' between
// the parts, sorted by those names byte by byte: the same folder always packs
// to the same container. `exclude` (the output, when it lies inside the
// folder) is left out. A name that is empty, too long for the name field or
// holds a control character is refused with an Exception naming it.
std::vector<GobSource> CollectGobSources(const std::string& folder, const std::string& exclude = {});

// Refuses (Exception) a stored name that a GOB cannot hold or that later
// extraction could not use: empty, longer than kMaxGobStoredName bytes, or
// holding a control character.
void CheckGobStoredName(std::string_view name);

// Writes the container of the given files, in the order given.
void WriteGob(const std::string& out, const std::vector<GobSource>& sources);

// One entry of an existing container, with the bytes its directory records.
struct GobEntry {
    std::string name; // up to the first NUL of the field
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The whole directory of a GOB or GOO held in memory, every entry's data
// range checked against the container's size (a range outside it is refused:
// copying it would read past the end).
std::vector<GobEntry> ReadGobEntries(const std::vector<std::uint8_t>& container, const std::string& path);
// The same, read from the start of a source (the directory alone is read).
std::vector<GobEntry> ReadGobEntries(ByteSource& container, const std::string& path);

// Writes `container` again with the first entry whose stored name is
// storedName (compared exactly; '/' in storedName is taken as '\') holding
// the bytes of file, or with a new entry of that name added at the end. The
// other entries' data and name fields, and the header's two middle words,
// are copied byte for byte. Returns true when an entry was replaced, false
// when one was added. The result goes to out, or over container when out is
// empty. The result's size is checked (a too large one is refused, naming
// the file that would be written) before any entry's data is read; the data
// is streamed, never held whole in memory.
bool ReplaceInGob(const std::string& container, std::string storedName, const std::string& file,
                  const std::string& out = {});

} // namespace veldo
