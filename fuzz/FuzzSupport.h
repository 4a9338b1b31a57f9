// Shared by the fuzz targets: a read must end in success or Veldo's own
// error; anything else (another exception, a crash, a sanitizer report) is a
// finding.
#pragma once

#include "model/Errors.h"
#include "model/Notice.h"

#include <cstdint>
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

template <class F> int Run(F&& read) {
    Quiet();
    try {
        read();
    } catch (const Exception&) {
    }
    return 0;
}

} // namespace veldo::fuzz
