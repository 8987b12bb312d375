// FIELD definitions: the list in force, lookup, replacement, the definition's own texts and the
// release of its format from every result still using it.

#include "report/mgmt/field.h"

#include <strings.h>

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value_calc.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

// Holds the field definitions in a linked list, with fld as the one being built. SetQualName
// starts a definition, discarding the previous fld and the listed one it replaces, and the other
// setters then write to fld. Each Field has one format in the session's vector, so the session
// must exist before the first field and outlive the last. Deleting a field unlinks it, gives
// results that still show its format their own copies, and only then removes the format.
Field* field_list = nullptr;
Field* fld = nullptr;

namespace {

// Null matches nothing, not even another null, so a missing name cannot produce a hit.
bool same_text(const char* a, const char* b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// The setters go through here, so calling one before SetQualName has made a definition trips the
// assertion.
Field& current() {
    RPT_ASSERT(fld != nullptr);
    return *fld;
}

// Compares addresses, not contents: only a value pointing at this very format is switched to a
// copy among its own statement's formats.
void give_own_copy(DbStmt& stmt, DbValue& value, const Format& fmt, int col_idx) {
    if (value.Fmt() == &fmt)
        value.SetFmt(&stmt.Formats().AddCopy(fmt, col_idx));
}

// A result that still shows columns through fmt (a kept host result, say) gets copies of its
// own, so replacing a definition never leaves a column with a format that is gone.
void release_format(const Format& fmt) {
    if (qsession == nullptr)
        return;
    for (DbStmt* stmt = qsession->NewestStmt(); stmt != nullptr; stmt = stmt->Older()) {
        for (int i = 0; i < stmt->ColCount(); ++i)
            give_own_copy(*stmt, stmt->Column(i), fmt, i);
        // Calculated and break columns carry format pointers too; they are passed with -1 in place
        // of a column index.
        for (int r = 0; r < stmt->RuleCount(); ++r) {
            CalcRule& rule = stmt->Rule(r);
            for (DbCalcCol* c = rule.FirstCalcCol(); c != nullptr; c = c->Next())
                give_own_copy(*stmt, *c, fmt, -1);
            for (DbBreakCol* b = rule.FirstBreakCol(); b != nullptr; b = b->Next())
                give_own_copy(*stmt, *b, fmt, -1);
        }
    }
}

} // namespace

// Does not link the new field into field_list. Without a qualifier qual_name_ stays unset.
Field::Field(const char* qualifier, const char* name) : name_(name) {
    if (qualifier != nullptr) {
        qualifier_ = qualifier;
        qual_name_ = std::string(qualifier) + "." + name;
    }
    debug_print('Q', 3, "Field::SetQual: '%s'", qualifier != nullptr ? qualifier : "");
    debug_print('Q', 3, "Field::SetName: '%s'", name);
    debug_print('Q', 3, "Field::SetQualName: '%s'", qual_name_ ? qual_name_->c_str() : name);
    RPT_ASSERT(qsession != nullptr);
    format_ = &qsession->Formats().Add();
    format_->field = 1;
    format_->SetName(name);
    format_->SetQual(qualifier);
}

Field::~Field() {
    // link addresses the pointer that leads to the field, so head and inner entries are unlinked
    // alike; an unlisted field leaves the list as it is.
    for (Field** link = &field_list; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    if (fld == this)
        fld = nullptr;
    // The copies are made from *format_, so this must come before Remove.
    release_format(*format_);
    format_->Vector().Remove(format_);
}

// The first entry that fits by either name wins: with T.PRICE listed, both "t.price" and "price"
// can find it.
Field* Field::Lookup(const char* text) {
    debug_print('Q', 3, "Field::Lookup: '%s'", text != nullptr ? text : "");
    for (Field* f = field_list; f != nullptr; f = f->next)
        if (same_text(f->QualName(), text) || same_text(f->Name(), text))
            return f;
    return nullptr;
}

void Field::SetQualName(const char* qualifier, const char* name) {
    RPT_ASSERT(name != nullptr);
    delete fld;
    fld = nullptr;
    Field* old = nullptr;
    // The plain name is tried only when the qualified one finds nothing, so at most one listed
    // definition is dropped.
    if (qualifier != nullptr)
        old = Lookup((std::string(qualifier) + "." + name).c_str());
    if (old == nullptr)
        old = Lookup(name);
    delete old;
    fld = new Field(qualifier, name);
}

void Field::SetExpr(const char* text) {
    debug_print('Q', 3, "Field::SetExpr: '%s'", text != nullptr ? text : "");
    // Null removes the expression, while an empty string is kept as a present but empty one.
    current().expression_ = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

void Field::SetDesc(const char* text) {
    debug_print('Q', 3, "Field::SetDesc: '%s'", text != nullptr ? text : "");
    current().description_ = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

void Field::SetFmtStr(const char* pattern) {
    debug_print('Q', 3, "Field::SetFmtStr: '%s'", pattern != nullptr ? pattern : "");
    Field& f = current();
    f.format_string_ = pattern != nullptr ? std::optional<std::string>(pattern) : std::nullopt;
    // The pattern is held twice, in the definition and in its format, and both have to change
    // together.
    f.format_->SetFmtStr(pattern);
}

void Field::SetDateConv(const char* conversion, int base) {
    debug_print('Q', 3, "Field::SetDateConv: '%s', %d", conversion != nullptr ? conversion : "", base);
    Field& f = current();
    f.date_conversion_ = conversion != nullptr ? std::optional<std::string>(conversion) : std::nullopt;
    // Conversion and base stay in the definition; unlike the pattern, they are not passed on to
    // format_ here.
    f.date_base_ = base;
}

const char* field_expr_lookup(const char* name) {
    Field* f = Field::Lookup(name);
    return f != nullptr ? f->Expr() : nullptr;
}

void field_clear_all() {
    // Works even when fld is also listed, as its destructor unlinks it. The loop below ends
    // because each delete moves field_list on to the next entry.
    delete fld;
    fld = nullptr;
    while (field_list != nullptr)
        delete field_list;
}

} // namespace rpt
