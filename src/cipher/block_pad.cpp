// Block padding: append and check.
#include "cipher/block_pad.h"

#include <cstring>

long block_pad_append(unsigned char* data, std::size_t n, std::size_t area, std::size_t block) {
    // The result is 1 to block: with blocks of 8, 13 bytes get 3, and 16 bytes get a full 8.
    std::size_t pad = block - n % block;
    // Testing n first keeps area - n from wrapping.
    if (n > area || area - n < pad)
        return -1;
    std::memset(data + n, static_cast<int>(pad), pad);
    return static_cast<long>(n + pad);
}

long block_pad_strip(const unsigned char* data, std::size_t n, std::size_t block) {
    // Empty input reads as pad 0, which is refused.
    std::size_t pad = n > 0 ? data[n - 1] : 0;
    bool bad = pad < 1 || pad > block || pad > n;
    for (std::size_t i = 0; !bad && i < pad; ++i)
        bad = data[n - 1 - i] != pad;
    return bad ? -1 : static_cast<long>(n - pad);
}
