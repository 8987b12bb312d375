// The dispatcher's helpers for the callables: argument types, string results and element access.
#include <cstring>

#include "report/host/dll_block.h"
#include "report/host/dllif.h"

namespace rpt {

namespace {

// The prototype entry of argument i (1-based) of the current call, or null beyond the prototypes.
const DllProtoEntry* proto_of(int i) {
    int argc = 0;
    const DllFunc* f = dllif_call_info(&argc);
    if (f == nullptr || i < 1 || i > argc)
        return nullptr;
    // The same walk as in convert_all and write_back, and it must stay so. For Exec, argument 4
    // moves to p = 1 after zv and stays there, which gives the VarArg entry.
    int p = 0;
    for (int j = 1; j < i; ++j) {
        // Stops before p leaves this function's run and reads the next function's prototypes.
        if (p >= f->arg_cnt)
            return nullptr;
        if (dll_protos[f->first_proto + p].type != PROTO_VARARG)
            ++p;
    }
    return p < f->arg_cnt ? &dll_protos[f->first_proto + p] : nullptr;
}

} // namespace

bool dllif_arg_type(int i, DllArgType* out) {
    const DllProtoEntry* proto = proto_of(i);
    if (proto == nullptr)
        return false;
    DllArg a = dll_get_arg(i);
    int type = proto->type;
    if (type == PROTO_VARARG) {
        switch (a.type) {
        case DLL_INTEGER:
            type = PROTO_INT_BY_REF;
            break;
        case DLL_REAL:
            type = PROTO_REAL_BY_REF;
            break;
        case DLL_STRING:
            type = PROTO_STRING;
            break;
        default:
            return false;
        }
    }
    // Tests the prototype, not the mapped type: a plain String prototype stays String with several
    // elements, while a VarArg of two strings becomes StringArray.
    bool may_be_array =
        proto->type == PROTO_VARARG || proto->type == PROTO_INT_BY_REF || proto->type == PROTO_REAL_BY_REF;
    if (may_be_array && a.elcnt >= 2) {
        if (type == PROTO_INT_BY_REF)
            type = PROTO_INT_ARRAY;
        else if (type == PROTO_REAL_BY_REF)
            type = PROTO_REAL_ARRAY;
        else if (type == PROTO_STRING)
            type = PROTO_STRING_ARRAY;
    }
    out->type = type;
    out->name = proto->name;
    out->elcnt = static_cast<int>(a.elcnt);
    return true;
}

int dllif_set_string(const char* text, size_t length, DllString* s) {
    if (length > static_cast<size_t>(s->capacity))
        return DLL_ERR_NO_FIT;
    // An empty text may come with a null pointer, which memcpy must not be given.
    if (length > 0)
        memcpy(s->text, text, length);
    // Only the DllString changes here; write_back_lengths stores the length in the block after the
    // call, for a by-reference argument.
    s->length = static_cast<int>(length);
    return DLL_OK;
}

int dllif_set_string(const std::string& text, DllString* s) {
    return dllif_set_string(text.data(), text.size(), s);
}

int32_t dll_int(const DllConv& a, int e) {
    if (e < 0 || e >= a.elcnt)
        return 0;
    if (a.kind == 0) {
        // Copied bytewise, so an element need not be aligned for an int32_t.
        int32_t v;
        memcpy(&v, a.place + static_cast<size_t>(e) * a.stride, 4);
        return v;
    }
    if (a.kind == 4)
        return a.ints[static_cast<size_t>(e)];
    return 0;
}

void dll_set_int(DllConv& a, int e, int32_t value) {
    if (a.kind == 0 && e >= 0 && e < a.elcnt)
        memcpy(a.place + static_cast<size_t>(e) * a.stride, &value, 4);
}

void dll_set_real(DllConv& a, int e, double value) {
    if ((a.kind != 3 && a.kind != 5) || e < 0 || e >= a.elcnt)
        return;
    a.reals[static_cast<size_t>(e)] = value;
    // Marks a null element as set even when value is 0.0; written is sized for kind 5 only, hence
    // the test.
    if (a.kind == 5)
        a.written[static_cast<size_t>(e)] = 1;
}

} // namespace rpt
