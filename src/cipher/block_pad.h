// Block padding of CBC areas (the PKCS #7 form): p bytes of value p, 1 to the block size, end every
// padded text. Shared by the password key objects and the server's session keys so both check a
// received padding the same way: every pad byte is looked at, and every fault gives the same answer.
//
// Threads: any (no state).
#pragma once

#include <cstddef>

// Appends the padding to the n bytes at data, which has room for area bytes. Returns the padded
// length, or -1 (nothing written) when it does not fit.
long block_pad_append(unsigned char* data, std::size_t n, std::size_t area, std::size_t block);

// Length of the n bytes at data without their padding, or -1 when the last byte is 0 or above the
// block size or n, or one of the pad bytes differs from it.
long block_pad_strip(const unsigned char* data, std::size_t n, std::size_t block);
