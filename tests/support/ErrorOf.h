// The message of the error an action raises, or "(no error)".
#pragma once

#include "model/Errors.h"

#include <string>

namespace veldo::test {

template <class F> std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace veldo::test
