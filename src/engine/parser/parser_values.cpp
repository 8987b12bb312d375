// The parser's literal, parameter and name actions: values pushed on the expression stack,
// unresolved column references recorded for resolution, and the name parts and CAST target the
// grammar passes before the action that uses them.
#include <strings.h>

#include <cstdio>
#include <string>

#include "engine/mgmt/value_conv.h"
#include "engine/parser/parser.h"
#include "engine/util/qstatus.h"
#include "expr/field_value.h"
#include "expr/values/val_setup.h"

namespace {

// A failure that has its status and no message text.
int fail_bare(int status, const char* name, int line) {
    q_info[0] = '\0';
    return q_status = qerr(status, name, __FILE__, line);
}

std::string or_empty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

// A value that the setup could not allocate ends the action with Q_NOMEMORY.
#define PUSH_VALUE(setup)                                                                                    \
    do {                                                                                                     \
        ValPtr v_;                                                                                           \
        if (int rc_ = (setup); rc_ != 0)                                                                     \
            return q_status = rc_;                                                                           \
        return PushExpr(std::move(v_));                                                                      \
    } while (0)

int Parser::AddString(const char* text) {
    PUSH_VALUE(SetupSTRING_VAL(&v_, text));
}

int Parser::AddInteger(int n) {
    PUSH_VALUE(SetupINT_VAL(&v_, n));
}

int Parser::AddDouble(double x) {
    PUSH_VALUE(SetupDOUBLE_VAL(&v_, x));
}

int Parser::AddNull() {
    PUSH_VALUE(SetupINT_VAL(&v_));
}

int Parser::AddUser() {
    PUSH_VALUE(SetupSTRING_VAL(&v_, "USER"));
}

namespace {

// A {d}, {t} or {ts} escape whose text is no such value: the escape as written and the form
// expected.
int refuse_escape(int rc, const char* kind, const char* text, const char* form) {
    std::snprintf(q_info, Q_INFO_SIZE, "{%s '%.60s'}: not a %s", kind, text, form);
    return q_status = rc;
}

} // namespace

int Parser::AddDateTimeLiteral(const char* kind, const char* text) {
    xtime_t secs = XTIME_NULL;
    if (strcasecmp(kind, "D") == 0) {
        if (int rc = conv_date(text, &secs); rc != 0)
            return refuse_escape(rc, "d", text, "date YYYY-MM-DD");
        PUSH_VALUE(SetupDATE_VAL(&v_, secs));
    }
    if (strcasecmp(kind, "T") == 0) {
        if (int rc = conv_time(text, &secs); rc != 0)
            return refuse_escape(rc, "t", text, "time HH:MM:SS");
        PUSH_VALUE(SetupTIME_VAL(&v_, secs));
    }
    if (strcasecmp(kind, "TS") == 0) {
        if (int rc = conv_timestamp(text, &secs); rc != 0)
            return refuse_escape(rc, "ts", text, "timestamp YYYY-MM-DD HH:MM:SS");
        PUSH_VALUE(SetupTIMESTAMP_VAL(&v_, secs));
    }
    return fail_bare(Q_INVVAL, "Q_INVVAL", __LINE__);
}

ValPtr Parser::NewParam(int n) {
    ValPtr v;
    if (SetupPARAM_VAL(&v) != 0)
        return nullptr;
    static_cast<PARAM_VAL_ENTRY*>(v.get())->SetParamNo(n);
    if (n > max_param)
        max_param = n;
    return v;
}

int Parser::AddParam(int n) {
    ExprPtr param = NewParam(n);
    if (param == nullptr)
        return q_status = QERR(Q_NOMEMORY);
    return PushExpr(std::move(param));
}

int Parser::SetColumnName(const char* column, const char* table, const char* owner, const char* qualifier) {
    name_column = or_empty(column);
    name_table = or_empty(table);
    name_owner = or_empty(owner);
    name_qualifier = or_empty(qualifier);
    return 0;
}

int Parser::SetTableName(const char* table, const char* owner, const char* qualifier) {
    name_table = or_empty(table);
    name_owner = or_empty(owner);
    name_qualifier = or_empty(qualifier);
    return 0;
}

int Parser::AddColumnValue() {
    auto node = std::make_unique<FIELD_VALUE>();
    // Until resolution the column shows the name as written.
    std::string written = name_table.empty() ? name_column : name_table + "." + name_column;
    node->fld_info.SetOwner(1);
    node->fld_info.SetName(written.c_str());
    ColumnRef ref;
    ref.name = {name_qualifier, name_owner, name_table, name_column};
    ref.node = node.get();
    ref.kind = COLREF_EXPR;
    ref.index = cur_spec->col_cnt;
    col_ref_list.push_back(std::move(ref));
    return PushExpr(std::move(node));
}

int Parser::SetCastType(int code) {
    cast_type = code;
    cast_length = cast_scale = 0;
    return 0;
}

int Parser::SetCastLength(int n) {
    if (n < 0)
        return fail_bare(Q_INVEXPR, "Q_INVEXPR", __LINE__);
    cast_length = n;
    return 0;
}

int Parser::SetCastPrecision(int precision, int scale) {
    if (precision < 0 || scale < 0 || precision < scale)
        return fail_bare(Q_INVEXPR, "Q_INVEXPR", __LINE__);
    cast_length = precision;
    cast_scale = scale;
    return 0;
}
