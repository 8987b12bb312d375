// DBINFO mode 602: a named attribute of the database, found by its name without regard to case:
// its value, then its text with the terminating NUL.
#include <strings.h>

#include <cstring>

#include "dbclient/info/info_internal.h"

int idb__info_attribute(idb_info_query& q) {
    if (q.qual == nullptr)
        return S_BAD;
    const char* wanted = reinterpret_cast<const char*>(q.qual);
    for (const idb_attribute& a : q.g->attributes) {
        if (strcasecmp(a.name.c_str(), wanted) != 0)
            continue;
        const int text_len = static_cast<int>(a.text.size());
        if (int rc = idb__info_whole(q, text_len + 8))
            return rc;
        idb__info_put_int(q, 0, static_cast<int32_t>(a.value));
        std::memcpy(q.out + 4, a.text.c_str(), a.text.size() + 1);
        return 0;
    }
    return S_BAD;
}
