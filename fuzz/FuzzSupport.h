// Shared by the fuzz targets: a read must end in success or Veldo's own
// error; anything else (another exception, a crash, a sanitizer report) is a
// finding.
#pragma once

#include "model/Errors.h"
#include "model/Notice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace veldo::fuzz {

// Notices are expected from mutated inputs: they are dropped.
inline const Notifier& Quiet() {
    static const Notifier quiet = [](const std::string&) {};
    return quiet;
}

// A broken invariant: reported like a crash, with the input kept.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

template <class F> int Run(F&& read) {
    try {
        read();
    } catch (const Exception&) {
    }
    return 0;
}

} // namespace veldo::fuzz
