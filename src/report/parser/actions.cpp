// The installed statement routines, and the refusing default.

#include "report/parser/actions.h"

#include "report/parser/named_actions.h"

namespace rpt {
namespace {

ReportActions* g_actions = nullptr;

ReportActions& refusing() {
    static RefusingActions actions;
    return actions;
}

} // namespace

ReportActions* report_set_actions(ReportActions* actions) {
    ReportActions* previous = g_actions;
    g_actions = actions;
    return previous;
}

ReportActions* report_actions() {
    return g_actions != nullptr ? g_actions : &refusing();
}

} // namespace rpt
