// Reader of the passwords file (PswdFile): lines "id: value" where a usable value is the encrypted
// form "$b1|" followed by hexadecimal digits (whole 16-byte blocks of AES-256-CBC, zero vector,
// final padding) under the client library's password key 1. The reader finds an id, tells whether
// its value is well formed, decrypts it or compares it with a password. The key object is made on
// first use and wiped with 0x55 when the reader is released; decrypted texts are wiped likewise.
//
// Threads: one thread at a time (a client handler's session thread, or the listener's status
// page with its own lookups).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "server/crypto/vrex_enc.h"

class PasswordFile {
  public:
    PasswordFile() = default;
    ~PasswordFile();
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    // Opens path for reading: 0, or -1 with the error text set.
    int Open(const char* path);
    bool IsOpen() const { return file_ != nullptr; }
    // Finds the first line of the id (any case): 0 found, 1 not found, -1 read error or a NUL byte
    // in a line before it (named with the file and line); the error text is set when not 0.
    int Find(const char* id);
    // 1 when the found line's value is a well-formed encrypted value, else 0.
    int IsEncrypted() const;
    // The found line's password (owned by the caller, who wipes it), or null.
    std::unique_ptr<std::string> Decrypt();
    // 1 when password equals the found line's password exactly, else 0. The comparison takes the
    // same time wherever the texts differ.
    int Matches(const char* password);
    // True when the found line's value decrypts (false: not the encrypted form, or the wrong key or
    // none); the plaintext is wiped at once.
    bool Decryptable();
    // Closes the file, forgets the line, wipes and frees the key object.
    void Release();

    const std::string& error() const { return error_; }
    int line() const { return line_; }
    const std::string& value() const { return value_; }

  private:
    // Decrypts the found value into out (NUL-terminated plaintext): true, or false (no password).
    bool DecryptInto(std::string& out);
    void SetError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* file_ = nullptr;
    std::string path_; // as opened, for messages
    int line_ = -1;
    std::string value_;
    std::string error_;
    EncAesKeyPtr key_;
};

// True when the two texts are equal; the time taken depends only on their lengths.
bool secret_equal(const char* a, const char* b);
