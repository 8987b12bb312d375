// Credential files: the "file:<path>" forms of a user name or password.
//
// A user file holds the user on its first line and the password on its second; a password file
// holds the password on its first line. Line ends may be LF, CR LF or a lone CR; they are removed.
// Threads: any.
#pragma once

#include <cstddef>
#include <string_view>

#include "cipher/passwd_secret.h"

inline constexpr std::size_t IDB_CRED_USER_LINE_MAX = 255;
inline constexpr std::size_t IDB_CRED_PASSWORD_LINE_MAX = 1024;

// The path of a "file:" form (prefix in any case), or an empty view when text is not one.
std::string_view cred_file_path(std::string_view text);

// Reads up to `count` (1 or 2) lines of the file into lines[0..]. A line longer than its limit
// keeps limit+1 characters, so callers that check lengths see it as too long rather than cut.
// Returns the number of lines read (0 for an empty file), or -1 when the file cannot be opened.
// The file is read in blocks and no further than the lines' limits need (each limit plus its
// extra character and a CR LF), whatever its size. The read areas are wiped before return.
int cred_read_lines(const char* path, SecretText* lines, int count, const std::size_t* limits);
