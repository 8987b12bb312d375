// SET statements: syntax flags, printer and output device, page size, date pattern, locale
// areas, echo, separators, NULL and overflow texts, row limit, autocommit and character set.

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"

namespace rpt {
namespace {

// Applies SET statements to the state that later statements start from: fields of the session, the
// output device qdev_out, the printer name, the process locale and a few engine-wide variables.
// Sizes pass through set_size, which checks the range before storing, and separators through
// sep_char, which turns the text into one character code. The output setters replace qdev_out,
// which REPORT, VIEW, ECHO and SQL statements clone when they begin. The routines that can fail
// return a status, while the plain setters return 0.
struct LocaleArea {
    const char* name;
    int category;
};

constexpr LocaleArea kLocaleAreas[] = {
    {"ALL", LC_ALL},           {"COLLATE", LC_COLLATE}, {"CTYPE", LC_CTYPE},
    {"MONETARY", LC_MONETARY}, {"NUMERIC", LC_NUMERIC}, {"TIME", LC_TIME},
};

// The session's page length or width: negative values and those above most are refused with
// message.
int set_size(int& setting, int n, const char* message, int line, int most = INT_MAX) {
    // With the default limit INT_MAX the second test is never true, so only negative values are
    // refused. The setting keeps its old value on refusal, and line is the caller's, so the record
    // points at the SET routine concerned.
    if (n < 0 || n > most)
        return record_failure(54, __FILE__, line, message);
    setting = n;
    return 0;
}

} // namespace

int sep_char(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    // A backslash with nothing after it stands for itself. The cast keeps characters above 127
    // from turning negative where char is signed.
    if (text[0] != '\\' || text[1] == '\0')
        return static_cast<unsigned char>(text[0]);
    const char c = text[1];
    if (c == 'f')
        return '\f';
    if (c == 'n')
        return '\n';
    if (c == 'r')
        return '\r';
    if (c >= '0' && c <= '9')
        return static_cast<int>(std::strtol(text + 1, nullptr, 0));
    return static_cast<unsigned char>(c);
}

int EngineActions::set_syntax(const char* text) {
    return set_syntax_flags(text);
}

int EngineActions::set_printer(const char* name, bool expanded) {
    printer_name = name != nullptr ? name : "";
    printer_expanded_ = expanded;
    // The new name must be stored before this, as the device is reopened on it at once when output
    // already goes to the printer. Otherwise the name is just kept.
    if (qdev_out != nullptr && qdev_out->Kind() == DEV_PIPE)
        return out_device(DEV_PIPE, 0, nullptr, false);
    return 0;
}

int EngineActions::set_output_terminal() {
    return out_device(DEV_TERMINAL, 0, nullptr, false);
}

int EngineActions::set_output_printer() {
    return out_device(DEV_PIPE, 0, nullptr, false);
}

int EngineActions::set_output_null() {
    // The old device is dropped first, then the new one is opened for the host instead of a
    // stream.
    qdev_out = std::make_unique<OutDev>();
    return qdev_out->OpenAPI();
}

int EngineActions::set_output_file(int file_type, const char* name, bool expanded) {
    return out_device(DEV_FILE, file_type, name, expanded);
}

int EngineActions::set_length(int n) {
    return set_size(qsession->length, n, "Invalid page length", __LINE__);
}

int EngineActions::set_width(int n) {
    return set_size(qsession->width, n, "Invalid page width", __LINE__, kMaxPageWidth);
}

int EngineActions::set_rowlimit(int n) {
    return set_size(qsession->row_limit, n, "Invalid row limit", __LINE__);
}

int EngineActions::set_date(const char* pattern) {
    qsession->SetDateFmt(pattern);
    return 0;
}

int EngineActions::set_null(const char* text) {
    qsession->SetNullText(text);
    return 0;
}

int EngineActions::set_overflow(const char* text) {
    qsession->SetOverflowText(text);
    return 0;
}

int EngineActions::set_locale(const char* text) {
    const char* eq = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (eq == nullptr)
        return record_failure(54, __FILE__, __LINE__, "Bad locale specification, '=' expected");
    // The area is what stands before the first '=': NUMERIC=C gives area NUMERIC and locale C. It
    // is compared exactly, so numeric in small letters is refused as an invalid area.
    const std::string area(text, static_cast<std::size_t>(eq - text));
    for (const LocaleArea& entry : kLocaleAreas) {
        if (area != entry.name)
            continue;
        // setlocale need not set errno when it fails, so it is cleared first, and a fixed text is
        // used if it is still 0.
        errno = 0;
        if (std::setlocale(entry.category, eq + 1) == nullptr) {
            const int err = errno;
            return record_failure(54, __FILE__, __LINE__, "Unable to set locale",
                                  err != 0 ? std::strerror(err) : "locale not available");
        }
        // Fetched again after each change, because setlocale may overwrite what an earlier
        // localeconv returned.
        numeric_conv = std::localeconv();
        return 0;
    }
    return record_failure(54, __FILE__, __LINE__, "Bad locale specification, invalid area");
}

int EngineActions::set_echo(int n) {
    echo_level = n;
    return 0;
}

int EngineActions::set_colsep(const char* text) {
    // An empty or null text stores 0 as the separator; the row and page separators behave the
    // same.
    qsession->col_sep = static_cast<char>(sep_char(text));
    return 0;
}

int EngineActions::set_rowsep(const char* text) {
    qsession->row_sep = static_cast<char>(sep_char(text));
    return 0;
}

int EngineActions::set_pagesep(const char* text) {
    qsession->page_sep = static_cast<char>(sep_char(text));
    return 0;
}

int EngineActions::set_autocommit(int on) {
    // Kept even without a connection; the driver is told only while the session is connected, and
    // its refusal does not restore the earlier mode.
    autocommit_mode = on;
    if (qsession->Connected() && qsession->SetAutoCommit(on) != 0)
        return q_status;
    return 0;
}

int EngineActions::set_charset_stmt(const char* name) {
    return set_charset(name);
}

} // namespace rpt
