// Start and end of the engine, script and text pushes, character set and start-up options.

#include "report/mgmt/engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/field.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/parser/scanner.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Brings the one process-wide engine up and down and feeds it statements. engine_init resets the
// settings, creates the session and the default device, and reads VREX_OPTIONS last; engine_exit
// releases what was built while the session is still there to serve the other destructors.
// exec_file and exec_string only push a source on the scanner's stack, and exec_run has to follow:
// it parses from the top source until the stack is empty or a statement fails. Results travel
// through q_status.
constexpr std::size_t kOptionPart = 63; // longest name or value of a VREX_OPTIONS item
constexpr char kDefaultPrinter[] = "|lp";

// Owns the session; qsession is the plain pointer to the same object, so engine_init sets both and
// engine_exit clears both.
std::unique_ptr<DbSession> g_session;

// The file source whose start exec_run announced last (echo level 2 and up).
const ScanSource* g_announced = nullptr;

struct CharsetName {
    const char* name;
    const char* canonical;
};

// Several spellings lead to one canonical name: "iso88591" and "ISO-8859-1" both give "ISO8859-1".
constexpr CharsetName kCharsets[] = {
    {"HPROMAN8", "HPROMAN8"},  {"ROMAN8", "HPROMAN8"},      {"ISO8859-1", "ISO8859-1"},
    {"ISO88591", "ISO8859-1"}, {"ISO-8859-1", "ISO8859-1"},
};

struct SyntaxFlag {
    char letter;
    int bit;
};

constexpr SyntaxFlag kSyntaxFlags[] = {
    {'A', 0x01}, {'L', 0x02}, {'C', 0x04}, {'F', 0x08}, {'V', 0x10}, {'T', 0x20}, {'R', 0x40},
};

// Takes the upper-case letter; 0 can stand for an unknown one because each flag in the table has a
// non-zero bit.
int syntax_bit(char upper) {
    for (const SyntaxFlag& flag : kSyntaxFlags) {
        if (flag.letter == upper)
            return flag.bit;
    }
    return 0;
}

void apply_compat(const std::string& value) {
    for (char c : value) {
        if (c == 'f')
            compat_flags |= COMPAT_F;
        else if (c == 'w')
            compat_flags |= COMPAT_W;
        else
            std::fputs("Bad VREX_OPTIONS.compat option - ignored.\n", stderr);
    }
}

} // namespace

// charset_name ends up pointing at string constants, so nobody frees it and the caller's name need
// not outlive the call. Null or empty selects HPROMAN8.
int set_charset(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        charset_name = "HPROMAN8";
        return 0;
    }
    for (const CharsetName& entry : kCharsets) {
        if (strcasecmp(entry.name, name) == 0) {
            charset_name = entry.canonical;
            return 0;
        }
    }
    return -1;
}

int set_syntax_flags(const char* text) {
    RPT_ASSERT(qsession != nullptr);
    const char* letters = text != nullptr ? text : "";
    // A preset must be the whole text. It clears the flags and then runs as letters through the
    // loop below, so "1" gives 0x6B (A, L, F, T and R), while "1A" fails at the '1'.
    if (std::strcmp(letters, "0") == 0 || std::strcmp(letters, "1") == 0 || std::strcmp(letters, "2") == 0) {
        syntax_flags = 0;
        letters = letters[0] == '0' ? "ALCFTVR" : letters[0] == '1' ? "ALFTR" : "";
    }
    for (const char* p = letters; *p != '\0'; ++p) {
        char c = *p;
        bool set = c >= 'A' && c <= 'Z';
        int bit = syntax_bit(set ? c : static_cast<char>(c - 'a' + 'A'));
        if (!set && !(c >= 'a' && c <= 'z'))
            bit = 0;
        if (bit == 0) {
            record_failure(54, __FILE__, __LINE__, "Bad syntax flags specified.",
                           "Valid syntax: 0-2 or a combination of ALCFTV");
            return q_status;
        }
        // Starting from 0x7F, "av" clears 0x01 and then 0x10, which leaves 0x6E.
        syntax_flags = set ? syntax_flags | bit : syntax_flags & ~bit;
    }
    return 0;
}

