// The symbolic names of the status codes, for programs and tests that show or read them.
#include <cstring>

#include "engine/util/qstatus.h"

namespace {

// One constant table pairs status codes with the spelling of their own constants, and both lookups
// scan it from the front, one by number and the other by text. The names handed out are string
// literals, so a caller may keep them for the life of the program.
struct StatusName {
    int code;
    const char* name;
};

// The # operator takes the argument's own spelling, so STATUS_NAME(Q_INVSTMT) yields { 1,
// "Q_INVSTMT" } and number and name cannot drift apart.
#define STATUS_NAME(code)                                                                                    \
    { code, #code }

const StatusName kStatusNames[] = {
    STATUS_NAME(Q_NOTFOUND), STATUS_NAME(Q_INVSTMT),   STATUS_NAME(Q_INVFLD),    STATUS_NAME(Q_FLDEXPR),
    STATUS_NAME(Q_FILERR),   STATUS_NAME(Q_NOMEMORY),  STATUS_NAME(Q_NOFIELD),   STATUS_NAME(Q_INVREL),
    STATUS_NAME(Q_TOOBIG),   STATUS_NAME(Q_INVEXPR),   STATUS_NAME(Q_INVVAL),    STATUS_NAME(Q_DISTINCT),
    STATUS_NAME(Q_COLREF),   STATUS_NAME(Q_DIVBYZERO), STATUS_NAME(Q_DBNOTOPEN), STATUS_NAME(Q_INVARG),
    STATUS_NAME(Q_UNION),    STATUS_NAME(Q_OVERFLOW),  STATUS_NAME(Q_NOTRANS),   STATUS_NAME(Q_SORRY),
    STATUS_NAME(Q_READONLY), STATUS_NAME(Q_FAILED),
};

#undef STATUS_NAME

} // namespace

const char* qstatus_name(int status) {
    for (const StatusName& s : kStatusNames)
        if (s.code == status)
            return s.name;
    return nullptr;
}

// name must not be null, as strcmp reads it; case counts.
int qstatus_code(const char* name) {
    for (const StatusName& s : kStatusNames)
        if (std::strcmp(s.name, name) == 0)
            return s.code;
    return 0;
}
