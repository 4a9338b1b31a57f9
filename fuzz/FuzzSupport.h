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

inline void Quiet() {
    static const bool once = [] {
        SetNoticeHandler([](const std::string&) {});
        return true;
    }();
    (void)once;
}

// A broken invariant: reported like a crash, with the input kept.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

template <class F> int Run(F&& read) {
    Quiet();
    try {
        read();
    } catch (const Exception&) {
    }
    return 0;
}

} // namespace veldo::fuzz
