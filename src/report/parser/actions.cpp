// The installed statement routines.

#include "report/parser/actions.h"

namespace rpt {
namespace {

ReportActions* g_actions = nullptr;

} // namespace

ReportActions* report_set_actions(ReportActions* actions) {
    ReportActions* previous = g_actions;
    g_actions = actions;
    return previous;
}

ReportActions* report_actions() {
    return g_actions;
}

} // namespace rpt
