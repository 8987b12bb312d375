// zvdbsrv's user list: the users that may log on and how each is checked. A small text file named
// by "--users FILE", one user per line; blank lines and lines starting with "#" are ignored; fields
// are separated by blanks or tabs (so names and passwords hold none):
//
//   NAME password TEXT                  plain password: legacy logon (3/14) and the salted logon
//                                       with the MD5 form
//   NAME md5 HEX32                      MD5 digest of the password: salted logon, MD5 form
//   NAME pbkdf2 SALT16 COUNT HEX40      PBKDF2-HMAC-SHA1 key of the password with the 8-byte salt
//                                       (16 hex digits) and the iteration count: salted logon,
//                                       PBKDF2 form
//   NAME open                           logged on by the first salted step (empty logon form)
//   NAME form HEX                       sends these bytes (at most 32) as the logon form and
//                                       accepts no second step: tests the client's handling of
//                                       forms it does not support
//
// Only the plain form serves the legacy logon, which needs the password itself.
//
// Threads: single-threaded; parsed at start-up, read by the poll loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ZvUserForm { kPassword, kMd5, kPbkdf2, kOpen, kRaw };

struct ZvUser {
    std::string name;
    ZvUserForm form = ZvUserForm::kOpen;
    std::string password;    // kPassword only
    uint8_t salt[8] = {};    // kPbkdf2 only
    uint32_t iterations = 0; // kPbkdf2 only
    uint8_t key[20] = {};    // derived key: MD5 (16 bytes) or PBKDF2 (20 bytes)
    std::size_t key_len = 0;
    std::vector<uint8_t> raw_form; // kRaw only

    ~ZvUser(); // wipes password and key
};

using ZvUserList = std::vector<ZvUser>;

// Parses the list. False with err ("line N: ...") on the first bad line; out is then unchanged.
bool zv_parse_users(std::string_view text, ZvUserList& out, std::string& err);

// Reads and parses the file.
bool zv_load_users(const std::string& path, ZvUserList& out, std::string& err);

// The user of that exact name, or null.
const ZvUser* zv_find_user(const ZvUserList& users, std::string_view name);