// Takes "syntax=av;compat=f" apart as name "syntax" with value "av", then "compat" with "f". Names
// must match in exact case and unknown ones pass silently; a rest without '=' ends the reading,
// with the items before it already applied.
void read_vrex_options(const char* text) {
    const char* p = text;
    while (p != nullptr && *p != '\0') {
        const char* eq = std::strchr(p, '=');
        if (eq == nullptr) {
            std::fputs("Bad VREX_OPTIONS format - ignored.\n", stderr);
            return;
        }
        const char* end = std::strchr(eq + 1, ';');
        std::string name(p, std::min(static_cast<std::size_t>(eq - p), kOptionPart));
        std::size_t value_len = end != nullptr ? static_cast<std::size_t>(end - eq - 1) : std::strlen(eq + 1);
        std::string value(eq + 1, std::min(value_len, kOptionPart));
        if (name == "syntax") {
            set_syntax_flags(value.c_str());
        } else if (name == "compat") {
            apply_compat(value);
        } else if (name == "charset") {
            if (set_charset(value.c_str()) != 0)
                std::fputs("Bad VREX_OPTIONS.charset value - ignored.\n", stderr);
        }
        p = end != nullptr ? end + 1 : nullptr;
    }
}

int engine_init(const char* user, const char* password) {
    q_status = 0;
    numeric_conv = std::localeconv();
    stmt_kind = STMT_NONE;
    syntax_flags = kSyntaxFlagsAtStart;
    compat_flags = 0;
    echo_level = 0;
    autocommit_mode = -1;
    g_session = std::make_unique<DbSession>();
    qsession = g_session.get();
    // An invalid session ends the start before devices, actions and options are set up. qsession
    // stays set, so callers have to test Valid() as well as null.
    if (!qsession->Valid())
        return q_status;
    qsession->SetUser(user);
    qsession->SetPassword(password);
    // Only the default: api_init replaces this device with the host's after a valid start.
    qdev_out = std::make_unique<OutDev>();
    qdev_out->OpenTerminal();
    printer_name = kDefaultPrinter;
    charset_name = nullptr;
    engine_actions().Reset();
    report_set_actions(&engine_actions());
    // Has to follow the resets above, which would otherwise wipe out the options, and needs
    // qsession, which set_syntax_flags asserts. A bad syntax letter makes the start return
    // non-zero although the session exists.
    read_vrex_options(std::getenv("VREX_OPTIONS"));
    return q_status;
}

void engine_exit() {
    // Another action set installed in the meantime is left in place.
    if (report_actions() == &engine_actions())
        report_set_actions(nullptr);
    engine_actions().Reset();
    scan_pop_all();
    qstmt.reset();
    qdev_into.reset();
    qdev_out.reset();
    // The definitions' formats live in the session's vector: they go first.
    field_clear_all();
    // Waits until the fields are gone, because their destructors go through qsession to find
    // results that still share a format.
    g_session.reset();
    qsession = nullptr;
    printer_name.clear();
    charset_name = nullptr;
}

int exec_file(const char* name, int argc, const char* const* argv) {
    RPT_ASSERT(qsession != nullptr);
    q_status = 0;
    std::string path;
    if (!find_script(path, name)) {
        record_failure(12, __FILE__, __LINE__, "File does not exist or is not accessible:", name);
        return q_status;
    }
    std::FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) {
        record_failure(12, __FILE__, __LINE__, "Unable to open file:", name);
        return q_status;
    }
    auto src = std::make_unique<ScanSource>();
    src->SetArgs(argc, argv);
    // The open file goes over with its source and is not closed here.
    ScanSource::PushFile(std::move(src), path.c_str(), fp);
    return 0;
}

int exec_string(const char* text, int length) {
    ScanSource::PushString(std::make_unique<ScanSource>(), text != nullptr ? text : "",
                           text != nullptr ? length : 0);
    q_status = 0;
    return 0;
}

} // namespace rpt

namespace rpt {

// The top is read anew each round, so a source pushed while a statement is parsed runs before the
// one below it continues.
int exec_run() {
    q_status = 0;
    while (ScanSource* top = scan_top()) {
        if (top->AtEnd()) {
            // Forgotten before the pop, as a later source could be allocated at the same address
            // and would then go unannounced.
            if (top == g_announced)
                g_announced = nullptr;
            scan_pop();
            continue;
        }
        if (echo_level > 1 && top->Type() == SC_FILE && top != g_announced) {
            const char* path = top->Path() != nullptr ? top->Path() : "";
            if (top->Line() != 0)
                std::fprintf(stderr, "Processing file \"%s\", line %d\n", path, top->Line() + 1);
            else
                std::fprintf(stderr, "Processing file \"%s\"\n", path);
            g_announced = top;
        }
        if (parse_statement() != 0) {
            if (echo_level > 1)
                std::fprintf(stderr, "q_status = %d ... dropping stack\n", q_status);
            scan_pop_all();
            g_announced = nullptr;
            break;
        }
    }
    return q_status;
}

} // namespace rpt
