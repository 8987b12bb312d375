// Areas that hold passwords and key material: wiping writes and a text that wipes what it drops.
#include "cipher/passwd_secret.h"

#include <cstring>
#include <new>
#include <utility>

void passwd_wipe(void* p, std::size_t n, unsigned char value) {
    if (p == nullptr || n == 0)
        return;
    std::memset(p, value, n);
    // Tells the compiler the area is read afterwards, so the stores stay.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other)
        assign(other.view());
    return *this;
}

bool SecretText::reserve(std::size_t n) {
    if (n < cap_)
        return true;
    std::size_t cap = cap_ == 0 ? 32 : cap_;
    while (cap <= n)
        cap *= 2;
    char* fresh = new (std::nothrow) char[cap];
    if (fresh == nullptr)
        return false;
    std::size_t size = size_;
    if (data_ != nullptr)
        std::memcpy(fresh, data_, size + 1);
    release();
    data_ = fresh;
    cap_ = cap;
    size_ = size;
    data_[size_] = '\0';
    return true;
}

bool SecretText::assign(std::string_view text) {
    SecretText fresh; // built aside, so a failure or a text inside this one leaves this intact
    if (!fresh.append(text))
        return false;
    swap(fresh);
    return true;
}

void SecretText::swap(SecretText& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
}

char* SecretText::resize(std::size_t n) {
    if (!reserve(n))
        return nullptr;
    passwd_wipe(data_, cap_, 0);
    size_ = n;
    return data_;
}

bool SecretText::append(std::string_view text) {
    if (!reserve(size_ + text.size()))
        return false;
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = '\0';
    return true;
}

void SecretText::clear() {
    if (data_ == nullptr)
        return;
    passwd_wipe(data_, cap_);
    data_[0] = '\0';
    size_ = 0;
}

void SecretText::release() {
    if (data_ != nullptr) {
        passwd_wipe(data_, cap_);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
    cap_ = 0;
}
