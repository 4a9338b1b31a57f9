#include "containers/GobWriter.h"

#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <system_error>

namespace veldo {

namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kEntry = 136;
constexpr std::size_t kNameField = 128;
// Data offsets are read back as signed 32-bit numbers.
constexpr std::uint64_t kMaxContainer = std::uint64_t(std::numeric_limits<std::int32_t>::max());

void PutU32(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
    at[2] = std::uint8_t(v >> 16);
    at[3] = std::uint8_t(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// A directory entry: offset, length and the name field (NUL-padded).
void PutEntry(std::uint8_t* at, std::uint32_t offset, std::uint32_t length, std::string_view name) {
    PutU32(at, offset);
    PutU32(at + 4, length);
    std::memset(at + 8, 0, kNameField);
    std::memcpy(at + 8, name.data(), name.size());
}

std::string TooLarge(const std::string& out) {
    return "Cannot write " + out + ": a GOB container holds at most " + std::to_string(kMaxContainer) +
           " bytes";
}

} // namespace

void CheckGobStoredName(std::string_view name) {
    if (name.empty()) throw Exception("A GOB entry needs a name");
    if (HasControlChar(name))
        throw Exception("The name " + EscapeControlChars(name) + " holds a control character");
    if (name.size() > kMaxGobStoredName)
        throw Exception("The name " + std::string(name) + " is " + std::to_string(name.size()) +
                        " bytes long; a GOB name field holds at most " + std::to_string(kMaxGobStoredName));
}

std::vector<GobSource> CollectGobSources(const std::string& folder, const std::string& exclude) {
    namespace fs = std::filesystem;
    const fs::path root = PathFromUtf8(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw EFOpenError("Cannot open folder \"" + folder + "\". Not a folder");
    std::optional<fs::path> skip;
    if (!exclude.empty() && fs::exists(PathFromUtf8(exclude), ec))
        skip = fs::canonical(PathFromUtf8(exclude), ec);

    std::vector<GobSource> sources;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) throw EFOpenError("Cannot open folder \"" + folder + "\". " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw EFOpenError("Cannot read folder \"" + folder + "\". " + ec.message());
        if (!it->is_regular_file(ec)) continue;
        if (skip && fs::equivalent(it->path(), *skip, ec)) continue;
        std::string name = Utf8FromPath(it->path().lexically_relative(root));
        std::replace(name.begin(), name.end(), '/', '\\');
        CheckGobStoredName(name);
        sources.push_back({std::move(name), Utf8FromPath(it->path())});
    }
    std::sort(sources.begin(), sources.end(),
              [](const GobSource& a, const GobSource& b) { return a.storedName < b.storedName; });
    return sources;
}

void WriteGob(const std::string& out, const std::vector<GobSource>& sources) {
    namespace fs = std::filesystem;
    // The directory first, from the files' sizes; then each file's bytes
    // streamed through one buffer, so that memory stays small whatever the
    // folder holds. A file whose size changed meanwhile fails the write.
    std::vector<std::uint32_t> lengths;
    lengths.reserve(sources.size());
    std::uint64_t size = kHeader + std::uint64_t(sources.size()) * kEntry;
    if (size > kMaxContainer) throw Exception(TooLarge(out));
    for (const GobSource& s : sources) {
        CheckGobStoredName(s.storedName);
        std::error_code ec;
        const std::uint64_t length = fs::file_size(PathFromUtf8(s.path), ec);
        if (ec) throw EFOpenError("Cannot open file \"" + s.path + "\". " + ec.message());
        size += length;
        if (size > kMaxContainer) throw Exception(TooLarge(out));
        lengths.push_back(std::uint32_t(length));
    }

    std::vector<std::uint8_t> directory(kHeader + sources.size() * kEntry);
    std::memcpy(directory.data(), "GOB ", 4);
    PutU32(&directory[4], 0x14);
    PutU32(&directory[8], 0x0C);
    PutU32(&directory[12], std::uint32_t(sources.size()));
    auto offset = std::uint32_t(directory.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        PutEntry(&directory[kHeader + i * kEntry], offset, lengths[i], sources[i].storedName);
        offset += lengths[i];
    }

    AtomicFileSet set;
    set.AddWritten(
        out,
        [&](std::FILE* f) {
            if (std::fwrite(directory.data(), 1, directory.size(), f) != directory.size()) return false;
            std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(size, std::uint64_t(1) << 20));
            for (std::size_t i = 0; i < sources.size(); ++i) {
                FileSource in(sources[i].path);
                if (in.Size() != lengths[i])
                    throw Exception("Cannot pack " + sources[i].path + ": it changed while being packed");
                for (std::uint64_t left = lengths[i]; left;) {
                    const auto n = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
                    in.Read(chunk.data(), n);
                    if (std::fwrite(chunk.data(), 1, n, f) != n) return false;
                    left -= n;
                }
            }
            return true;
        },
        std::size_t(256) << 10);
    set.Commit();
}

std::vector<GobEntry> ReadGobEntries(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    if (bytes.size() < kHeader) throw EInOutError(kReadBeyondEnd);
    if (std::memcmp(bytes.data(), "GOB ", 4) != 0) throw Exception(path + " is not a GOB 2.0 file");
    const std::uint32_t count = GetU32(&bytes[12]);
    if (count > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        throw Exception(path + " has an invalid directory entry count");
    // The directory must be in the file before anything is made for it.
    if (std::uint64_t(count) * kEntry > bytes.size() - kHeader) throw EInOutError(kReadBeyondEnd);
    std::vector<GobEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &bytes[kHeader + i * kEntry];
        GobEntry& entry = entries[i];
        entry.offset = GetU32(e);
        entry.length = GetU32(e + 4);
        const char* name = reinterpret_cast<const char*>(e + 8);
        entry.name.assign(name, strnlen(name, kNameField));
        if (entry.offset > bytes.size() || entry.length > bytes.size() - entry.offset)
            throw Exception(path + ": the data of " + EscapeControlChars(entry.name) +
                            " lies outside the container");
    }
    return entries;
}

bool ReplaceInGob(const std::string& container, std::string storedName, const std::string& file,
                  const std::string& out) {
    std::replace(storedName.begin(), storedName.end(), '/', '\\');
    CheckGobStoredName(storedName);
    const std::vector<std::uint8_t> old = ReadWholeFile(container);
    const std::vector<GobEntry> entries = ReadGobEntries(old, container);
    const std::vector<std::uint8_t> replacement = ReadWholeFile(file);

    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const GobEntry& e) { return e.name == storedName; });
    const bool replaced = found != entries.end();
    const std::size_t count = entries.size() + (replaced ? 0 : 1);
    std::uint64_t size = kHeader + std::uint64_t(count) * kEntry;
    for (const GobEntry& e : entries)
        if (!replaced || &e != &*found) size += e.length;
    size += replacement.size();
    if (size > kMaxContainer) throw Exception(TooLarge(container));

    // The header's two middle words and every name field come over as they
    // were (name fields often hold bytes after their NUL).
    std::vector<std::uint8_t> directory(kHeader + count * kEntry);
    std::memcpy(directory.data(), old.data(), kHeader);
    PutU32(&directory[12], std::uint32_t(count));
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(count + 1);
    pieces.emplace_back(directory);
    auto offset = std::uint32_t(directory.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* at = &directory[kHeader + i * kEntry];
        std::span<const std::uint8_t> data;
        if (i < entries.size() && !(replaced && i == std::size_t(found - entries.begin()))) {
            data = std::span(old).subspan(entries[i].offset, entries[i].length);
            std::memcpy(at + 8, &old[kHeader + i * kEntry + 8], kNameField);
        } else {
            data = replacement;
            std::memset(at + 8, 0, kNameField);
            // The field was zeroed and the name is at most kMaxGobStoredName
            // bytes (CheckGobStoredName): its NUL is the field's next byte.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(at + 8, storedName.data(), storedName.size());
        }
        PutU32(at, offset);
        PutU32(at + 4, std::uint32_t(data.size()));
        pieces.push_back(data);
        offset += std::uint32_t(data.size());
    }
    WriteFileAtomic(out.empty() ? container : out, pieces);
    return replaced;
}

} // namespace veldo
