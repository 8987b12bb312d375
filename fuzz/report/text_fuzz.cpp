// Fuzz entries of the report's text readers. Texts are read in place or from a heap copy of
// exactly their size plus the terminator, so a read past either is a sanitizer finding.
#include "fuzz/report/text_fuzz.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/util/xtime.h"
#include "fuzz/fuzz_check.h"
#include "report/format/strftime.h"
#include "report/odbc/session_text.h"
#include "report/odbc/value_parse.h"

namespace {

// substr clamps the count to whole, so a part longer than whole compares unequal instead of
// reading past it; an empty part counts as a prefix of everything.
bool is_prefix(std::string_view part, std::string_view whole) {
    return whole.substr(0, part.size()) == part;
}

std::string with_case(std::string_view text, int (*to)(int)) {
    std::string out(text);
    // toupper and tolower are undefined for negative values other than EOF, so each byte goes
    // through unsigned char first.
    for (char& c : out)
        c = static_cast<char>(to(static_cast<unsigned char>(c)));
    return out;
}

// True when every ';' of an option lies between a '{' and the first '}' after it.
bool semicolons_braced(std::string_view option) {
    // An opening brace inside an open group changes nothing. For "{a;b};c" the first ';' passes
    // because a '}' follows it, and the second fails because the group has closed.
    bool open = false;
    for (size_t i = 0; i < option.size(); ++i) {
        char c = option[i];
        if (!open && c == '{')
            open = true;
        else if (open && c == '}')
            open = false;
        else if (!open && c == ';')
            return false;
        else if (open && c == ';' && option.find('}', i) == std::string_view::npos)
            return false;
    }
    return true;
}

int check_server_setting(std::string_view value) {
    rpt::ServerSetting s = rpt::split_server_setting(value);
    FUZZ_CHECK(s.has_host == !s.host.empty());
    FUZZ_CHECK(s.has_service == !s.service.empty());
    FUZZ_CHECK(is_prefix(s.host, value));
    // Only the ':' between the parts may be lost: "db:3050" has to give "db" and "3050".
    if (s.has_service)
        FUZZ_CHECK(value == s.host + ":" + s.service);
    // Outside brackets the split has to fall on the first ':', so in "a:b:c" the host cannot reach
    // past "a"; a leading '[' may enclose an IPv6 address with colons of its own.
    if (value.empty() || value[0] != '[')
        FUZZ_CHECK(s.host.find(':') == std::string::npos);
    return 0;
}

int check_host_part(std::string_view name) {
    std::string_view host = rpt::db_host_part(name);
    FUZZ_CHECK(is_prefix(host, name));
    FUZZ_CHECK(host.find('/') == std::string_view::npos);
    if (!host.empty()) {
        // npos is the largest size_t and also passes the > 0 test, so a missing '/' needs the
        // second comparison.
        FUZZ_CHECK(name.find('/') > 0 && name.find('/') != std::string_view::npos);
        if (host[0] != '[')
            FUZZ_CHECK(host.find(':') == std::string_view::npos);
    }
    return 0;
}

int check_key_finder(std::string_view key, std::string_view conn) {
    bool found = rpt::conn_has_key(conn, key);
    FUZZ_CHECK(rpt::conn_has_key(conn, with_case(key, ::toupper)) == found);
    FUZZ_CHECK(rpt::conn_has_key(conn, with_case(key, ::tolower)) == found);
    // An empty key counts as plain, so it must be found in "=x;" followed by the text.
    bool plain_key = key.find_first_of(";=") == std::string_view::npos;
    if (!plain_key)
        FUZZ_CHECK(!found);
    if (plain_key) {
        std::string first = std::string(key) + "=x;" + std::string(conn);
        FUZZ_CHECK(rpt::conn_has_key(first, key));
    }
    return 0;
}

int check_arguments(std::string_view value) {
    using rpt::ConnArgKind;
    const auto refuses = [&](const char* chars) {
        return value.find_first_of(chars) != std::string_view::npos;
    };
    // Each kind is tested one way only: an accepted value must keep to its kind's limits, while a
    // refusal is never questioned.
    if (rpt::conn_arg_ok(ConnArgKind::DbSpecValue, value))
        FUZZ_CHECK(!refuses("]}"));
    if (rpt::conn_arg_ok(ConnArgKind::HostPart, value))
        FUZZ_CHECK(!refuses(";={}"));
    if (rpt::conn_arg_ok(ConnArgKind::DsnName, value))
        FUZZ_CHECK(!refuses(";{}"));
    if (rpt::conn_arg_ok(ConnArgKind::Option, value))
        FUZZ_CHECK(semicolons_braced(value));
    if (rpt::conn_arg_ok(ConnArgKind::DbName, value)) {
        // No '}' at all, and a ']' only as the end of a leading bracketed host.
        FUZZ_CHECK(!refuses("}"));
        std::string_view host = rpt::db_host_part(value);
        FUZZ_CHECK(host.find_first_of(";={}") == std::string_view::npos);
        // For "[::1]/CASES" the ']' sits at 4 and the host "[::1]" is 5 long, so bracket + 1
        // equals its size.
        size_t bracket = value.find(']');
        if (bracket != std::string_view::npos) {
            FUZZ_CHECK(value[0] == '[' && bracket + 1 == host.size());
            FUZZ_CHECK(value.find(']', bracket + 1) == std::string_view::npos);
        }
    }
    return 0;
}

int check_without_pwd(std::string_view spec) {
    std::string traced = rpt::conn_for_trace(spec);
    FUZZ_CHECK(traced.size() <= spec.size());
    bool secret = false;
    for (const char* key : {"PWD", "Password", "DbSpec"}) {
        FUZZ_CHECK(!rpt::conn_has_key(traced, key));
        // The keys are looked for in the original text: only when none was there must the traced
        // text equal it.
        secret = secret || rpt::conn_has_key(spec, key);
    }
    if (!secret)
        FUZZ_CHECK(traced == spec);
    return 0;
}

} // namespace

