// Reader of the passwords file, which holds encrypted database passwords. The reader keeps the key
// that decrypts them and wipes it when it goes.
//
// Threads: one thread at a time.
#pragma once

#include <string>
#include <vector>

class PasswordFile {
  public:
    explicit PasswordFile(std::string path) : path_(std::move(path)) {}
    ~PasswordFile();
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::vector<unsigned char> key_; // decryption key, wiped with 0x55 on destruction
};
