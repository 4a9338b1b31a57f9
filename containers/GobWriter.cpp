#include "containers/GobWriter.h"

#include "containers/Extraction.h"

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
    // A path below the container's root, as a program that unpacks the
    // container follows it: never one that starts at a root or a drive, or
    // that climbs out of its folder.
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (name.front() == '\\' || name.front() == '/' || drive)
        throw Exception("The name " + std::string(name) +
                        " is an absolute path; an entry is named by its path below the container's root");
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            throw Exception(
                "The name " + std::string(name) + " has " +
                (part.empty() ? std::string("an empty part") : "a \"" + std::string(part) + "\" part") +
                "; an entry is named by its path below the container's root");
        start = end + 1;
    }
}

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Why Windows programs cannot open the file at path (below the folder packed,
// relative being the part below it) by the name the folder lists, or empty
// when they can. A file that other systems wrote may have a name Windows
// drops or reads as another: "x.mat." and "x.mat " open x.mat, "con.mat"
// opens the console, and a path of 260 characters or more is not opened.
std::string WindowsNameProblem(const fs::path& path, const fs::path& relative) {
    // A name with a drive's colon ("c:x.mat") even makes another path.
    if (relative.empty() || *relative.begin() == "..")
        return "its name holds one of < > | \" ? * :, which Windows does not allow in names";
    std::error_code ec;
    if (fs::absolute(path, ec).native().size() >= 260 || ec)
        return "its path is longer than the 259 characters Windows programs can open";
    for (const fs::path& part : relative) {
        const std::wstring& text = part.native();
        if (text.find_first_of(L"<>|\"?*:") != std::wstring::npos)
            return "its name holds one of < > | \" ? * :, which Windows does not allow in names";
        if (!text.empty() && (text.back() == L'.' || text.back() == L' '))
            return "a name in its path ends in a dot or a space, which Windows drops when opening it";
        if (IsWindowsDeviceName(Utf8FromPath(part))) return "a name in its path is a device name of Windows";
    }
    return {};
}
#endif

} // namespace

std::vector<GobSource> CollectGobSources(const std::string& folder, const std::string& exclude) {
    const fs::path root = PathFromUtf8(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw EFOpenError("Cannot open folder \"" + folder + "\". Not a folder");
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec) throw EFOpenError("Cannot open folder \"" + folder + "\". " + ec.message());
    std::optional<fs::path> skip;
    if (!exclude.empty() && fs::exists(PathFromUtf8(exclude), ec)) skip = PathFromUtf8(exclude);

    // Every error of the walk stops it: a folder or file that cannot be read
    // would otherwise be left out of the container without a word.
    const auto fail = [&](const fs::path& path, const std::string& why) {
        throw EFOpenError("Cannot pack \"" + Utf8FromPath(path) + "\": " + why + ". Nothing was written");
    };
    std::vector<GobSource> sources;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) throw EFOpenError("Cannot open folder \"" + folder + "\". " + ec.message());
    fs::path last = root;     // the entry the walk went past last
    bool lastIsFolder = true; // which it descends into next
    for (const fs::recursive_directory_iterator end;; it.increment(ec)) {
        // The step failed in the folder it was reading, or in the one it was
        // about to open.
        if (ec) fail(lastIsFolder ? last : last.parent_path(), ec.message());
        if (it == end) break;
        const fs::directory_entry& entry = *it;
        last = entry.path();
        lastIsFolder = false;
        const fs::path relative = last.lexically_relative(root);
#ifdef _WIN32
        // Before anything is asked of it: Windows would answer for another file.
        if (const std::string problem = WindowsNameProblem(last, relative); !problem.empty())
            fail(last, problem);
#endif
        const fs::file_status link = entry.symlink_status(ec);
        if (ec) fail(last, ec.message());
        if (fs::is_directory(link)) {
            lastIsFolder = true;
            continue;
        }
        const fs::file_status status = entry.status(ec);
        if (fs::is_symlink(link) && status.type() == fs::file_type::not_found)
            fail(last, "it is a link to nothing");
        if (ec) fail(last, ec.message());
        // Links to folders are not followed; FIFOs, devices and sockets hold
        // no file to pack.
        if (!fs::is_regular_file(status)) continue;
        if (fs::is_symlink(link)) {
            // A link is packed only when it leads to a file inside the folder.
            const fs::path target = fs::canonical(last, ec);
            if (ec) fail(last, ec.message());
            const fs::path inside = target.lexically_relative(realRoot);
            if (inside.empty() || *inside.begin() == "..")
                fail(last, "it is a link to " + Utf8FromPath(target) + ", outside the folder packed");
        }
        if (skip) {
            const bool output = fs::equivalent(last, *skip, ec);
            if (ec) fail(last, ec.message());
            if (output) continue;
        }
        std::string name = Utf8FromPath(relative);
        std::replace(name.begin(), name.end(), '/', '\\');
        CheckGobStoredName(name);
        sources.push_back({std::move(name), Utf8FromPath(last)});
    }
    std::sort(sources.begin(), sources.end(),
              [](const GobSource& a, const GobSource& b) { return a.storedName < b.storedName; });
    // Two files may give one name (a file "a\b.mat", and b.mat in a folder a,
    // where '\' is no separator): the container could not tell them apart.
    const auto twin =
        std::adjacent_find(sources.begin(), sources.end(), [](const GobSource& a, const GobSource& b) {
            return a.storedName == b.storedName;
        });
    if (twin != sources.end())
        throw Exception("Cannot pack both \"" + twin->path + "\" and \"" + std::next(twin)->path +
                        "\": they would both be stored as " + twin->storedName + ". Nothing was written");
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

