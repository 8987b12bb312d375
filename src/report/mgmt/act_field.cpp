// The old FIELD statement's routines: each hands its clause to the definition being built.

#include "report/mgmt/act_engine.h"
#include "report/mgmt/field.h"

namespace rpt {

// clang-format off
const char* EngineActions::field_expr_lookup(const char* name) { return rpt::field_expr_lookup(name); }
// None of these routines reads or writes a member of EngineActions: the definition under
// construction is kept behind field.h. The clauses go either to Field or to functions of namespace
// rpt.
void EngineActions::field_set_qual_name(const char* q, const char* n) { Field::SetQualName(q, n); }
void EngineActions::field_set_expr(const char* text) { Field::SetExpr(text); }
void EngineActions::field_set_desc(const char* text) { Field::SetDesc(text); }
void EngineActions::field_set_fmt_str(const char* pattern) { Field::SetFmtStr(pattern); }
void EngineActions::field_set_date_conv(const char* conv, int base) { Field::SetDateConv(conv, base); }
// The rpt:: is needed here and below: inside the member, a plain oldfield_set_type would name the
// member itself, and the call would recurse without end.
void EngineActions::oldfield_set_type(int letter) { rpt::oldfield_set_type(letter); }
void EngineActions::oldfield_set_align(int letter) { rpt::oldfield_set_align(letter); }
void EngineActions::oldfield_set_width(int n) { rpt::oldfield_set_width(n); }
void EngineActions::oldfield_set_decimals(int n) { rpt::oldfield_set_decimals(n); }
void EngineActions::oldfield_set_suppress(int mode) { rpt::oldfield_set_suppress(mode); }
void EngineActions::oldfield_set_grouping(int on) { rpt::oldfield_set_grouping(on); }
void EngineActions::oldfield_set_currency(int on) { rpt::oldfield_set_currency(on); }
void EngineActions::oldfield_set_null_text(const char* text) { rpt::oldfield_set_null_text(text); }
void EngineActions::oldfield_set_overflow_text(const char* text) { rpt::oldfield_set_overflow_text(text); }
void EngineActions::oldfield_add_value(const char* text) { rpt::oldfield_add_value(text); }
// Value first, then its text: both are const char*, so swapped arguments would still compile.
void EngineActions::oldfield_add_string_value(const char* v, const char* t) { rpt::oldfield_add_string_value(v, t); }
void EngineActions::oldfield_add_int_value(int n, const char* text) { rpt::oldfield_add_int_value(n, text); }
// Separate from the integer routine so that a value such as 2.5 arrives whole; passed as an int it
// would become 2.
void EngineActions::oldfield_add_double_value(double x, const char* t) { rpt::oldfield_add_double_value(x, t); }
void EngineActions::oldfield_set_default(const char* text) { rpt::oldfield_set_default(text); }
// The clause setters above return nothing, so this status is the one result the FIELD routines
// hand back to the caller.
int EngineActions::oldfield_end() { return rpt::oldfield_end(); }
// clang-format on

} // namespace rpt
