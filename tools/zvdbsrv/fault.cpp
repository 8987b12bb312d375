// Fault-injection settings of zvdbsrv (see fault.h).
#include "zvdbsrv/fault.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Decimal number within [lo, hi]; false otherwise.
bool parse_int(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    // strtoll would turn an empty string into 0 with end at the terminator, so it has to be
    // refused first.
    if (s.empty())
        return false;
    // strtoll reports overflow only through errno and never clears it, so an old error would spoil
    // a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Builds out byte by byte, so `a\x41\\` becomes `aA\`. A backslash that starts neither form is an
// error with its own message, which zv_parse_fault keeps.
bool unescape(const std::string& s, std::string& out, std::string& err) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < s.size() && s[i + 1] == 'x') {
            // Exactly two characters are taken, so in `\x412` the 2 stays ordinary text.
            std::string hex = s.substr(i + 2, 2);
            char* end = nullptr;
            long v = std::strtol(hex.c_str(), &end, 16);
            // A non-hex character stops strtol before the terminator. A zero byte is refused as
            // well, so no escape can put a NUL into the text.
            if (*end != '\0' || v == 0) {
                err = "bad escape in \"" + s + "\"";
                return false;
            }
            out += static_cast<char>(v);
            // Together with the loop's own increment this passes the four characters of the
            // escape.
            i += 3;
        } else {
            err = "bad escape in \"" + s + "\"";
            return false;
        }
    }
    return true;
}

// Fills only the request side of f. "3/14" gives class 3 and code 14; both numbers must fit 16
// bits, which makes the casts below lossless.
bool parse_request(const std::string& req, ZvFault& f) {
    if (req == "handshake") {
        f.handshake = true;
        return true;
    }
    auto slash = req.find('/');
    int64_t cls = 0, code = 0;
    if (slash == std::string::npos || !parse_int(req.substr(0, slash), 0, 65535, cls) ||
        !parse_int(req.substr(slash + 1), 0, 65535, code)) {
        return false;
    }
    f.req_class = static_cast<uint16_t>(cls);
    f.req_code = static_cast<uint16_t>(code);
    return true;
}

// Takes the action by value because the "@K" suffix is cut off before the rest is read. Returning
// false with err empty leaves the wording to zv_parse_fault.
bool parse_action(std::string action, ZvFault& f, std::string& err) {
    // The last '@' counts as an occurrence only when a number from 1 up follows it. "warn:a@b"
    // therefore keeps its whole text, while "warn:a@2" becomes the text "a" on the second request.
    if (auto at = action.rfind('@'); at != std::string::npos) {
        int64_t nth = 0;
        if (parse_int(action.substr(at + 1), 1, UINT32_MAX, nth)) {
            f.nth = static_cast<uint32_t>(nth);
            action.resize(at);
        }
    }
    auto colon = action.find(':');
    std::string kind = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : action.substr(colon + 1);
    // Kinds without an argument insist on no colon, so "drop:" is refused instead of being read as
    // "drop".
    if (kind == "drop" && colon == std::string::npos) {
        f.kind = ZvFaultKind::Drop;
        return true;
    }
    if (kind == "badid" && colon == std::string::npos) {
        f.kind = ZvFaultKind::BadId;
        return true;
    }
    if (kind == "cond") {
        f.kind = ZvFaultKind::Cond;
        return parse_int(rest, INT32_MIN, INT32_MAX, f.value);
    }
    if (kind == "size") {
        f.kind = ZvFaultKind::Size;
        return parse_int(rest, 4, UINT32_MAX, f.value);
    }
    if (kind == "warn") {
        f.kind = ZvFaultKind::Warn;
        return unescape(rest, f.text, err);
    }
    if (kind == "refuse") {
        f.kind = ZvFaultKind::Refuse;
        // Only the first colon of rest separates status from text, so the text may contain colons.
        // Without one, substr takes all of rest as the status and the text stays empty.
        auto c2 = rest.find(':');
        if (!parse_int(rest.substr(0, c2), 2, 65535, f.value))
            return false;
        return unescape(c2 == std::string::npos ? "" : rest.substr(c2 + 1), f.text, err);
    }
    return false;
}

} // namespace

// Works on a local fault, so out is unchanged when parsing fails. The first '=' splits the
// setting, and later ones belong to the action.
bool zv_parse_fault(const std::string& spec, ZvFault& out, std::string& err) {
    ZvFault f;
    auto eq = spec.find('=');
    err.clear();
    if (eq == std::string::npos || !parse_request(spec.substr(0, eq), f) ||
        !parse_action(spec.substr(eq + 1), f, err)) {
        // Only unescape sets a message of its own; every other failure gets the general one.
        if (err.empty())
            err = "bad fault \"" + spec + "\"";
        return false;
    }
    out = f;
    return true;
}

// The pointers refer into faults, so they hold only while that vector is neither changed nor
// destroyed.
std::vector<const ZvFault*> zv_find_faults(const std::vector<ZvFault>& faults, bool handshake,
                                           uint16_t req_class, uint16_t req_code, uint32_t occurrence) {
    std::vector<const ZvFault*> found;
    for (const ZvFault& f : faults) {
        // A handshake fault has class and code 0, so it must be kept from matching a real request
        // 0/0.
        bool same =
            handshake ? f.handshake : (!f.handshake && f.req_class == req_class && f.req_code == req_code);
        if (same && (f.nth == 0 || f.nth == occurrence))
            found.push_back(&f);
    }
    return found;
}
