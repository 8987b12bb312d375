// Runs the report scanner over one text from a clean start, for the scanner tests.
// Thread rule: the scanner state is process-wide; one test thread at a time.
#pragma once

#include <memory>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/scanner.h"

namespace rpt_test {

// Scans text under the syntax flags; the final statement text, or "status: message" of a refusal.
inline std::string scan_once(rpt::DbSession& session, int flags, const std::string& text) {
    rpt::scan_pop_all();
    session.Err().Clear();
    rpt::syntax_flags = flags;
    rpt::ScanSource::PushString(std::make_unique<rpt::ScanSource>(), text.data(),
                                static_cast<int>(text.size()));
    int rc = rpt::scanner(0);
    if (rc != 0)
        return std::to_string(rc) + ": " + session.Err().Msg(0);
    return rpt::src_line();
}

} // namespace rpt_test
