/*
 * Builds the JSON text that veldo-cli prints for a MAT's details and for a container's entry list,
 * by appending to strings by hand. AppendJsonString escapes every string; AppendFields and
 * AppendArray lay out one-line objects of integers and arrays of them. InfoJson writes a whole
 * document at once. The list document is streamed in three steps: ListJsonStart, then
 * ListJsonEntry for each entry with first set only on the first, then ListJsonEnd with the number
 * of entries written.
 */
#include "cli/Json.h"

#include "formats/Mat.h"
#include "model/Limits.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace veldo::cli {

namespace {

// The length of the UTF-8 sequence that starts text[i], or 0 when the bytes
// there do not form one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t Utf8Sequence(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
    const std::uint8_t b = byte(i);
    std::size_t n = 0;
    std::uint32_t code = 0, least = 0;
    // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and 0xf5 and above only
    // values past U+10FFFF, so they are refused here. Example: C3 A9 gives n = 2 and code = 0x03
    // << 6 | 0x29 = 0xE9, which is at least 0x80, so 2 is returned.
    if (b >= 0xc2 && b <= 0xdf)
        n = 2, code = b & 0x1f, least = 0x80;
    else if (b >= 0xe0 && b <= 0xef)
        n = 3, code = b & 0x0f, least = 0x800;
    else if (b >= 0xf0 && b <= 0xf4)
        n = 4, code = b & 0x07, least = 0x10000;
    else
        return 0;
    // A sequence cut short by the end of the text is refused.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3f);
    }
    // Example: E0 80 80 decodes to 0, below the 0x800 least, so it is refused as overlong; ED A0
    // 80 decodes to 0xD800, a surrogate, so it is refused too.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

