// JSON text for veldo-cli's machine-readable output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldo::cli {

// text as a JSON string, quotes included. Names from files are bytes: valid
// UTF-8 is kept, control characters are escaped, and every byte that is not
// part of valid UTF-8 is taken as the Latin-1 character of its value (the
// game's names are Windows-1252 at best), so the document is always valid.
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    const auto escape = [&](unsigned value) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[(value >> 4) & 15];
        out += kHex[value & 15];
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            escape(c);
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            // The length of a well-formed UTF-8 sequence starting here, or 0.
            std::size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                              : c >= 0xe0 && c <= 0xef ? 3
                              : c >= 0xf0 && c <= 0xf4 ? 4
                                                       : 0;
            if (len && i + len <= n) {
                for (std::size_t k = 1; k < len; ++k)
                    if ((p[i + k] & 0xc0) != 0x80) len = 0;
                // Overlong and surrogate forms are not well formed.
                if (len == 3 && ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xed && p[i + 1] >= 0xa0))) len = 0;
                if (len == 4 && ((c == 0xf0 && p[i + 1] < 0x90) || (c == 0xf4 && p[i + 1] >= 0x90))) len = 0;
            } else {
                len = 0;
            }
            if (len) {
                out.append(text.substr(i, len));
                i += len;
            } else {
                // Latin-1: the byte's value as a code point, in UTF-8.
                out += char(0xc0 | (c >> 6));
                out += char(0x80 | (c & 0x3f));
                ++i;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace veldo::cli
