#pragma once

#include <filesystem>
#include <string>

namespace veldo {

// Paths are UTF-8 text inside Veldo; these convert to and from the system's
// own path type (wide characters on Windows).
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace veldo
