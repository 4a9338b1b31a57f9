/*
 * Gives the program its arguments as UTF-8 and checks that a UTF-8 path names an existing file.
 * The constructor fills args_, from the wide command line on Windows or else from argv, then
 * points pointers_ at each string and closes it with a null, as main's argv is laid out.
 */
#include "cli/Utf8Args.h"

#include "model/FileIO.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace veldo::cli {

Utf8Args::Utf8Args(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // n counts the closing null, so "a.mat" gives 6: the string holds 5 characters, and
            // the second call writes all 6 bytes into its buffer.
            std::string arg(n > 0 ? std::size_t(n - 1) : 0, '\0');
            if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
            args_.push_back(std::move(arg));
        }
        LocalFree(wide);
    }
    SetConsoleOutputCP(CP_UTF8);
#endif
    if (args_.empty())
        for (int i = 0; i < argc; ++i)
            args_.emplace_back(argv[i]);
    // pointers_ is filled only once args_ is complete, since growing args_ may move the strings
    // and their characters.
    for (std::string& a : args_)
        pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
}

const CLI::Validator ExistingUtf8File(
    [](std::string& path) {
        const std::filesystem::path native = PathFromUtf8(path);
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(native, ec);
        if (!std::filesystem::exists(status)) return "File does not exist: " + path;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + path;
        // CLI11 takes an empty message as the check passing.
        return std::string();
    },
    "FILE");

} // namespace veldo::cli
