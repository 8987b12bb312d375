// like_match: a left-to-right walk that remembers the last '%' run; on a mismatch it resumes one
// subject byte further behind that run. This answers exactly what trying every position after
// each run would answer, since a later run can take over whatever an earlier one matched.
#include "expr/like_match.h"

namespace {

// One element of the pattern at p: '%', '_' or a literal byte (escaped or plain).
struct Element {
    enum Kind { Percent, Any, Literal } kind;
    unsigned char byte;
    const char* next; // the pattern after the element
};

Element element_at(const char* p, char escape) {
    if (escape != '\0' && *p == escape) {
        if (p[1] != '\0')
            return {Element::Literal, static_cast<unsigned char>(p[1]), p + 2};
        return {Element::Literal, static_cast<unsigned char>(*p), p + 1};
    }
    if (*p == '%')
        return {Element::Percent, 0, p + 1};
    if (*p == '_')
        return {Element::Any, 0, p + 1};
    return {Element::Literal, static_cast<unsigned char>(*p), p + 1};
}

} // namespace

bool like_match(const char* subject, const char* pattern, char escape) {
    const char* s = subject ? subject : "";
    const char* p = pattern ? pattern : "";
    const char* star_p = nullptr; // the pattern behind the last '%' run
    const char* star_s = nullptr; // where that run's match currently ends in the subject
    for (;;) {
        if (*p != '\0') {
            Element e = element_at(p, escape);
            if (e.kind == Element::Percent) {
                p = e.next;
                while (*p != '\0' && element_at(p, escape).kind == Element::Percent)
                    p++;
                if (*p == '\0')
                    return true; // a trailing run takes the rest
                star_p = p;
                star_s = s;
                continue;
            }
            if (*s != '\0' && (e.kind == Element::Any || static_cast<unsigned char>(*s) == e.byte)) {
                p = e.next;
                s++;
                continue;
            }
        } else if (*s == '\0') {
            return true;
        }
        // Mismatch, or pattern exhausted before the subject: let the last '%' run take one more.
        if (star_p == nullptr || *star_s == '\0')
            return false;
        star_s++;
        s = star_s;
        p = star_p;
    }
}
