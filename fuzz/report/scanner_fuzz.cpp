// Runs the report scanner and parser over arbitrary script text.

#include "fuzz/report/scanner_fuzz.h"

#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/actions.h"
#include "report/parser/named_actions.h"
#include "report/parser/scanner.h"

namespace {

// Feeds a script to the report scanner or parser one statement at a time and checks the state
// after each. push_script sets up the session, the syntax flags and the source stack, all
// process-wide; the loops then pop finished sources and clear old errors before the next
// statement. reset_engine undoes the setup for the next input. This limit bounds the loop, with
// each pop counting as a turn too.
constexpr int kMaxStatements = 10000;
// The values carry quote, backslash, semicolon, dollar and bar characters; the count passed to
// SetArgs has to match their number.
const char* const kArgs[] = {"a'b\\c;", "$2", "SELECT 1", "|cmd"};

rpt::DbSession& session() {
    static rpt::DbSession s;
    return s;
}

// Statement routines that check the texts they get and fail in turn when asked to.
class CheckingActions : public rpt::NamedActions {
  public:
    // In failing mode calls 4, 8 and so on are refused. The failure and its text are recorded in
    // the session first, because refusal_has_message expects a message with every nonzero code.
    int Call(const char*, const std::string&) override {
        ++calls;
        if (!failing || calls % 4 != 0)
            return 0;
        session().Err().SetFailure(54, __FILE__, __LINE__);
        session().Err().Add("refused by the fuzz routines");
        return 54;
    }
    // The flag stays false after one mismatch; the parser entry reads it after each statement,
    // while the call itself goes on as usual.
    int sql_exec(const char* text) override {
        texts_in_line = texts_in_line && rpt::src_line().find(text) != std::string::npos;
        return NamedActions::sql_exec(text);
    }
    int rep_begin(const char* text) override {
        texts_in_line = texts_in_line && rpt::src_line().find(text) != std::string::npos;
        return NamedActions::rep_begin(text);
    }

    bool failing = false;
    int calls = 0;
    bool texts_in_line = true;
};

// The script and its caller's arguments on the source stack, the flags from the first byte.
void push_script(const uint8_t* data, size_t size) {
    rpt::qsession = &session();
    // Seven bits are flags; the parser entry takes the top bit as its failing switch.
    rpt::syntax_flags = data[0] & 0x7F;
    auto script = std::make_unique<rpt::ScanSource>();
    script->SetArgs(4, kArgs);
    // The source with the arguments holds an empty text and lies below the script, which is pushed
    // last and so read first.
    rpt::ScanSource::PushString(std::move(script), "", 0);
    rpt::ScanSource::PushString(std::make_unique<rpt::ScanSource>(), reinterpret_cast<const char*>(data + 1),
                                static_cast<int>(size - 1));
}

// The session object outlives each input, so its errors have to be cleared here along with the
// stack and the flags.
void reset_engine() {
    rpt::scan_pop_all();
    session().Err().Clear();
    rpt::syntax_flags = 0x7F;
    rpt::qsession = nullptr;
}

bool refusal_has_message(int rc) {
    return rc == rpt::q_status &&
           (rc == 0 || (session().Err().ItemCount() >= 1 && session().Err().Msg(0)[0] != '\0'));
}

bool known_kind(int kind) {
    return kind == rpt::STMT_NONE || kind == rpt::STMT_CONNECT || kind == rpt::STMT_CLOSE ||
           kind == rpt::STMT_SCRIPT || kind == rpt::STMT_EXIT || kind == rpt::STMT_REPORT;
}

} // namespace

int fuzz_report_scanner(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    push_script(data, size);
    for (int n = 0; n < kMaxStatements && rpt::scan_top() != nullptr; ++n) {
        if (rpt::scan_top()->AtEnd()) {
            rpt::scan_pop();
            continue;
        }
        session().Err().Clear();
        int rc = rpt::scanner(0);
        FUZZ_CHECK(refusal_has_message(rc));
        if (rc != 0)
            break;
        const auto& tokens = rpt::scan_tokens();
        FUZZ_CHECK(!tokens.empty());
        FUZZ_CHECK(tokens.back().type == rpt::TOK_Token && tokens.back().ival == 0);
        for (const rpt::ScanToken& tok : tokens) {
            // The sign is tested before the cast, which would turn a negative offset into a huge
            // one.
            FUZZ_CHECK(tok.offset >= 0);
            FUZZ_CHECK(static_cast<std::size_t>(tok.offset) + static_cast<std::size_t>(tok.length) <=
                       rpt::src_line().size());
        }
    }
    reset_engine();
    return 0;
}

int fuzz_report_parser(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    CheckingActions actions;
    actions.failing = (data[0] & 0x80) != 0;
    rpt::ReportActions* previous = rpt::report_set_actions(&actions);
    push_script(data, size);
    int rc = 0;
    for (int n = 0; n < kMaxStatements && rpt::scan_top() != nullptr; ++n) {
        if (rpt::scan_top()->AtEnd()) {
            rpt::scan_pop();
            continue;
        }
        session().Err().Clear();
        rc = rpt::parse_statement();
        // Leaves the loop instead of using FUZZ_CHECK, whose immediate return would leave the
        // engine pointing at the local actions object.
        if (!refusal_has_message(rc) || !known_kind(rpt::stmt_kind) || !actions.texts_in_line || rc != 0)
            break;
    }
    // Evaluated before reset_engine, which clears the errors it reads; the check itself waits
    // until the previous actions are back.
    bool held = refusal_has_message(rc) && known_kind(rpt::stmt_kind) && actions.texts_in_line;
    rpt::report_set_actions(previous);
    reset_engine();
    FUZZ_CHECK(held);
    return 0;
}
