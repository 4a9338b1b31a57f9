// The command line as UTF-8, on every system. On Windows, main's argv holds
// the arguments in the ANSI code page, which loses every character outside
// it; there they are taken again from the wide-character command line and
// the console is switched to UTF-8 output. Elsewhere argv is used as it is.
#pragma once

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

} // namespace veldo::cli
