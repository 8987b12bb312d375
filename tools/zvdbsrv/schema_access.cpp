// zvdbsrv schema access: which sets a user may read or write.
#include <strings.h>

#include "zvdbsrv/schema.h"

namespace {

// The entry for this user, else the entry for "*", else null.
const ZvUserAccess* match(const std::vector<ZvUserAccess>& list, const std::string& user) {
    const ZvUserAccess* any = nullptr;
    for (const ZvUserAccess& ua : list) {
        if (ua.user == "*")
            any = &ua;
        else if (!user.empty() && strcasecmp(ua.user.c_str(), user.c_str()) == 0)
            return &ua;
    }
    return any;
}

} // namespace

ZvAccess zvdb_set_access(const ZvSchema& schema, int set, const std::string& user) {
    if (set < 0 || static_cast<size_t>(set) >= schema.sets.size())
        return ZvAccess::None;
    const ZvSet& s = schema.sets[set];
    if (const ZvUserAccess* ua = match(s.access, user))
        return ua->access;
    if (const ZvUserAccess* ua = match(schema.users, user))
        return ua->access;
    if (schema.users.empty()) {
        bool any_set_lines = false;
        for (const ZvSet& o : schema.sets)
            any_set_lines = any_set_lines || !o.access.empty();
        if (!any_set_lines)
            return ZvAccess::Write;
    }
    return ZvAccess::None;
}
