#include "containers/ContainerIndex.h"

#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>

namespace veldo {

namespace {

constexpr std::size_t kGobHeader = 16;
constexpr std::size_t kGobEntry = 136;
constexpr std::size_t kGobName = 128;
constexpr std::size_t kBafCountAt = 196;
constexpr std::size_t kBafItemsAt = 1104;
constexpr std::size_t kBafName = 32;

// A fixed-size name field: the text up to the first NUL or the field's end.
// Eight bytes at a time, inline: names are short, and in WebAssembly the C
// library's strnlen (through memchr, four bytes at a time) took a quarter of
// the time a directory is read in.
std::string_view FieldText(const std::uint8_t* field, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= size; n += 8) {
            std::uint64_t word;
            std::memcpy(&word, field + n, 8);
            // The high bit of each byte that is zero (and perhaps of bytes
            // above it, never below): the lowest one set is the first NUL.
            const std::uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
            if (zero) return {text, n + std::size_t(std::countr_zero(zero) / 8)};
        }
    }
    while (n < size && field[n])
        ++n;
    return {text, n};
}

// The extension of a stored name, from its last '.', provided no folder
// separator follows it; compared in upper case, without allocating (a
// directory may hold tens of thousands of names). An empty extension asks
// for every entry.
bool HasExtension(std::string_view name, std::string_view upperExt) {
    if (upperExt.empty()) return true;
    if (name.size() < upperExt.size()) return false;
    const std::size_t dot = name.size() - upperExt.size();
    if (name[dot] != '.') return false;
    for (std::size_t i = 1; i < upperExt.size(); ++i) {
        char c = name[dot + i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upperExt[i]) return false; // also rejects a later '.', '\\', '/' or ':'
    }
    return true;
}

// The directory of a GOB or GOO: sized(count) once the file is known to hold
// count entries, then found(name, offset) for each entry whose extension is
// ext, in directory order, until it returns false. A template, so that the
// list below is filled without a call through std::function per entry.
template <class Sized, class Found>
void ScanDirectory(ByteSource& f, const std::string& container, std::string_view ext, const Sized& sized,
                   const Found& found) {
    f.Seek(0);
    std::uint8_t header[kGobHeader];
    f.Read(header, sizeof header);
    if (FieldText(header, 4) != "GOB ") throw Exception(container + " is not a GOB 2.0 file");
    const std::int32_t count =
        std::int32_t(std::uint32_t(header[12]) | std::uint32_t(header[13]) << 8 |
                     std::uint32_t(header[14]) << 16 | std::uint32_t(header[15]) << 24);
    if (count < 0) throw Exception(container + " has an invalid directory entry count");
    // The directory is read once the file is known to hold it, in chunks
    // through one small buffer.
    f.Require(std::uint64_t(count) * kGobEntry);
    sized(std::size_t(count));
    constexpr std::size_t kChunkEntries = 480; // about 64 KB
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(std::size_t(count), kChunkEntries) * kGobEntry);

    const std::string upperExt = UpperCase(ext);
    for (std::size_t first = 0; first < std::size_t(count); first += kChunkEntries) {
        const std::size_t n = std::min(std::size_t(count) - first, kChunkEntries);
        f.Read(chunk.data(), n * kGobEntry);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* entry = chunk.data() + i * kGobEntry;
            const std::string_view name = FieldText(entry + 8, kGobName);
            if (!HasExtension(name, upperExt)) continue;
            const std::int32_t offset =
                std::int32_t(std::uint32_t(entry[0]) | std::uint32_t(entry[1]) << 8 |
                             std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[3]) << 24);
            if (!found(name, offset)) return;
        }
    }
}

} // namespace

std::string_view NamePart(std::string_view name) {
    const std::size_t sep = name.find_last_of("\\/:");
    return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

void ReadGOBFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets,
                        const Notifier& notify) {
    if (!FileExists(container)) {
        Notify(notify, "container file not found");
        return;
    }
    FileSource f(container);
    ReadGOBDirectory(f, container, ext, offsets);
}

void ReadGOBDirectory(ByteSource& f, const std::string& container, std::string_view ext,
                      TFileOffsets& offsets) {
    std::vector<TFileOffset> found;
    // Room for every entry at once, so that the list is not copied as it
    // grows: the file holds the whole directory (checked before sizing), so
    // the room is never more than the directory's own bytes, and what no
    // entry fills is never touched. Past kRoomFor entries the list grows.
    constexpr std::size_t kRoomFor = std::size_t(1) << 16; // 8.5 MB
    ScanDirectory(
        f, container, ext, [&](std::size_t count) { found.reserve(std::min(count, kRoomFor)); },
        [&](std::string_view name, std::int32_t offset) {
            found.emplace_back(name, offset);
            return true;
        });
    // Nothing below can fail: the caller's list changes only once the whole
    // directory has been read.
    offsets.container = container;
    if (offsets.entries.empty())
        offsets.entries = std::move(found);
    else
        offsets.entries.insert(offsets.entries.end(), found.begin(), found.end());
}

void ScanGOBDirectory(ByteSource& f, const std::string& container, std::string_view ext,
                      const std::function<bool(std::string_view name, std::int32_t offset)>& found) {
    ScanDirectory(
        f, container, ext, [](std::size_t) {}, found);
}

void ReadBAFFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets) {
    ScanBAFItems(ReadWholeFile(container), container, ext, offsets);
}

void ScanBAFItems(std::span<const std::uint8_t> bytes, const std::string& container, std::string_view ext,
                  TFileOffsets& offsets) {
    if (bytes.size() < kBafItemsAt)
        throw Exception(container + " is not a BAF file: it is shorter than its " +
                        std::to_string(kBafItemsAt) + "-byte header");
    const std::size_t expected = bytes[kBafCountAt];
    const std::string upperExt = UpperCase(ext);
    std::vector<TFileOffset> found;
    for (std::size_t p = kBafItemsAt; p + 4 <= bytes.size() && found.size() < expected; p += 4) {
        if (std::memcmp(bytes.data() + p, "MAT ", 4) != 0) continue;
        const std::string_view name = FieldText(bytes.data() + p - kBafName, kBafName);
        if (HasExtension(name, upperExt)) found.emplace_back(name, std::int32_t(p));
    }
    if (found.size() != expected) throw Exception("didnt read correct number of files");
    offsets.entries.insert(offsets.entries.end(), found.begin(), found.end());
}

std::vector<std::string> FileOffsetsToList(const TFileOffsets& offsets, const Notifier& notify) {
    std::vector<std::string> names;
    for (const TFileOffset& entry : offsets) {
        if (entry.filename().empty()) break;
        names.emplace_back(entry.filename());
    }
    if (names.empty()) Notify(notify, "No Files found in container array");
    return names;
}

std::int32_t GetFileOffset(const TFileOffsets& offsets, std::string_view filename) {
    const std::string_view wanted = NamePart(filename);
    for (const TFileOffset& entry : offsets)
        if (NamePart(entry.filename()) == wanted) return entry.offset;
    throw Exception("File offset for " + std::string(filename) + " not found");
}

} // namespace veldo