void AppendNumber(std::string& out, long long value) {
    // 24 bytes hold any long long, which needs at most 20 characters with its sign, so to_chars
    // cannot run out of room.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// {"key": value, ...} of integer fields, on one line.
void AppendFields(std::string& out, std::initializer_list<std::pair<const char*, long long>> fields) {
    out += '{';
    const char* separator = "";
    for (const auto& [key, value] : fields) {
        out += separator;
        AppendJsonString(out, key);
        out += ": ";
        AppendNumber(out, value);
        separator = ", ";
    }
    out += '}';
}

// "key": [ one object a line ], from each of the first count items.
template <typename Item, typename Write>
void AppendArray(std::string& out, const char* key, const std::vector<Item>& items, std::size_t count,
                 Write write) {
    out += "  ";
    AppendJsonString(out, key);
    out += ": [";
    for (std::size_t i = 0; i < count; ++i) {
        out += i ? ",\n    " : "\n    ";
        write(items[i]);
    }
    // An empty array closes on the key's line as "[]". The trailing comma is always written
    // because InfoJson always ends with records_not_listed.
    out += count ? "\n  ],\n" : "],\n";
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = std::uint8_t(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else if (const std::size_t n = c >= 0x80 ? Utf8Sequence(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        } else {
            // Control characters, DEL and bytes outside UTF-8, each as the
            // character of its value.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        }
        ++i;
    }
    out += '"';
}

std::string InfoJson(const std::string& file, std::int64_t offset, const TMAT& mat,
                     const TMatLevels& levels) {
    const TMatHeader& h = mat.matFormatHeader;
    std::string out = "{\n  \"file\": ";
    AppendJsonString(out, file);
    out += ",\n  \"offset\": ";
    AppendNumber(out, offset);
    out += ",\n  \"format\": ";
    AppendJsonString(out, levels.array.fmt());
    out += ",\n  \"header\": {\"tag\": ";
    AppendJsonString(out, std::string_view(h.tag.data(), h.tag.size()));
    out += ", ";
    std::string fields;
    AppendFields(fields, {{"ver", h.ver},
                          {"mat_Type", h.mat_Type},
                          {"record_count", h.record_count},
                          {"cell_count", h.cel_count},
                          {"ColorMode", h.ColorMode},
                          {"bits", h.bits},
                          {"redbits", h.redbits},
                          {"greenbits", h.greenbits},
                          {"bluebits", h.bluebits},
                          {"shiftR", h.shiftR},
                          {"shiftG", h.shiftG},
                          {"shiftB", h.shiftB},
                          {"RedBitDif", h.RedBitDif},
                          {"GreenBitDif", h.GreenBitDif},
                          {"BlueBitDif", h.BlueBitDif},
                          {"alpha_bpp", h.alpha_bpp},
                          {"alpha_sh", h.alpha_sh},
                          {"alpha_BitDif", h.alpha_BitDif}});
    // Starting at index 1 skips the '{' that AppendFields wrote, so the fields go on inside the
    // object opened with "tag". The closing '}' still comes from fields.
    out.append(fields, 1); // the header's object goes on after its tag
    out += ",\n";

    // As in the text report: only records really read, at most
    // kMaxReportedRecords of them, the others counted.
    auto firstN = [](std::int32_t count, std::size_t have) {
        // A zero or negative count gives none. Otherwise the smaller of the header's count and the
        // records actually read is used, so a header that claims more than was read never indexes
        // past the vector.
        return count <= 0 ? std::size_t(0) : std::min(std::size_t(count), have);
    };
    // A nonzero mat_Type lists texture records and cells and leaves color_records empty. Zero
    // lists only color records, and the other two arrays come out empty.
    const bool textures = h.mat_Type != 0;
    const std::size_t records =
        firstN(h.record_count, textures ? mat.matTextureHeaderA.size() : mat.matColorHeaderA.size());
    const std::size_t listed = std::min(records, limits::kMaxReportedRecords);
    AppendArray(out, "texture_records", mat.matTextureHeaderA, textures ? listed : 0,
                [&](const TTextureHeader& t) {
                    AppendFields(out, {{"textype", t.textype},
                                       {"transparent_color", t.transparent_color},
                                       {"pad0", t.pads[0]},
                                       {"pad1", t.pads[1]},
                                       {"pad2", t.pads[2]},
                                       {"unk1tha", t.unk1tha},
                                       {"unk1thb", t.unk1thb},
                                       {"unk2th", t.unk2th},
                                       {"unk3th", t.unk3th},
                                       {"unk4th", t.unk4th},
                                       {"texnum", t.cel_idx}});
                });
    AppendArray(out, "color_records", mat.matColorHeaderA, textures ? 0 : listed, [&](const TColorHeader& c) {
        AppendFields(out, {{"textype", c.textype},
                           {"colorNum", c.colornum},
                           {"pad0", c.pads[0]},
                           {"pad1", c.pads[1]},
                           {"pad2", c.pads[2]},
                           {"pad3", c.pads[3]}});
    });
    // Cells are limited by cel_count and by the mipmap headers read, but not by
    // kMaxReportedRecords.
    AppendArray(out, "cells", mat.matMipmapHeaderA,
                textures ? firstN(h.cel_count, mat.matMipmapHeaderA.size()) : 0,
                [&](const TTextureMipmapHeader& m) {
                    AppendFields(out, {{"SizeX", m.SizeX},
                                       {"SizeY", m.SizeY},
                                       {"Transparent", m.TransparentBool},
                                       {"pad0", m.Pad[0]},
                                       {"pad1", m.Pad[1]},
                                       {"NumMipMaps", m.NumMipMaps}});
                });
    out += "  \"records_not_listed\": ";
    // listed is never more than records, so the difference cannot wrap.
    AppendNumber(out, static_cast<long long>(records - listed));
    out += "\n}\n";
    return out;
}

std::string ListJsonStart(const std::string& container, std::string_view ext) {
    std::string out = "{\n  \"container\": ";
    AppendJsonString(out, container);
    out += ",\n  \"ext\": ";
    // An empty extension is written as null rather than "".
    if (ext.empty())
        out += "null";
    else
        AppendJsonString(out, ext);
    out += ",\n  \"entries\": [";
    return out;
}

void ListJsonEntry(std::string& out, std::string_view name, std::int32_t offset, bool first) {
    // Only the first entry goes without a leading comma, so passing first for any other entry
    // breaks the array.
    out += first ? "\n    {\"name\": " : ",\n    {\"name\": ";
    AppendJsonString(out, name);
    out += ", \"offset\": ";
    AppendNumber(out, offset);
    out += '}';
}

std::string ListJsonEnd(std::size_t count) {
    // With no entries the array closes right after the '[' that ListJsonStart left open.
    std::string out = count ? "\n  ],\n  \"count\": " : "],\n  \"count\": ";
    AppendNumber(out, static_cast<long long>(count));
    out += "\n}\n";
    return out;
}

} // namespace veldo::cli
