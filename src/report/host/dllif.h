// The dispatcher of the host: the callable functions with their prototypes, the conversion of each
// argument from the shared block into what the callable works on, the call, and the write-back of
// by-reference values. The callables see their arguments only through DllConv and the accessors
// here, which read and write the block with the bounds the dispatcher checked.
//
// Threads: single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rpt {

// Prototype types.
enum DllProto {
    PROTO_VARARG = 0,
    PROTO_INT_BY_VALUE = 1,
    PROTO_INT_BY_REF = 2,
    PROTO_INT_ARRAY = 3,
    PROTO_REAL_BY_VALUE = 4,
    PROTO_REAL_BY_REF = 5,
    PROTO_REAL_ARRAY = 6,
    PROTO_ZSTRING = 7,
    PROTO_STRING = 8,
    PROTO_STRING_ARRAY = 9,
};

// Call results of the dispatcher and the callables.
inline constexpr int DLL_OK = 0;
inline constexpr int DLL_ERR_ALLOC = 2;
inline constexpr int DLL_ERR_FUNCTION = 7;
inline constexpr int DLL_ERR_TYPE = 8;
inline constexpr int DLL_ERR_ARGC = 9;
inline constexpr int DLL_ERR_MIN_COUNT = 17;
inline constexpr int DLL_ERR_NO_FIT = 18;
inline constexpr int DLL_ERR_INT_RANGE = 20;
inline constexpr int DLL_ERR_REAL_RANGE = 23;
inline constexpr int DLL_ERR_TOO_MANY = 606;
inline constexpr int DLL_ERR_PACK = 999;
inline constexpr int DLL_ERR_PROTO = -1;

inline constexpr int DLL_MAX_ARGS = 50;

// A string element as the callable sees it: its text stays in the block.
struct DllString {
    int capacity = 0; // maxlen
    int length = 0;   // the caller's length, read as at most capacity
    char* text = nullptr;
};

// One converted argument. kind says which members hold it:
// 0 integers in place (place, stride), 1 strings (strings), 2 a zString copy (ztext),
// 3 integers as doubles and 5 decimals as doubles (reals), 4 decimals as integers (ints).
struct DllConv {
    int kind = -1;
    int index = 0; // descriptor index
    int proto = 0; // effective prototype type (dllif_arg_type)
    int elcnt = 0;
    uint8_t* place = nullptr;
    size_t stride = 0;
    std::vector<DllString> strings;
    std::string ztext;
    std::vector<double> reals;
    std::vector<int32_t> ints;
    std::vector<double> original;  // kind 5: the values as they came
    std::vector<uint8_t> was_null; // kind 5: a null decimal came (passed as 0.0)
    std::vector<uint8_t> written;  // kind 5: the callable set the element
};

// Element e of an integer argument (kinds 0 and 4); 0 for an element it does not have.
int32_t dll_int(const DllConv& a, int e = 0);
// Sets element e of an integer argument in place (kind 0); ignored for any other kind.
void dll_set_int(DllConv& a, int e, int32_t value);
// Sets element e of a real argument (kinds 3 and 5).
void dll_set_real(DllConv& a, int e, double value);

// Function table entry: name, first prototype, number of prototypes.
struct DllProtoEntry {
    const char* name;
    int type;
    int min_count;
};
using DllCallable = int (*)(std::vector<DllConv>& args);
struct DllFunc {
    const char* name;
    int first_proto;
    int arg_cnt;
    DllCallable call;
};
extern const DllFunc dll_functions[];
extern const int dll_function_count;
extern const DllProtoEntry dll_protos[];
// The trace name of a prototype type ("Unknown" for any other code).
const char* dll_proto_name(int type);
// The function named by length bytes of name (case counts), or null.
const DllFunc* dll_find_function(const char* name, size_t length);

// Runs the call the block holds; returns its result code.
int dllif_call();

// The effective type of argument i (1-based, as descriptors count): its prototype type, or for a
// VarArg the type from the caller's descriptor, raised to the array type for a by-reference or
// VarArg argument of two or more elements; with its prototype name and element count. False for an
// unknown argument.
struct DllArgType {
    int type = 0;
    const char* name = nullptr;
    int elcnt = 0;
};
bool dllif_arg_type(int i, DllArgType* out);

// The current function's entry and its argument count (descriptors minus the name).
const DllFunc* dllif_call_info(int* argc);

// 18 when text is longer than the element's capacity (the element unchanged); else copies its
// bytes (no terminator), sets the length, 0.
int dllif_set_string(const char* text, size_t length, DllString* s);
int dllif_set_string(const std::string& text, DllString* s);

} // namespace rpt