std::vector<GobEntry> ReadGobEntries(ByteSource& source, const std::string& path) {
    source.Seek(0);
    std::uint8_t header[kHeader];
    source.Read(header, kHeader);
    if (std::memcmp(header, "GOB ", 4) != 0) throw Exception(path + " is not a GOB 2.0 file");
    const std::uint32_t count = GetU32(&header[12]);
    if (count > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        throw Exception(path + " has an invalid directory entry count");
    // The directory must be in the file before anything is made for it.
    source.Require(std::uint64_t(count) * kEntry);
    std::vector<GobEntry> entries(count);
    std::uint8_t e[kEntry];
    for (GobEntry& entry : entries) {
        source.Read(e, kEntry);
        entry.offset = GetU32(e);
        entry.length = GetU32(e + 4);
        const char* name = reinterpret_cast<const char*>(e + 8);
        entry.name.assign(name, strnlen(name, kNameField));
        if (entry.offset > source.Size() || entry.length > source.Size() - entry.offset)
            throw Exception(path + ": the data of " + EscapeControlChars(entry.name) +
                            " lies outside the container");
    }
    return entries;
}

std::vector<GobEntry> ReadGobEntries(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    MemorySource source(bytes);
    return ReadGobEntries(source, path);
}

bool ReplaceInGob(const std::string& container, std::string storedName, const std::string& file,
                  const std::string& out) {
    std::replace(storedName.begin(), storedName.end(), '/', '\\');
    CheckGobStoredName(storedName);
    const std::string target = out.empty() ? container : out;
    // The directory alone is read, and the new entry's size: the result's
    // size is known before any data is read, and the data is streamed from
    // the files into the result, never held whole.
    // Both are closed before the result is put in place: Windows does not
    // rename over a file that is open.
    std::optional<FileSource> oldSource, replacementSource;
    FileSource& old = oldSource.emplace(container);
    const std::vector<GobEntry> entries = ReadGobEntries(old, container);
    FileSource& replacement = replacementSource.emplace(file);
    const std::uint64_t replacementSize = replacement.Size();

    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const GobEntry& e) { return e.name == storedName; });
    const bool replaced = found != entries.end();
    const std::size_t replacedAt = replaced ? std::size_t(found - entries.begin()) : entries.size();
    const std::size_t count = entries.size() + (replaced ? 0 : 1);
    std::uint64_t size = kHeader + std::uint64_t(count) * kEntry;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != replacedAt) size += entries[i].length;
    size += replacementSize;
    if (size > kMaxContainer) throw Exception(TooLarge(target));

    // The header's two middle words and every name field come over as they
    // were (name fields often hold bytes after their NUL).
    std::vector<std::uint8_t> directory(kHeader + count * kEntry);
    old.Seek(0);
    old.Read(directory.data(), kHeader + entries.size() * kEntry);
    PutU32(&directory[12], std::uint32_t(count));
    auto offset = std::uint32_t(directory.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* at = &directory[kHeader + i * kEntry];
        const auto length = std::uint32_t(i == replacedAt ? replacementSize : entries[i].length);
        if (i == replacedAt) {
            std::memset(at + 8, 0, kNameField);
            // The field was zeroed and the name is at most kMaxGobStoredName
            // bytes (CheckGobStoredName): its NUL is the field's next byte.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(at + 8, storedName.data(), storedName.size());
        }
        PutU32(at, offset);
        PutU32(at + 4, length);
        offset += length;
    }
    AtomicFileSet set;
    set.AddWritten(
        target,
        [&](std::FILE* f) {
            if (std::fwrite(directory.data(), 1, directory.size(), f) != directory.size()) return false;
            std::vector<std::uint8_t> chunk(
                std::size_t(std::min<std::uint64_t>(size, std::uint64_t(1) << 20)));
            auto copy = [&](ByteSource& from, std::uint64_t pos, std::uint64_t length) {
                from.Seek(pos);
                for (std::uint64_t left = length; left;) {
                    const auto n = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
                    from.Read(chunk.data(), n);
                    if (std::fwrite(chunk.data(), 1, n, f) != n) return false;
                    left -= n;
                }
                return true;
            };
            for (std::size_t i = 0; i < count; ++i) {
                const bool copied = i == replacedAt ? copy(replacement, 0, replacementSize)
                                                    : copy(old, entries[i].offset, entries[i].length);
                if (!copied) return false;
            }
            return true;
        },
        std::size_t(256) << 10);
    oldSource.reset();
    replacementSource.reset();
    set.Commit();
    return replaced;
}

} // namespace veldo
