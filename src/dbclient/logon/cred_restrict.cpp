// Restriction options of an encrypted password.
#include "dbclient/logon/cred_restrict.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/gdebug.h"
#include "platform/sysinfo.h"

namespace {

// Decimal value of the leading digits (0 when none), saturated; ok is false when anything else
// follows or nothing was there.
std::uint64_t decimal(std::string_view text, bool* ok) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        // The test is made before multiplying, so v never wraps. Once it reaches UINT64_MAX it
        // stays there, which makes an overlong "exp=" number a far future date.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    if (ok != nullptr)
        *ok = i > 0 && i == text.size();
    return v;
}

// A name as the options see it: "," and ":" count as blanks; "?" when it cannot be read.
std::string option_name(int (*read)(char*, std::size_t), std::size_t room) {
    std::string name(room, '\0');
    if (read(name.data(), name.size()) != 0)
        return "?";
    // Cuts the name at its NUL, so the comparison sees only the text; the reader must leave a NUL
    // within the room given.
    name.resize(name.find('\0'));
    // A comma separates options and the last colon separates them from the password, so neither
    // can occur in an option's value. A host named "a,b" is matched by "sys=a b".
    for (char& c : name)
        if (c == ',' || c == ':')
            c = ' ';
    return name;
}

// The whole value must be digits: an empty value or "12x" fails.
bool uid_matches(std::string_view value) {
    bool ok = false;
    std::uint64_t uid = decimal(value, &ok);
    return ok && uid == static_cast<std::uint64_t>(geteuid());
}

bool not_expired(std::string_view value) {
    std::time_t now = std::time(nullptr);
    // An unreadable clock counts as expired.
    if (now == static_cast<std::time_t>(-1))
        return false;
    // The second named is still valid: at time 1000, "exp=1000" passes and "exp=999" fails. A
    // value without leading digits counts as 0.
    return decimal(value, nullptr) >= static_cast<std::uint64_t>(now);
}

struct RestrictOption {
    std::string_view key;
    int bit;
    bool (*passes)(std::string_view value);
    const char* failure;
};

// The keys include the "=" and none is a prefix of another, so at most one entry fits an option.
// The "ino=" entry needs no bit because its test never passes.
const RestrictOption kOptions[] = {
    {"uid=", IDB_RESTRICT_USER, uid_matches, "restricted password, user does not match"},
    {"user=", IDB_RESTRICT_USER, [](std::string_view v) { return option_name(platform_user_name, 256) == v; },
     "restricted password, user does not match"},
    {"exp=", IDB_RESTRICT_EXPIRY, not_expired, "restricted password, expired"},
    {"ino=", 0, [](std::string_view) { return false; }, "restricted password, ino does not match"},
    {"sys=", IDB_RESTRICT_SYSTEM, [](std::string_view v) { return option_name(platform_host_name, 65) == v; },
     "restricted password, system does not match"},
};

} // namespace

// Every recognised option must pass, repeated ones too. Passing "uid=" and "sys=" options give 1 |
// 8 = 9; a null or empty list gives 0.
int idb__check_restricted(const char* path, const char* options) {
    int tested = 0;
    std::string_view rest = options != nullptr ? options : "";
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view option = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // An option that fits no key, such as the empty one between two commas, runs through the
        // table without setting a bit.
        for (const RestrictOption& o : kOptions) {
            if (option.substr(0, o.key.size()) != o.key)
                continue;
            if (!o.passes(option.substr(o.key.size()))) {
                gdebug_printf('P', 0, "%s", o.failure);
                gdebug_printf('P', 2, " credentials = \"%s\"", path != nullptr ? path : "");
                return -1;
            }
            tested |= o.bit;
            break;
        }
    }
    return tested;
}
