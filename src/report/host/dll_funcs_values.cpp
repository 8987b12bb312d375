// The callables that read the current row column by column: titles, typed values and the packed row.
#include <cstring>
#include <string>

#include "report/host/dll_funcs.h"
#include "report/host/xpack.h"
#include "report/mgmt/api.h"

namespace rpt {

namespace {

// Looks the type up by the descriptor index kept in the conversion, not by the position in args. A
// failed lookup gives -1.
int arg_type(const DllConv& c) {
    DllArgType t;
    return dllif_arg_type(c.index, &t) ? t.type : -1;
}

// status = column count, then (when fetch is set) status = the fetch; false when either failed.
bool count_and_fetch(DllConv& status, int* count, bool fetch) {
    // The count is taken before the fetch, so when it fails the engine is not asked for the next
    // row. On success its 0 is overwritten by the fetch's own status.
    int st = api_col_count(count);
    dll_set_int(status, 0, st);
    if (st != 0)
        return false;
    if (fetch) {
        st = api_fetch();
        dll_set_int(status, 0, st);
    }
    return st == 0;
}

} // namespace

// Hdrval (status, count, titles...).
int dll_hdrval(std::vector<DllConv>& args) {
    int count = 0;
    if (!count_and_fetch(args[0], &count, false))
        return DLL_OK;
    dll_set_int(args[1], 0, count);
    // Runs on across arguments and array elements alike: with three columns, an array of two
    // strings takes columns 1 and 2 and a following scalar takes 3. Strings beyond the last column
    // get an empty title.
    int col = 1;
    for (size_t i = 2; i < args.size(); ++i) {
        int type = arg_type(args[i]);
        if (type != PROTO_STRING && type != PROTO_STRING_ARRAY)
            return DLL_ERR_TYPE;
        for (DllString& s : args[i].strings) {
            std::string title;
            if (col <= count) {
                ApiColInfo info;
                int st = api_col_info(col++, &info);
                if (st != 0) {
                    // An engine failure is reported through the status argument while the call
                    // itself answers DLL_OK. Titles stored before it stay in place.
                    dll_set_int(args[0], 0, st);
                    return DLL_OK;
                }
                title = info.title;
            }
            if (dllif_set_string(title, &s) != DLL_OK)
                return DLL_ERR_NO_FIT;
        }
    }
    return DLL_OK;
}

// Nextval (status, values...): the next row into integers, reals and strings.
int dll_nextval(std::vector<DllConv>& args) {
    int count = 0;
    if (!count_and_fetch(args[0], &count, true))
        return DLL_OK;
    int col = 1;
    for (size_t i = 1; i < args.size(); ++i) {
        DllConv& a = args[i];
        // Types are checked argument by argument after the fetch, so DLL_ERR_TYPE for a later
        // argument comes with the row already fetched and the earlier arguments filled.
        int type = arg_type(a);
        int kind;
        if (type == PROTO_INT_BY_REF || type == PROTO_INT_ARRAY)
            kind = API_KIND_LONG;
        else if (type == PROTO_REAL_BY_REF || type == PROTO_REAL_ARRAY)
            kind = API_KIND_REAL;
        else if (type == PROTO_STRING || type == PROTO_STRING_ARRAY)
            kind = API_KIND_TEXT;
        else
            return DLL_ERR_TYPE;
        for (int e = 0; e < a.elcnt; ++e) {
            // A new value for each element, so one beyond the last column stores what a fresh
            // ApiValue holds and not the previous column's value. With two columns and an array of
            // three, the third element gets it.
            ApiValue v;
            if (col <= count) {
                int st = api_get_value(col++, kind, &v);
                if (st != 0) {
                    dll_set_int(args[0], 0, st);
                    return DLL_OK;
                }
            }
            if (kind == API_KIND_LONG)
                dll_set_int(a, e, v.integer);
            else if (kind == API_KIND_REAL)
                dll_set_real(a, e, v.real);
            else if (dllif_set_string(v.text, &a.strings[static_cast<size_t>(e)]) != DLL_OK)
                return DLL_ERR_NO_FIT;
        }
    }
    return DLL_OK;
}

// XNextval (vname, xbuf, col_cnt, status): the next row packed into xbuf.
int dll_xnextval(std::vector<DllConv>& args) {
    DllString& xbuf = args[1].strings[0];
    // Count and length are zeroed before anything can fail and set only after the last column.
    // Every early return thus leaves an empty pack, even if bytes were already written to
    // xbuf.text.
    dll_set_int(args[2], 0, 0);
    xbuf.length = 0;
    int count = 0;
    if (!count_and_fetch(args[3], &count, true))
        return DLL_OK;
    const char* name = args[0].ztext.empty() ? "col" : args[0].ztext.c_str();
    size_t room = static_cast<size_t>(xbuf.capacity);
    size_t used = 0;
    for (int col = 1; col <= count; ++col) {
        ApiColInfo info;
        int st = api_col_info(col, &info);
        if (st != 0) {
            dll_set_int(args[3], 0, st);
            return DLL_ERR_PACK;
        }
        if (info.col_class != API_CLASS_TEXT && info.col_class != API_CLASS_DATE &&
            info.col_class != API_CLASS_NUMBER)
            return DLL_ERR_PACK;
        ApiValue v;
        st = api_get_value(col, API_KIND_TEXT, &v);
        if (st != 0) {
            dll_set_int(args[3], 0, st);
            return DLL_ERR_PACK;
        }
        // Each packer gets only the room that is left, and its byte count moves used forward. The
        // unsigned room - used relies on a packer never returning more than it was given.
        int n = xpack_name(xbuf.text + used, room - used, nullptr, name, 'X', col);
        if (n < 0)
            return DLL_ERR_NO_FIT;
        used += static_cast<size_t>(n);
        n = xpack_string(xbuf.text + used, room - used, v.text.data(), v.text.size());
        if (n < 0)
            return DLL_ERR_NO_FIT;
        used += static_cast<size_t>(n);
    }
    // The closing '$' needs a byte of its own: with a capacity of 10, used 9 puts it at index 9
    // and gives length 10, while used 10 does not fit.
    if (room - used < 1)
        return DLL_ERR_NO_FIT;
    xbuf.text[used++] = '$';
    dll_set_int(args[2], 0, count);
    xbuf.length = static_cast<int>(used);
    return DLL_OK;
}

} // namespace rpt
