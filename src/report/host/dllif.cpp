// The dispatcher: checks the call the block holds, converts each argument by its prototype, runs
// the callable and writes the by-reference values back.
#include "report/host/dllif.h"

#include <climits>
#include <cstring>
#include <new>

#include "report/decimal/decimal.h"
#include "report/host/dll_block.h"
#include "report/host/dll_trace.h"

namespace rpt {

namespace {

// Runs one call out of the shared block. dllif_call clears the converted arguments and enters
// dispatch, which goes through find_call, convert_all, the callable and write_back in that order,
// since each step reads what an earlier one left in current_func, current_argc and converted.
// Strings and in-place integers keep pointing into the block, so the callable's writes land there
// at once; reals are copies that write_back must store afterwards. A failure before the callable
// ends the call with nothing written back.
const DllFunc* current_func = nullptr;
// Counts the arguments without the function name, which is descriptor 0.
int current_argc = 0;
// The converted arguments of the current call; what is left of an interrupted call is dropped
// before the next.
std::vector<DllConv> converted;

Decimal read_decimal(const uint8_t* p) {
    Decimal d;
    memcpy(&d, p, sizeof d);
    return d;
}

// Integers in place.
void convert_ints_in_place(const DllArg& a, DllConv* c) {
    c->kind = 0;
    c->place = a.address;
    c->stride = a.stride();
}

// Strings: descriptors of the elements, whose texts stay in the block.
int convert_strings(const DllArg& a, DllConv* c) {
    // capacity and length are ints, so a larger maxlen could not be held; past this test both
    // casts below keep their value.
    if (a.maxlen > INT_MAX)
        return DLL_ERR_TYPE;
    c->kind = 1;
    c->strings.resize(a.elcnt);
    for (uint32_t e = 0; e < a.elcnt; ++e) {
        uint8_t* el = a.address + static_cast<size_t>(e) * a.stride();
        uint32_t length;
        memcpy(&length, el, 4);
        DllString& s = c->strings[e];
        s.capacity = static_cast<int>(a.maxlen);
        // A stored length beyond maxlen is cut so that the callable stays inside the element: 300
        // with maxlen 80 is read as 80.
        s.length = static_cast<int>(length > a.maxlen ? a.maxlen : length);
        s.text = reinterpret_cast<char*>(el + 4);
    }
    return DLL_OK;
}

// The first element as a NUL-terminated copy.
void convert_zstring(const DllArg& a, DllConv* c) {
    // The length is cut to maxlen before the copy. Because ztext is a copy, nothing the callable
    // does to it reaches the block.
    uint32_t length;
    memcpy(&length, a.address, 4);
    if (length > a.maxlen)
        length = a.maxlen;
    c->kind = 2;
    c->ztext.assign(reinterpret_cast<const char*>(a.address + 4), length);
}

void convert_ints_to_reals(const DllArg& a, DllConv* c) {
    c->kind = 3;
    c->reals.resize(a.elcnt);
    for (uint32_t e = 0; e < a.elcnt; ++e) {
        int32_t v;
        memcpy(&v, a.address + static_cast<size_t>(e) * a.stride(), 4);
        c->reals[e] = v;
    }
}

// Decimals to integers; a value outside the 32-bit range passes its limit and makes *pending 20.
int convert_decimals_to_ints(const DllArg& a, DllConv* c, int* pending) {
    c->kind = 4;
    c->ints.resize(a.elcnt);
    for (uint32_t e = 0; e < a.elcnt; ++e) {
        Decimal d = read_decimal(a.address + static_cast<size_t>(e) * a.stride());
        if (!dec_is_valid(d) || dec_is_null(d)) {
            dll_trace(3, "argument %d: element %u is not a number\n", c->index, e);
            return DLL_ERR_TYPE;
        }
        // An overflow does not stop the conversion: the call still runs, and dispatch reports the
        // 20 only if the callable itself returns 0.
        if (dec_to_int(d, &c->ints[e]) != DEC_OK)
            *pending = DLL_ERR_INT_RANGE;
    }
    return DLL_OK;
}

// Decimals to doubles. A null element is 0.0 for a by-reference argument (and stays null unless
// the callable sets it); passed by value it is no number.
int convert_decimals_to_reals(const DllArg& a, DllConv* c) {
    c->kind = 5;
    c->reals.resize(a.elcnt);
    c->original.resize(a.elcnt);
    // was_null and written work together: a null arrives as 0.0, so the value alone cannot tell an
    // untouched null from one the callable set to 0.0.
    c->was_null.assign(a.elcnt, 0);
    c->written.assign(a.elcnt, 0);
    for (uint32_t e = 0; e < a.elcnt; ++e) {
        Decimal d = read_decimal(a.address + static_cast<size_t>(e) * a.stride());
        if (!dec_is_valid(d) || (dec_is_null(d) && a.byref == 0)) {
            dll_trace(3, "argument %d: element %u is not a number\n", c->index, e);
            return DLL_ERR_TYPE;
        }
        double v = 0.0;
        if (dec_is_null(d))
            c->was_null[e] = 1;
        else
            dec_to_double(d, &v);
        c->reals[e] = v;
        c->original[e] = v;
    }
    return DLL_OK;
}

// Converts argument i of prototype type proto. Returns a result code.
int convert(int proto, int min_count, const DllArg& a, DllConv* c, int* pending) {
    bool is_int = a.type == DLL_INTEGER, is_real = a.type == DLL_REAL, is_str = a.type == DLL_STRING;
    switch (proto) {
    case PROTO_INT_ARRAY:
        // The count is tested before the type, so a short array of the wrong type yields 17, not
        // 8.
        if (a.elcnt < static_cast<uint32_t>(min_count))
            return DLL_ERR_MIN_COUNT;
        [[fallthrough]];
    case PROTO_INT_BY_REF:
        if (!is_int)
            return DLL_ERR_TYPE;
        convert_ints_in_place(a, c);
        return DLL_OK;
    case PROTO_INT_BY_VALUE:
        if (is_int) {
            convert_ints_in_place(a, c);
            return DLL_OK;
        }
        return is_real ? convert_decimals_to_ints(a, c, pending) : DLL_ERR_TYPE;
    case PROTO_REAL_BY_VALUE:
        if (is_int) {
            convert_ints_to_reals(a, c);
            return DLL_OK;
        }
        return is_real ? convert_decimals_to_reals(a, c) : DLL_ERR_TYPE;
    case PROTO_REAL_ARRAY:
        if (a.elcnt < static_cast<uint32_t>(min_count))
            return DLL_ERR_MIN_COUNT;
        [[fallthrough]];
    case PROTO_REAL_BY_REF:
        return is_real ? convert_decimals_to_reals(a, c) : DLL_ERR_TYPE;
    case PROTO_ZSTRING:
        if (!is_str)
            return DLL_ERR_TYPE;
        convert_zstring(a, c);
        return DLL_OK;
    case PROTO_STRING_ARRAY:
        if (a.elcnt < static_cast<uint32_t>(min_count))
            return DLL_ERR_MIN_COUNT;
        [[fallthrough]];
    case PROTO_STRING:
        return is_str ? convert_strings(a, c) : DLL_ERR_TYPE;
    case PROTO_VARARG:
        if (is_int) {
            convert_ints_in_place(a, c);
            return DLL_OK;
        }
        if (is_real)
            return convert_decimals_to_reals(a, c);
        return is_str ? convert_strings(a, c) : DLL_ERR_TYPE;
    default:
        return DLL_ERR_PROTO;
    }
}

// Checks the count and the function name; sets current_func. Returns a result code.
int find_call(int argc) {
    if (argc <= 0) {
        dll_trace(3, "illegal argument count, function name is required\n");
        return DLL_ERR_ARGC;
    }
    // The extra one is the function name: 51 descriptors pass, 52 give 606.
    if (argc > DLL_MAX_ARGS + 1) {
        dll_trace(3, "argument count exceeds maximum (%d)\n", DLL_MAX_ARGS);
        return DLL_ERR_TOO_MANY;
    }
    if (!dll_descriptors_fit(argc)) {
        dll_trace(3, "argument descriptors lie outside the block\n");
        return DLL_ERR_TYPE;
    }
    DllArg name = dll_get_arg(0);
    if (name.type != DLL_STRING) {
        dll_trace(3, "first argument must be function name\n");
        return DLL_ERR_TYPE;
    }
    if (name.address == nullptr) {
        dll_trace(3, "function name lies outside the block\n");
        return DLL_ERR_TYPE;
    }
    uint32_t length;
    memcpy(&length, name.address, 4);
    if (length > name.maxlen)
        length = name.maxlen;
    const char* text = reinterpret_cast<const char*>(name.address + 4);
    current_func = dll_find_function(text, length);
    if (current_func == nullptr) {
        dll_trace(3, "undefined function name: \"%.*s\"\n", static_cast<int>(length), text);
        return DLL_ERR_FUNCTION;
    }
    current_argc = argc - 1;
    return DLL_OK;
}

// Converts every argument; *pending gets 20 for an integer out of range. Returns a result code.
int convert_all(int* pending) {
    const DllFunc& f = *current_func;
    dll_trace(3, "\nfunction name = \"%s\", argc = %d\n", f.name, current_argc);
    converted.resize(static_cast<size_t>(current_argc));
    int p = 0; // prototypes used so far (a VarArg stays current)
    for (int i = 1; i <= current_argc; ++i) {
        // Exec (zv, ...) with four arguments matches zv at p = 0 and the other three at p = 1.
        // Version has one prototype, so a second argument finds p = 1 and fails.
        if (p >= f.arg_cnt) {
            dll_trace(3, "extra argument detected\n");
            return DLL_ERR_ARGC;
        }
        const DllProtoEntry& proto = dll_protos[f.first_proto + p];
        DllArg a = dll_get_arg(i);
        dll_trace(3, " arg = %s, %s, CALL = %s, elcnt = %d (%s)\n", proto.name, dll_proto_name(proto.type),
                  dll_type_name(a.type), static_cast<int>(a.elcnt), a.byref != 0 ? "ByRef" : "ByValue");
        if (a.address == nullptr) {
            dll_trace(3, "argument %d lies outside the block or has no element\n", i);
            return DLL_ERR_TYPE;
        }
        DllConv& c = converted[static_cast<size_t>(i - 1)];
        c.index = i;
        c.elcnt = static_cast<int>(a.elcnt);
        int rc = convert(proto.type, proto.min_count, a, &c, pending);
        if (rc != DLL_OK)
            return rc;
        DllArgType t;
        // dllif_arg_type repeats the walk over the prototypes through current_func, so find_call
        // must have run. It can turn a type into its array form: a VarArg of three integers
        // becomes IntArray.
        c.proto = dllif_arg_type(i, &t) ? t.type : proto.type;
        if (proto.type != PROTO_VARARG)
            ++p;
    }
    // A VarArg may match no argument, but an ordinary prototype must have one: Exec with zv alone
    // passes with p = 1, while Hdrval with only status stops at count and fails.
    if (p < f.arg_cnt && dll_protos[f.first_proto + p].type != PROTO_VARARG) {
        dll_trace(2, "%s: wrong number of arguments\n", f.name);
        dll_trace(2, "ZvFunc->arg_cnt = %d, argi = %d, proto->type = %d\n", f.arg_cnt, current_argc,
                  dll_protos[f.first_proto + p].type);
        return DLL_ERR_ARGC;
    }
    return DLL_OK;
}

// Writes a changed real back as a decimal; 23 when the double has no decimal (the substitute is
// written all the same).
int write_back_reals(const DllConv& c) {
    DllArg a = dll_get_arg(c.index);
    if (a.address == nullptr)
        return DLL_OK;
    int rc = DLL_OK;
    for (size_t e = 0; e < c.reals.size(); ++e) {
        // An unchanged decimal is left alone, so it keeps its digits instead of going through a
        // double and back. The comparison is by bytes, so -0.0 against 0.0 counts as a change.
        bool changed =
            c.was_null[e] != 0 ? c.written[e] != 0 : memcmp(&c.reals[e], &c.original[e], sizeof(double)) != 0;
        if (!changed)
            continue;
        Decimal d;
        if (dec_from_double(c.reals[e], &d) != DEC_OK)
            rc = DLL_ERR_REAL_RANGE;
        memcpy(a.address + e * a.stride(), &d, sizeof d);
    }
    return rc;
}

// The texts were edited in the block itself, so only the 4-byte length before each is stored.
// Every element gets it, changed or not; a length cut to maxlen on the way in goes back cut.
void write_back_lengths(const DllConv& c) {
    DllArg a = dll_get_arg(c.index);
    if (a.address == nullptr)
        return;
    for (size_t e = 0; e < c.strings.size(); ++e) {
        uint32_t length = static_cast<uint32_t>(c.strings[e].length);
        memcpy(a.address + e * a.stride(), &length, 4);
    }
}

// The by-reference arguments after the call. Returns 23 when a real had no decimal, else 0.
int write_back() {
    const DllFunc& f = *current_func;
    int rc = DLL_OK;
    // Steps through the prototypes exactly as convert_all did, so p must advance before the
    // continue for by-value arguments.
    int p = 0;
    for (DllConv& c : converted) {
        const DllProtoEntry& proto = dll_protos[f.first_proto + p];
        if (proto.type != PROTO_VARARG)
            ++p;
        if (dll_get_arg(c.index).byref == 0)
            continue;
        // A by-reference descriptor met a prototype that returns nothing: the value is not stored,
        // and the argument goes to dll_clear_arg_flag instead.
        if (proto.type == PROTO_INT_BY_VALUE || proto.type == PROTO_REAL_BY_VALUE ||
            proto.type == PROTO_ZSTRING) {
            dll_clear_arg_flag(c.index);
            continue;
        }
        if (c.kind == 1)
            write_back_lengths(c);
        else if (c.kind == 5 && write_back_reals(c) != DLL_OK)
            rc = DLL_ERR_REAL_RANGE;
        if (dll_host.trace >= 2) {
            fputs(" returned", stderr);
            dll_trace_arg(c);
        }
    }
    return rc;
}

int dispatch() {
    current_func = nullptr;
    current_argc = 0;
    int rc = find_call(dll_arg_count());
    if (rc != DLL_OK)
        return rc;
    int pending = DLL_OK;
    rc = convert_all(&pending);
    if (rc != DLL_OK)
        return rc;
    dll_trace(1, "\ncalling %s, argc = %d\n", current_func->name, current_argc);
    if (dll_host.trace >= 2) {
        for (const DllConv& c : converted)
            dll_trace_arg(c);
    }
    rc = current_func->call(converted);
    dll_trace(1, "return code is %d\n", rc);
    // Runs even when the callable failed, so what it set before the error still reaches the
    // caller.
    int back = write_back();
    // The callable's own error wins, then the integer range, then the real range: 0 with pending
    // 20 and back 23 gives 20.
    if (rc == DLL_OK)
        rc = pending != DLL_OK ? pending : back;
    return rc;
}

} // namespace

// Usable from find_call on, so during conversion and in the callables; it keeps naming the last
// function found after the call ends. argc may be null.
const DllFunc* dllif_call_info(int* argc) {
    if (argc != nullptr)
        *argc = current_func == nullptr ? 0 : current_argc;
    return current_func;
}

int dllif_call() {
    converted.clear();
    dll_trace_dump();
    int rc;
    try {
        // An allocation failure in the conversions or the callable becomes a result code, and
        // write_back is then skipped. Other exceptions pass through and miss the second clear, so
        // converted is also cleared on entry.
        rc = dispatch();
    } catch (const std::bad_alloc&) {
        rc = DLL_ERR_ALLOC;
    }
    converted.clear();
    return rc;
}

} // namespace rpt
