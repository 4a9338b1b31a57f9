#include "model/Utf8Path.h"

#include <string>

namespace veldo {

// On POSIX systems a path is a string of bytes: taken as it is, so that a
// name that is not valid UTF-8 still names its file.
std::filesystem::path PathFromUtf8(const std::string& path) {
#ifdef _WIN32
    const std::u8string text(path.begin(), path.end());
    return std::filesystem::path(text);
#else
    return std::filesystem::path(path);
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

} // namespace veldo
