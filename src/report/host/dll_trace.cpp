// The dispatcher's trace: the block dump and the arguments as converted.
#include "report/host/dll_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "report/decimal/decimal.h"
#include "report/host/dll_block.h"

namespace rpt {

// Prints when level is at most the current trace setting: with trace at 2, levels 1 and 2 appear
// and 3 is dropped.
void dll_trace(int level, const char* format, ...) {
    if (dll_host.trace < level)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

namespace {

// The first element of a descriptor whose elements lie inside the block.
void dump_first_element(const DllArg& a) {
    // A set address means that dll_get_arg found a whole element inside the block: 4 bytes for an
    // integer, 12 for a real, the length word plus maxlen bytes for a string. The reads below
    // depend on that.
    if (a.address == nullptr)
        return;
    if (a.type == DLL_STRING) {
        uint32_t length;
        memcpy(&length, a.address, 4);
        // The length word is the caller's, and only maxlen bytes after it are known to lie in the
        // block, so a larger length is cut to maxlen.
        if (length > a.maxlen)
            length = a.maxlen;
        int n = static_cast<int>(length);
        // The precision stops the read after n bytes, since the text need not be terminated. The
        // width pads on the left when a zero byte ends it early: n = 4 with two characters prints
        // two blanks first.
        fprintf(stderr, "= \"%*.*s\"\r\n", n, n, reinterpret_cast<const char*>(a.address + 4));
    } else if (a.type == DLL_INTEGER) {
        int32_t v;
        // Copied rather than dereferenced, because the caller's offset need not be aligned for an
        // int32_t.
        memcpy(&v, a.address, 4);
        fprintf(stderr, "= %d\r\n", v);
    } else if (a.type == DLL_REAL) {
        uint32_t w[3];
        memcpy(w, a.address, 12);
        fprintf(stderr, "= %08x %08x %08x\r\n", w[0], w[1], w[2]);
    }
}

} // namespace

void dll_trace_dump() {
    if (dll_host.trace < 4)
        return;
    int argc = dll_arg_count();
    fprintf(stderr, "dll base = %p\r\n", static_cast<void*>(dll_host.view));
    fprintf(stderr, "argc = %d\r\n", argc);
    // Only the descriptors that lie inside the block; a count beyond the limit is refused anyway.
    int shown = argc > DLL_MAX_ARGS + 1 ? DLL_MAX_ARGS + 1 : argc;
    // Stops at the first descriptor that does not fit, so a short block still shows those before
    // it. A negative argc prints no descriptors.
    for (int i = 0; i < shown && dll_descriptors_fit(i + 1); ++i) {
        DllArg a = dll_get_arg(i);
        fprintf(stderr, "# %d\r\n", i);
        fprintf(stderr, "type   = DLL_%s\r\n", dll_type_name(a.type));
        // The caller's address is only printed; the element itself is read through a.address.
        fprintf(stderr, "ptr    = %p\r\n", reinterpret_cast<void*>(static_cast<uintptr_t>(a.ptr)));
        fprintf(stderr, "ofs    = %d\r\n", a.offset);
        fprintf(stderr, "maxlen = %d\r\n", static_cast<int>(a.maxlen));
        fprintf(stderr, "elsz   = %d\r\n", static_cast<int>(a.elsz));
        fprintf(stderr, "elcnt  = %d\r\n", static_cast<int>(a.elcnt));
        dump_first_element(a);
    }
}

namespace {

// The kind picks the member that holds the element: strings for 1, ztext for 2, reals for 3 and 5.
// Kind 2 has a single text and ignores e.
void trace_element(const DllConv& a, int e) {
    switch (a.kind) {
    case 0:
    case 4:
        fprintf(stderr, "%d", dll_int(a, e));
        break;
    case 1: {
        const DllString& s = a.strings[static_cast<size_t>(e)];
        // Bounded by s.length, so the text needs no terminator.
        fprintf(stderr, "\"%.*s\"", s.length, s.text);
        break;
    }
    case 2:
        fprintf(stderr, "\"%s\"", a.ztext.c_str());
        break;
    case 3:
    case 5:
        fprintf(stderr, "%1.15g", a.reals[static_cast<size_t>(e)]);
        break;
    default:
        fputs("*ERROR*", stderr);
        break;
    }
}

} // namespace

void dll_trace_arg(const DllConv& a) {
    DllArgType t;
    // This lookup also fills t, which the array test below reads, so it has to come first.
    fprintf(stderr, " %s", dllif_arg_type(a.index, &t) ? t.name : "?");
    bool array = t.type == PROTO_INT_ARRAY || t.type == PROTO_REAL_ARRAY || t.type == PROTO_STRING_ARRAY;
    if (array) {
        fprintf(stderr, " = array [%d]\n", a.elcnt);
        for (int e = 0; e < a.elcnt; ++e) {
            fprintf(stderr, "  [%2d] ", e);
            trace_element(a, e);
            fputc('\n', stderr);
        }
        return;
    }
    fputs(" = ", stderr);
    trace_element(a, 0);
    fputc('\n', stderr);
}

} // namespace rpt
