// Runs the built veldo-cli as a user would, for the command-line tests.
#pragma once

#include "support/TempDir.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace veldo::test {

struct CliRun {
    int status;
    std::string out;
    std::string err; // empty when stderr was folded into out
};

// Runs veldo-cli with arguments (already quoted). stderr is folded into out
// when mergeErr is true, else kept apart in err.
inline CliRun Cli(const std::string& args, bool mergeErr = false) {
    TempDir tmp;
    const std::string errFile = tmp.file("stderr");
    const std::string cmd =
        std::string("'") + VELDO_CLI + "' " + args + (mergeErr ? " 2>&1" : " 2>'" + errFile + "'");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int st = pclose(p);
    const std::vector<std::uint8_t> err = ReadFile(errFile);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out, std::string(err.begin(), err.end())};
}

} // namespace veldo::test
