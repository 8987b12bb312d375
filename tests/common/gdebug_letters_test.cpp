// The named trace letters: within each program a letter has one meaning, and every letter is one
// the facility accepts.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/gdebug.h"

namespace {

void expect_distinct_letters(const char* program, const std::vector<int>& letters) {
    std::set<int> seen;
    for (int l : letters) {
        EXPECT_TRUE(l >= 'A' && l <= 'Z') << program << ": " << l;
        EXPECT_TRUE(seen.insert(l).second)
            << program << ": letter " << static_cast<char>(l) << " named twice";
    }
}

TEST(GdebugLetters, EachProgramGivesALetterOneMeaning) {
    expect_distinct_letters("server",
                            {GDEBUG_CONFIG, GDEBUG_PROCESS, GDEBUG_AUDIT, GDEBUG_HTTP, GDEBUG_DBSTATUS,
                             GDEBUG_ENGINE, GDEBUG_LDAP, GDEBUG_OPTIMIZER, GDEBUG_DBCALL, GDEBUG_SESSION,
                             GDEBUG_STMT, GDEBUG_TEMP, GDEBUG_TCP, GDEBUG_EXPR, GDEBUG_CACHE});
    expect_distinct_letters("drivers", {GDEBUG_DRV_API, GDEBUG_DRV_NET, GDEBUG_DRV_PROTO, GDEBUG_DRV_STRING});
    expect_distinct_letters("report", {GDEBUG_RPT_SESSION, GDEBUG_RPT_OUTPUT, GDEBUG_RPT_SCANNER});
}

} // namespace
