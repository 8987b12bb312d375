// FormatVector::Lookup: a format by [qualifier.]name, qualified matches first, with its trace.

#include <strings.h>

#include "report/format/format_core.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Finds a format by name in up to three passes over the vector, each with a looser rule for the
// qualifier, and traces the outcome. A pass returns the oldest match, so creation order decides
// between duplicates. Names and qualifiers compare without regard to case.
enum class QualRule { Exact, None, Any };

// A null on either side is no match, so unnamed formats are skipped and a missing qualifier does
// not count as equal to another missing one.
bool same_name(const char* a, const char* b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

void trace_name(const char* lead, const char* qual, const char* name, const char* tail) {
    if (qual != nullptr)
        debug_print('Q', 3, "%s[%s.%s]%s", lead, qual, name, tail);
    else
        debug_print('Q', 3, "%s[%s]%s", lead, name, tail);
}

} // namespace

Format* FormatVector::Lookup(const char* qual, const char* name) const {
    RPT_ASSERT(name != nullptr);
    trace_name(" FormatVector::Lookup ", qual, name, "");
    auto search = [&](QualRule rule) -> Format* {
        for (const auto& f : formats_) {
            if (!same_name(f->Name(), name))
                continue;
            if ((rule == QualRule::Exact && same_name(f->Qual(), qual)) ||
                (rule == QualRule::None && !f->Qual()) || rule == QualRule::Any)
                return f.get();
        }
        return nullptr;
    };
    Format* found = nullptr;
    if (!formats_.empty()) {
        if (qual != nullptr) {
            found = search(QualRule::Exact);
            if (found == nullptr)
                debug_print('Q', 3, " not found, trying [%s]", name);
        }
        // Also reached when a qualifier was given but not matched. Looking up B.X among A.X and X
        // finds X here; with A.X alone, the last pass returns A.X.
        if (found == nullptr)
            found = search(QualRule::None);
        if (found == nullptr)
            found = search(QualRule::Any);
    }
    if (found != nullptr) {
        trace_name(" found ", found->Qual(), found->Name(), "");
        return found;
    }
    if (formats_.empty()) {
        trace_name("  ", qual, name, " not found");
        return nullptr;
    }
    trace_name("  ", qual, name, " not found, available formats:");
    for (const auto& f : formats_)
        if (f->Name() != nullptr)
            debug_print('Q', 3, "\"%s\"", f->Name());
    return nullptr;
}

} // namespace rpt
