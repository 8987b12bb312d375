// The wire element base and the simple element families. A frame body is a plain concatenation of
// elements in the order its message fixes; each element decodes itself from a request body at a
// cursor and encodes itself into a reply at a cursor, in the client's byte order and character set
// (ClientCodec). Decoding is bounded by the end of the body: an element that would run past it
// fails, and nothing is read beyond it. Traces (letter P, level 2) show names and values; elements
// that can carry a password never trace.
//
// Threads: process-wide and unlocked (the name buffer included): one session per process, one
// thread.
#pragma once

#include "server/proto/codec.h"
#include "server/proto/constants.h"
#include "server/proto/cql_string.h"
#include "server/proto/xlist.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

class AbstractElement : public XListElement, public SqlServerIdentifiers, public ErrorConstants {
  public:
    // Decodes the element at cur (advanced past it); false when it would run past end or memory
    // runs out.
    virtual bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) = 0;
    // The element type id: names the element in traces (the wire carries no ids).
    virtual int ElementType() const = 0;
    // The number of bytes PutElement writes for the current value.
    virtual size_t ElementSize() const = 0;
    // Encodes the current value at cur (advanced past it); false when it does not fit before end
    // or a copy cannot be allocated. The element's own value is never changed.
    virtual bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) = 0;
    // False for elements that may carry a password: they write no trace lines at all.
    virtual bool IsTraceable() const { return true; }

    // The trace name followed by suffix, in one process-wide buffer the next call overwrites.
    const char* Name(const char* suffix) const;

  protected:
    // True when decoding and encoding should trace (class P level 2, a traceable element).
    bool Tracing() const;
};

// The 16- and 32-bit families: a value of type V travelling as the unsigned wire type W; a signed
// value is sign-extended from the wire.
template <class V, class W> class NumberElement : public AbstractElement {
  public:
    V value{};

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override {
        W w;
        if (!Get(cur, end, codec, w))
            return false;
        using Signed = std::conditional_t<std::is_signed_v<V>, std::make_signed_t<W>, W>;
        value = static_cast<V>(static_cast<Signed>(w));
        if (Tracing())
            TraceValue(".GetElement()=");
        return true;
    }
    size_t ElementSize() const override { return sizeof(W); }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override {
        if (!Put(cur, end, codec, static_cast<W>(value)))
            return false;
        if (Tracing())
            TraceValue(".PutElement()=");
        return true;
    }

  protected:
    // One trace line: the name, the operation and the value.
    virtual void TraceValue(const char* op) const;

  private:
    static bool Get(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t& w) {
        return WireGet16(cur, end, codec, w);
    }
    static bool Get(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t& w) {
        return WireGet32(cur, end, codec, w);
    }
    static bool Put(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t w) {
        return WirePut16(cur, end, codec, w);
    }
    static bool Put(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t w) {
        return WirePut32(cur, end, codec, w);
    }
};

extern template class NumberElement<int32_t, uint16_t>;
extern template class NumberElement<int16_t, uint16_t>;
extern template class NumberElement<int32_t, uint32_t>;
extern template class NumberElement<uint32_t, uint32_t>;

// An option or code: 32 bits held, 16 sent; traces the value's name (or the number for elements
// without a name table).
class EnumeratedElement : public NumberElement<int32_t, uint16_t> {
  protected:
    void TraceValue(const char* op) const override;
};
class BooleanElement : public NumberElement<int16_t, uint16_t> {};
class SignedShortIntegerElement : public NumberElement<int16_t, uint16_t> {};
class SignedLongIntegerElement : public NumberElement<int32_t, uint32_t> {};
class UnsignedLongIntegerElement : public NumberElement<uint32_t, uint32_t> {};

// Character data: a 16-bit length (0xFFFF: a 32-bit length follows and is the length), then the
// bytes without a terminator, translated through the session's tables.
class MessageStringElement : public AbstractElement {
  public:
    String value;

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override { return WireSize(value.Length()); }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

    // The bytes a string of length bytes takes on the wire.
    static size_t WireSize(uint32_t length) { return (length < 0xFFFF ? 2 : 6) + size_t{length}; }
};

// A 16-bit count, then that many signed 16-bit numbers.
class SignedShortIntegerVectorElement : public AbstractElement {
  public:
    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override { return 2 + 2 * size_t{numElements_}; }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

    uint16_t NumElements() const { return numElements_; }
    // The number at index (below NumElements()).
    int16_t operator[](uint16_t index) const;
    // Replaces the numbers (in the array kept when it holds them); false when the array cannot be
    // allocated (the vector is then empty).
    bool Set(const int16_t* numbers, uint16_t count);

  private:
    std::unique_ptr<int16_t[]> value_;
    uint16_t numElements_ = 0;
    uint16_t capacity_ = 0; // numbers value_ holds
};
