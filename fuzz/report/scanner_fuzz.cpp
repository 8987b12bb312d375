// Runs the report scanner over arbitrary script text.

#include "fuzz/report/scanner_fuzz.h"

#include <memory>

#include "fuzz/fuzz_check.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/scanner.h"

namespace {

constexpr int kMaxStatements = 10000;
const char* const kArgs[] = {"a'b\\c;", "$2", "SELECT 1", "|cmd"};

rpt::DbSession& session() {
    static rpt::DbSession s;
    return s;
}

} // namespace

int fuzz_report_scanner(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    rpt::qsession = &session();
    rpt::syntax_flags = data[0] & 0x7F;
    auto script = std::make_unique<rpt::ScanSource>();
    script->SetArgs(4, kArgs);
    rpt::ScanSource::PushString(std::move(script), "", 0);
    rpt::ScanSource::PushString(std::make_unique<rpt::ScanSource>(), reinterpret_cast<const char*>(data + 1),
                                static_cast<int>(size - 1));
    for (int n = 0; n < kMaxStatements && rpt::scan_top() != nullptr; ++n) {
        if (rpt::scan_top()->AtEnd()) {
            rpt::scan_pop();
            continue;
        }
        session().Err().Clear();
        int rc = rpt::scanner(0);
        FUZZ_CHECK(rc == rpt::q_status);
        if (rc != 0) {
            FUZZ_CHECK(session().Err().ItemCount() >= 1);
            FUZZ_CHECK(session().Err().Msg(0)[0] != '\0');
            break;
        }
        const auto& tokens = rpt::scan_tokens();
        FUZZ_CHECK(!tokens.empty());
        FUZZ_CHECK(tokens.back().type == rpt::TOK_Token && tokens.back().ival == 0);
        for (const rpt::ScanToken& tok : tokens) {
            FUZZ_CHECK(tok.offset >= 0);
            FUZZ_CHECK(static_cast<std::size_t>(tok.offset) + static_cast<std::size_t>(tok.length) <=
                       rpt::src_line().size());
        }
    }
    rpt::scan_pop_all();
    session().Err().Clear();
    rpt::syntax_flags = 0x7F;
    rpt::qsession = nullptr;
    return 0;
}
