// The session's failure record as text for test failure messages: one line per item, its SQLSTATE
// ("-" without one) and its message.
// Thread rule: one test thread reads a session at a time.
#pragma once

#include <string>

#include "report/odbc/session.h"

namespace rpt_test {

inline std::string items_of(const rpt::DbSession& s) {
    std::string out;
    for (int i = 0; i < s.Err().ItemCount(); ++i)
        out += std::string(s.Err().SqlState(i) != nullptr ? s.Err().SqlState(i) : "-") + " " +
               s.Err().Msg(i) + "\n";
    return out;
}

} // namespace rpt_test
