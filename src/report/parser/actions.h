// The routines the report language's statements call, as one interface: the engine installs its
// object, tests install recording ones. So far it holds the scanner's lookup of FIELD definitions;
// the statement routines join it with the grammar.
//
// Threads: single-threaded; the installed object is process-wide and not owned here.
#pragma once

namespace rpt {

class ReportActions {
  public:
    virtual ~ReportActions() = default;

    // The expression of the FIELD definition of an upper-case name, or null when the name has
    // none (then it stays as written).
    virtual const char* field_expr_lookup(const char* name) = 0;
};

// Installs the object the scanner and parser call (null: none) and returns the previous one.
ReportActions* report_set_actions(ReportActions* actions);
ReportActions* report_actions();

} // namespace rpt
