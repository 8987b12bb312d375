// The shared call block as the host reads it: the two layouts of the language runtime's block, the
// host's state (the mapping, the caller's process, the three events, the layout and the trace
// level) and the argument descriptors, each read with its elements checked against the mapping.
//
// Nothing of the block is trusted: every offset, count, stride and length comes from the caller,
// so a descriptor whose elements do not lie wholly inside the mapping reads as unusable and the
// call that names it fails with a result code instead of touching memory outside the block.
//
// Threads: single-threaded; the block belongs to the host between the call and the reply event.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rpt {

// Caller's argument types.
inline constexpr int DLL_INTEGER = 1;
inline constexpr int DLL_REAL = 2;
inline constexpr int DLL_STRING = 3;
// "INTEGER", "REAL", "STRING", or "???" for any other code.
const char* dll_type_name(int type);

inline constexpr uint32_t DLL_VERSION = 0x101;
inline constexpr char DLL_MAGIC[8] = {'Z', 'V', '.', 'D', 'L', 'L', 0, 0};

// Header fields common to both layouts.
inline constexpr size_t DLL_OFS_MAGIC = 0;
inline constexpr size_t DLL_OFS_VERSION = 8;
inline constexpr size_t DLL_OFS_PID = 12;
inline constexpr size_t DLL_OFS_EXIT_EVENT = 16;
inline constexpr size_t DLL_OFS_REPLY_EVENT = 20;
inline constexpr size_t DLL_OFS_CALL_EVENT = 24;

// Where the fields of one layout lie.
struct DllLayout {
    int bits;           // 32 or 64
    size_t result;      // signed result of the last call
    size_t argc;        // number of descriptors, the function name included
    size_t descriptors; // first descriptor
    size_t descriptor_size;
    size_t d_ptr;       // caller's element address within a descriptor
    size_t d_ptr_width; // 4 or 8 bytes (only the low 32 bits are used)
    size_t d_maxlen, d_elsz, d_elcnt;
};
inline constexpr size_t DLL_D_TYPE = 0;
inline constexpr size_t DLL_D_BYREF = 4;

// base, argc and the descriptors of the 32-bit layout (t_DLL_INFO32) and the 64-bit one.
inline constexpr DllLayout DLL_LAYOUT32{32, 32, 48, 52, 24, 8, 4, 12, 16, 20};
inline constexpr DllLayout DLL_LAYOUT64{64, 40, 60, 64, 32, 8, 8, 16, 20, 24};
inline constexpr size_t DLL_OFS_BASE32 = 28;
inline constexpr size_t DLL_OFS_BASE64 = 32;

// The host's state. The block is view[0..size); its size is the mapping's, never the caller's
// shmsz field.
struct DllHost {
    int map_fd = -1;
    uint8_t* view = nullptr;
    size_t size = 0;
    bool owns_view = false; // mapped by the host (unmapped by dll_ipc_close)
    int pidfd = -1;
    int exit_event = -1;
    int reply_event = -1;
    int call_event = -1;
    const DllLayout* layout = &DLL_LAYOUT32;
    int trace = 0; // set by Debug
};
extern DllHost dll_host;

// Makes view[0..size) the block in the given layout (32, or 64) for the calls that follow.
void dll_attach(uint8_t* view, size_t size, int bits);

// Reading and writing header words; 0 (and no write) outside the block.
uint32_t dll_get_u32(size_t offset);
void dll_put_u32(size_t offset, uint32_t value);

// The caller's address of the block (the base field, low 32 bits).
uint32_t dll_base();

// The descriptor count; dll_arg_count() is the argc field as the caller wrote it.
int dll_arg_count();
// Whether the descriptors 0..argc-1 lie inside the block.
bool dll_descriptors_fit(int argc);

// A descriptor normalised: the caller's fields, and where its elements lie in the block.
struct DllArg {
    int type = 0;
    int byref = 0;
    uint32_t ptr = 0;           // caller's address, low 32 bits
    int32_t offset = 0;         // ptr - base on the low 32 bits
    uint8_t* address = nullptr; // first element; null when the elements are not inside the block
    uint32_t maxlen = 0;
    uint32_t elsz = 0; // in 4-byte units
    uint32_t elcnt = 0;
    size_t stride() const { return static_cast<size_t>(elsz) * 4; }
};

// Descriptor index (0 = the function name). An index outside 0..argc-1, or a descriptor outside the
// block, reads as an all-zero descriptor. address is set only when the element area (elcnt
// elements of stride bytes, at least one) lies inside the block and one element of the type fits
// its stride (4 bytes for an integer, 12 for a decimal, the length word and maxlen bytes for a
// string); an unknown type never gets one.
DllArg dll_get_arg(int index);

// Sets the descriptor's byref field to 0; 0, or -1 for an index out of range.
int dll_clear_arg_flag(int index);

// Stores a call's result in the layout's result field.
void dll_set_result(int32_t result);

} // namespace rpt