int fuzz_report_date_text(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text = fuzz_terminated_copy(data, size);
    rpt::DbSeconds seconds = 0;
    int rc = rpt::parse_date_time_text(text.get(), &seconds);
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc != 0)
        return 0;
    FUZZ_CHECK(seconds >= XTIME_MIN && seconds <= XTIME_MAX);
    xtime_t t = seconds;
    const struct tm* tm = time_to_tm(&t);
    FUZZ_CHECK(tm != nullptr);
    char stamp[32];
    // Years from 1900 to 3000 have four digits, so the stamp is 19 characters, as in "1999-09-22
    // 11:33:19".
    FUZZ_CHECK(rpt::format_strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", tm) == 19);
    rpt::DbSeconds again = 0;
    FUZZ_CHECK(rpt::parse_date_time_text(stamp, &again) == 0);
    FUZZ_CHECK(again == seconds);
    return 0;
}

int fuzz_report_session_texts(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    std::string_view rest(text, size - 1);
    switch (data[0] % 5) {
    case 0:
        return check_server_setting(rest);
    case 1:
        return check_host_part(rest);
    case 2: {
        if (rest.empty())
            return 0;
        // The low four bits of the first byte give the key length, cut to the bytes left: 0x13
        // followed by "PWDPWD=x" gives key "PWD" and text "PWD=x". An empty rest has returned
        // above, since size() - 1 would wrap.
        size_t key_size = std::min<size_t>(static_cast<unsigned char>(rest[0]) % 16, rest.size() - 1);
        return check_key_finder(rest.substr(1, key_size), rest.substr(1 + key_size));
    }
    case 3:
        return check_arguments(rest);
    default:
        return check_without_pwd(rest);
    }
}
