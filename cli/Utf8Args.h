// The command line as UTF-8, on every system. On Windows, main's argv holds
// the arguments in the ANSI code page, which loses every character outside
// it; there they are taken again from the wide-character command line and
// the console is switched to UTF-8 output. Elsewhere argv is used as it is.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace veldo::cli {

class Utf8Args {
public:
    Utf8Args(int argc, char** argv);
    int argc() const { return int(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

// CLI::ExistingFile for these UTF-8 arguments: the option names an existing
// file that is not a folder. (CLI11's own check looks the narrow string up,
// which Windows takes in the ANSI code page: a path with any character
// outside it would be "File does not exist" there.)
extern const CLI::Validator ExistingUtf8File;

} // namespace veldo::cli
