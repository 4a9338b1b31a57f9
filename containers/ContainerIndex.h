// Game containers: the directories of GOB and GOO files ("GOB 2.0") and the
// item scan of BAF files, kept as lists of (container, name, offset) of one
// file type. Extracting textures from them is containers/Extraction.h's.
//
// GOB/GOO: "GOB " magic, two words not interpreted, the entry count at byte
// 12, then one 136-byte entry per file from byte 16: data offset, length (not
// used), and a 128-byte name ended by the first NUL. BAF: the item count in
// byte 196, a palette at 336, then items from 1104 on, each a 32-byte name
// followed by MAT data that starts with "MAT "; items are found by scanning
// 4-byte aligned positions for that tag.
//
// Names read from a container are outside input: they are only ever used to
// look entries up, and when a texture is extracted its file-name part alone
// names the files written, in the container's own folder. A name holding a
// control character is never used for a file, and the textures of one
// extraction never share an output file (see containers/Extraction.h).
#pragma once

#include "model/Notice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldo {

class ByteSource;

// One entry: its name as stored (folders separated by '\\') and the byte
// position of its data. Names are kept inline — a GOB name field holds at most
// 128 bytes, a BAF one 32 — so a directory of thousands of entries is listed
// without an allocation per name.
struct TFileOffset {
    static constexpr std::size_t kMaxName = 128;

    TFileOffset() = default;
    TFileOffset(std::string_view name, std::int32_t at) : offset(at) {
        length_ = std::uint8_t(std::min(name.size(), kMaxName));
        std::copy_n(name.data(), length_, name_.data());
    }
    std::string_view filename() const { return {name_.data(), length_}; }

    std::int32_t offset = 0;

private:
    std::uint8_t length_ = 0;
    std::array<char, kMaxName> name_;
};

// The entries of one container in the order it stores them, with the path of
// that container held once for all of them (empty for a BAF).
struct TFileOffsets {
    std::string container;
    std::vector<TFileOffset> entries;

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const TFileOffset& operator[](std::size_t i) const { return entries[i]; }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
};

// Fills offsets with the entries of a GOB or GOO whose extension is ext
// (".MAT", ".CMP"; empty: every entry). A missing file is reported to notify as "container file
// not found" and leaves offsets as they were (callers pass an empty list).
void ReadGOBFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets,
                        const Notifier& notify = {});
// The same for the items of a BAF; the list's container stays empty.
void ReadBAFFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets);

// The readers behind the two above, for a directory already open or a BAF's
// bytes in memory; container is the path the entries are recorded under.
void ReadGOBDirectory(ByteSource& source, const std::string& container, std::string_view ext,
                      TFileOffsets& offsets);
// The same checks, then found(name, offset) for each matching entry in
// directory order until it returns false: a directory listed without a list.
// The directory is read on through source between calls: found must not
// read from it.
void ScanGOBDirectory(ByteSource& source, const std::string& container, std::string_view ext,
                      const std::function<bool(std::string_view name, std::int32_t offset)>& found);
void ScanBAFItems(std::span<const std::uint8_t> bytes, const std::string& container, std::string_view ext,
                  TFileOffsets& offsets);

// The names, in list order, up to the first empty one; an empty result is
// reported to notify as "No Files found in container array".
std::vector<std::string> FileOffsetsToList(const TFileOffsets& offsets, const Notifier& notify = {});

// The offset of the first entry whose file-name part equals that of filename,
// case included; "File offset for <filename> not found" otherwise.
std::int32_t GetFileOffset(const TFileOffsets& offsets, std::string_view filename);

// The file-name part of a stored name: the text after its last '\', '/' or ':'
// (what GetFileOffset compares).
std::string_view NamePart(std::string_view name);

} // namespace veldo
