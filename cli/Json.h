// The --json output of veldo-cli: one JSON document per command, for the
// scripts modders write around the tool. Numbers are integers; text from
// files (stored names, tags) is given as JSON strings, bytes that do not form
// UTF-8 each as the character of the same value (U+0080 to U+00FF, as Latin-1
// reads them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldo {
class TMAT;
struct TMatLevels;
} // namespace veldo

namespace veldo::cli {

// Appends text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);
inline std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

// The document of `info --json`: the file, the texture's format and every
// header field, record and cell header the text report holds.
std::string InfoJson(const std::string& file, std::int64_t offset, const TMAT& mat, const TMatLevels& levels);

// The document of `list --json`, written in three parts so that a large
// directory streams out: ListJsonStart, then ListJsonEntry for each entry
// (first tells whether it is the first), then ListJsonEnd. ext empty: every
// entry is listed.
std::string ListJsonStart(const std::string& container, std::string_view ext);
void ListJsonEntry(std::string& out, std::string_view name, std::int32_t offset, bool first);
std::string ListJsonEnd(std::size_t count);

} // namespace veldo::cli
