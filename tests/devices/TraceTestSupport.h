#pragma once
// Events printed as trace lines in test failures.

#include <ostream>

#include "Devices/Trace.h"

namespace dotlume {

inline void PrintTo(const TTraceEvent& event, std::ostream* os)
{
    TTraceEvent at = event;
    try {
        *os << "{" << WriteTrace({at}) << "}";
    } catch (const ETraceError& e) {
        *os << "{unwritable: " << e.Message() << "}";
    }
}

} // namespace dotlume
