// The old FIELD statement's clauses on the definition being built: display type and sizes,
// position, options, coded values, and the statement's end with its date conversion on the
// server.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "report/format/format_core.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/field.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

Format& fmt() {
    RPT_ASSERT(fld != nullptr);
    return fld->Fmt();
}

// ON (1) and OFF (0) as the format keeps them.
int option_value(int on) {
    return on != 0 ? FMT_OPT_ON : FMT_OPT_OFF;
}

} // namespace

void oldfield_set_type(int letter) {
    Format& f = fmt();
    f.type = letter;
    // The whole-number types show no decimals, whatever the column's scale.
    if (letter == FMT_INTEGER || letter == FMT_SHORT)
        f.decimals = 0;
}

void oldfield_set_align(int letter) {
    fmt().position = std::toupper(letter);
}

void oldfield_set_width(int n) {
    Format& f = fmt();
    f.width = n;
    if ((compat_flags & COMPAT_F) != 0)
        f.decimals = 0;
}

void oldfield_set_decimals(int n) {
    fmt().decimals = n;
}

void oldfield_set_suppress(int mode) {
    fmt().suppress = mode;
}

void oldfield_set_grouping(int on) {
    fmt().grouping = option_value(on);
}

void oldfield_set_currency(int on) {
    fmt().currency = option_value(on);
}

void oldfield_set_null_text(const char* text) {
    fmt().SetNullText(text);
}

void oldfield_set_overflow_text(const char* text) {
    fmt().SetOverflowText(text);
}

// A text without value counts on from the value of the entry before it.
void oldfield_add_value(const char* text) {
    Format& f = fmt();
    const char* last = nullptr;
    for (int i = 0; f.ValueKey(i) != nullptr; ++i)
        last = f.ValueKey(i);
    f.AddIntValue(last != nullptr ? std::atoi(last) + 1 : 0, text);
}

void oldfield_add_string_value(const char* value, const char* text) {
    fmt().AddValue(value, text);
}

void oldfield_add_int_value(int n, const char* text) {
    fmt().AddIntValue(n, text);
}

void oldfield_add_double_value(double x, const char* text) {
    fmt().AddDoubleValue(x, text);
}

void oldfield_set_default(const char* text) {
    fmt().SetDefault(text);
}

int oldfield_end() {
    RPT_ASSERT(fld != nullptr);
    if (fld->Qual() != nullptr && fld->DateConv() != nullptr) {
        char sql[kFieldConvertSize];
        int len = fld->DateBase() != 0
                      ? std::snprintf(sql, sizeof sql, "FIELD %s.%s CONVERT TO DATE('%s',%d);", fld->Qual(),
                                      fld->Name(), fld->DateConv(), fld->DateBase())
                      : std::snprintf(sql, sizeof sql, "FIELD %s.%s CONVERT TO DATE('%s');", fld->Qual(),
                                      fld->Name(), fld->DateConv());
        // A cut statement would name another column or conversion: it is never sent.
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof sql)
            return record_failure(54, __FILE__, __LINE__, "FIELD definition too long");
        auto tmp = std::make_unique<DbStmt>(qsession);
        if (!tmp->Valid() || tmp->Exec(sql) != 0)
            return q_status;
    }
    fld->next = field_list;
    field_list = fld;
    fld = nullptr;
    return q_status;
}

} // namespace rpt
