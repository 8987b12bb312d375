// The process-wide DES schedules and the calls that use them.

#include "cipher/des_global.h"

namespace {

Des3Schedules g_schedules{};

} // namespace

void des_key_schedule(const uint8_t key[8], int direction) {
    des_make_schedule(key, direction, g_schedules.s[0]);
}

void des_crypt(const uint8_t in[8], uint8_t out[8]) {
    des_ecb(in, out, g_schedules.s[0]);
}

void des3_set_key2(const uint8_t key[16], int direction) {
    des3_make_schedules2(key, direction, &g_schedules);
}

void des3_crypt(const uint8_t in[8], uint8_t out[8]) {
    des3_ecb(in, out, g_schedules);
}
