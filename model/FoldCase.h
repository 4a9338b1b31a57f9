// Names compared as a case-insensitive file system compares them: every
// character folded to one case by the Unicode simple case folding, so that
// "Ü.mat" and "ü.mat", "Ω" and "ω", "Д" and "д" are one name, as they are
// one file on Windows and on the usual macOS volumes.
#pragma once

#include <string>
#include <string_view>

namespace veldo {

// The simple case folding of one code point: U+0041 'A' -> U+0061 'a',
// U+00DC 'Ü' -> U+00FC 'ü', U+1E9E 'ẞ' -> U+00DF 'ß', U+212A (Kelvin sign)
// -> 'k'. Code points without a folding are returned as they are.
char32_t FoldCodePoint(char32_t c);

// The text with each code point of its UTF-8 folded (FoldCodePoint). Bytes
// that are not well-formed UTF-8 (a name from a container may hold any
// bytes) are kept as they are, so that different names of that kind stay
// different.
std::string FoldCaseUtf8(std::string_view text);

} // namespace veldo
