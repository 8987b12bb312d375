// The two AES-256 password keys: built-in constants, and the key file setting for key 1.
#include "dbclient/logon/passwd_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cipher/passwd_hex.h"
#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "dbclient/idb.h"

namespace {

// Room for what is wrong with a key file: its path and a reason.
constexpr int kWhySize = 4200;

// Built-in keys. Kept in two halves that are combined at run time, so neither sits in the
// program as one readable block.
constexpr unsigned char kKeyMask[ZV__AES_KEYSIZE] = {
    0x14, 0xcd, 0xf9, 0x26, 0x53, 0xeb, 0x2f, 0x75, 0xcc, 0x90, 0x4e, 0x30, 0x4a, 0x88, 0xd1, 0xa5,
    0x97, 0x46, 0x7c, 0x2c, 0x8e, 0x59, 0x7c, 0x89, 0x17, 0xd2, 0x7a, 0x1f, 0x46, 0x01, 0xd0, 0x79};
constexpr unsigned char kKeyParts[2][ZV__AES_KEYSIZE] = {
    {0x2d, 0x09, 0x71, 0x25, 0x15, 0xeb, 0x51, 0xd1, 0xa5, 0xac, 0x1e, 0x70, 0xd7, 0xe6, 0x5a, 0x11,
     0x1c, 0xcc, 0x43, 0x10, 0x80, 0xe3, 0xce, 0x73, 0x9f, 0x8a, 0x53, 0xde, 0xf1, 0xd3, 0x62, 0xcf},
    {0x6b, 0x3e, 0x10, 0x9a, 0x44, 0xc2, 0x7d, 0x01, 0xe8, 0x5f, 0x93, 0x2a, 0xb7, 0x66, 0x0c, 0xd4,
     0x21, 0x8e, 0xf5, 0x3b, 0x90, 0x47, 0xaa, 0x1d, 0x62, 0xcb, 0x05, 0x7e, 0x39, 0xf0, 0x84, 0x5c}};

std::string& key_copy_path() {
    static std::string path;
    return path;
}

// Reads the key file: 64 hexadecimal digits, white space around them allowed. 0, or -1 with why
// (size bytes) saying what is wrong, the file named.
int read_key_file(const char* path, unsigned char out[ZV__AES_KEYSIZE], char* why, int size) {
    // Opened without waiting and read only when a regular file: a FIFO in its place would hold
    // the process that reads it. A checked copy, where the process holds one, is read instead.
    const std::string& copy = key_copy_path();
    int fd = open(copy.empty() ? path : copy.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        std::snprintf(why, static_cast<std::size_t>(size), "%s is no regular file", path);
        return -1;
    }
    if (fd < 0) {
        std::snprintf(why, static_cast<std::size_t>(size), "unable to open %s: %s", path,
                      std::strerror(errno));
        return -1;
    }
    char text[257];
    std::size_t n = 0;
    for (ssize_t got; n < sizeof text && (got = read(fd, text + n, sizeof text - n)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        n += static_cast<std::size_t>(got);
    }
    close(fd);
    bool longer = n == sizeof text;
    std::string_view digits(text, n);
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!digits.empty() && is_space(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && is_space(digits.back()))
        digits.remove_suffix(1);
    int rc = 0;
    if (longer || digits.size() != 2 * ZV__AES_KEYSIZE ||
        passwd_hex_decode(digits, out, ZV__AES_KEYSIZE) != ZV__AES_KEYSIZE) {
        std::snprintf(why, static_cast<std::size_t>(size), "%s does not hold a key of 64 hexadecimal digits",
                      path);
        rc = -1;
    }
    passwd_wipe(text, sizeof text);
    return rc;
}

} // namespace

int zv__aes_key_bytes_quiet(int index, unsigned char out[ZV__AES_KEYSIZE], char* why, int size) {
    if (index != 0 && index != 1) {
        std::snprintf(why, static_cast<std::size_t>(size), "encryption key not available");
        return -1;
    }
    const char* path = index == 1 ? std::getenv(ZV_DBKEYFILE) : nullptr;
    if (path != nullptr && *path != '\0') {
        if (read_key_file(path, out, why, size) == 0)
            return 0;
        passwd_wipe(out, ZV__AES_KEYSIZE);
        return -1;
    }
    for (int i = 0; i < ZV__AES_KEYSIZE; ++i)
        out[i] = kKeyMask[i] ^ kKeyParts[index][i];
    return 0;
}

int zv__aes_key_bytes(int index, unsigned char out[ZV__AES_KEYSIZE]) {
    char why[kWhySize] = "";
    if (zv__aes_key_bytes_quiet(index, out, why, sizeof why) == 0)
        return 0;
    if (index != 0 && index != 1)
        std::fprintf(stderr, "%s\n", why);
    else
        gdebug_printf('P', 0, "%s: %s", ZV_DBKEYFILE, why);
    return -1;
}

void idb_set_password_key_copy(const char* open_path) {
    key_copy_path() = open_path != nullptr ? open_path : "";
}

int idb_password_key(unsigned char out[IDB_PASSWORD_KEY_SIZE], char* why, int why_size) {
    static_assert(IDB_PASSWORD_KEY_SIZE == ZV__AES_KEYSIZE);
    if (why == nullptr)
        return zv__aes_key_bytes(1, out);
    return zv__aes_key_bytes_quiet(1, out, why, why_size);
}

int idb_password_key_origin(char* why, int why_size) {
    const char* path = std::getenv(ZV_DBKEYFILE);
    if (path == nullptr || *path == '\0')
        return IDB_KEY_BUILT_IN;
    unsigned char key[ZV__AES_KEYSIZE];
    char own[kWhySize];
    int rc = read_key_file(path, key, why != nullptr ? why : own, why != nullptr ? why_size : kWhySize);
    passwd_wipe(key, sizeof key);
    return rc == 0 ? IDB_KEY_FROM_FILE : IDB_KEY_UNUSABLE;
}
