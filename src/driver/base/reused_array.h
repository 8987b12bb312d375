// ReusedArray: a growable array of trivially copyable values whose storage is kept when it is
// emptied, so a buffer filled again and again (the rows of each batch of a result) allocates only
// while it grows past the largest size seen. Growth reports a failed allocation as false.
//
// Threads: none of its own; an array belongs to one owner.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/alloc_seam.h"

namespace vrexdrv {

template <class T> class ReusedArray {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved by their bytes");

  public:
    uint32_t Size() const { return size_; }
    T* Data() { return data_.get(); }
    const T* Data() const { return data_.get(); }
    T& operator[](uint32_t n) { return data_[n]; }
    const T& operator[](uint32_t n) const { return data_[n]; }
    // Empties the array; the storage stays.
    void Clear() { size_ = 0; }
    // Makes room for n values in all, keeping those held; false when memory is short.
    bool Reserve(uint32_t n) {
        if (n <= capacity_)
            return true;
        uint32_t grown = capacity_ > 16 ? capacity_ : 16;
        while (grown < n)
            grown = grown > UINT32_MAX / 2 ? n : grown * 2;
        if (alloc_seam_fails())
            return false;
        std::unique_ptr<T[]> bigger(new (std::nothrow) T[grown]);
        if (!bigger)
            return false;
        if (size_)
            std::memcpy(static_cast<void*>(bigger.get()), data_.get(), sizeof(T) * size_);
        data_ = std::move(bigger);
        capacity_ = grown;
        return true;
    }
    // Sets the size to n values (the new ones unset); false when memory is short.
    bool Resize(uint32_t n) {
        if (!Reserve(n))
            return false;
        size_ = n;
        return true;
    }
    bool Append(const T& value) {
        if (size_ == capacity_ && !Reserve(size_ + 1))
            return false;
        data_[size_++] = value;
        return true;
    }
    // Appends into room that Reserve has made.
    void AppendReserved(const T& value) { data_[size_++] = value; }
    void Swap(ReusedArray& other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

  private:
    std::unique_ptr<T[]> data_;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

} // namespace vrexdrv
