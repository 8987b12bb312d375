// Field offsets of the two block layouts, written down once for the caller's side.
#include "zvcall/zvcall.h"

namespace zvcall {

namespace {

// clang-format off
constexpr LayoutOffsets kLayout32 = {
    .magic = 0, .version = 8, .pid = 12, .exit_event = 16, .reply_event = 20, .call_event = 24,
    .base = 28, .base_width = 4,
    .result = 32, .shmsz = 36, .argc = 48,
    .descriptors = 52, .descriptor_size = 24,
    .d_type = 0, .d_byref = 4, .d_ptr = 8, .d_ptr_width = 4, .d_maxlen = 12, .d_elsz = 16, .d_elcnt = 20,
};
// The 8-byte base starts at 32 instead of 28, which moves result from 32 to 40 and the descriptors
// from 52 to 64. In a descriptor the wider pointer moves the fields after it by 4, and the last 4
// of the 32 bytes hold no field. Descriptor 2 thus starts at 64 + 2 * 32 = 128, against 100 in the
// 32-bit layout.
constexpr LayoutOffsets kLayout64 = {
    .magic = 0, .version = 8, .pid = 12, .exit_event = 16, .reply_event = 20, .call_event = 24,
    .base = 32, .base_width = 8,
    .result = 40, .shmsz = 44, .argc = 60,
    .descriptors = 64, .descriptor_size = 32,
    .d_type = 0, .d_byref = 4, .d_ptr = 8, .d_ptr_width = 8, .d_maxlen = 16, .d_elsz = 20, .d_elcnt = 24,
};
// clang-format on

} // namespace

// The reference is to a constant with static lifetime, so callers may keep it.
const LayoutOffsets& layout_offsets(Layout layout) {
    return layout == Layout::Bits64 ? kLayout64 : kLayout32;
}

const char* zv_status_text(int status) {
    switch (status) {
    case ZV_OK:
        return "done";
    case ZV_ERR_SYSTEM:
        return "system call failed";
    case ZV_ERR_NO_ROOM:
        return "no room left in the call block";
    case ZV_ERR_ARGUMENT:
        return "bad argument";
    case ZV_ERR_TIMEOUT:
        return "the host did not answer in time";
    case ZV_ERR_HOST_ENDED:
        return "the host has ended";
    default:
        return "unknown status";
    }
}

} // namespace zvcall
