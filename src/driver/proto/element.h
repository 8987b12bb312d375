// The wire element base of the driver and its value bases: one typed value of a message that
// encodes itself into a request (PutElement), decodes itself from a reply (GetElement), reports its
// type number and encoded size, and traces itself (letter P, level 2). Elements carry no tag on the
// wire; the message's lists fix which comes next. Decoding is bounded by the end of the received
// body: an element that would run past it fails with the short-reply kind.
//
// Threads: an element belongs to one message, used by one call under its connection's lock. The
// trace-name buffer is per thread.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/base/counted_string.h"
#include "driver/base/list.h"

namespace vrexdrv {

class AbstractElement : public ListElement {
  public:
    // Decodes from position (advanced past the element), reading nothing at or beyond end; 1, or 0
    // with kind 1 (short) or 2 (memory).
    virtual int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) = 0;
    // Encodes at position (advanced by ElementSize bytes); 1, or 0 with kind 2.
    virtual int PutElement(uint8_t*& position, int32_t& kind) = 0;
    virtual int ElementType() const = 0;
    virtual uint32_t ElementSize() const = 0;
    // Whether the value may be traced: false for the elements that carry a password.
    virtual bool IsTraceable(int level) const;

    // The trace name of the element's type followed by suffix, in a buffer of the calling thread
    // that its next call overwrites.
    const char* Name(const char* suffix) const;

  protected:
    bool Tracing() const;
};

class EnumeratedElement : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    uint32_t ElementSize() const override { return 2; }
    // Writes the code as 16 bits.
    void PutEnumeratedElement(uint8_t*& position) const;

    int32_t value = 0;

  protected:
    // The name of the current code in traces.
    virtual const char* ValueText() const;
    // The second decode line and the first encode line (ErrorCodeElement shows a number).
    virtual void TraceValue(const char* op) const;
};

// Integer elements of one width: V is the value, travelling in its own width.
template <class V> class IntegerElement : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    uint32_t ElementSize() const override { return sizeof(V); }

    V value = 0;

  private:
    void Trace(const char* op) const;
};

extern template class IntegerElement<int16_t>;
extern template class IntegerElement<int32_t>;
extern template class IntegerElement<uint32_t>;

class SignedShortIntegerElement : public IntegerElement<int16_t> {};
class BooleanElement : public IntegerElement<int16_t> {};
class SignedLongIntegerElement : public IntegerElement<int32_t> {};
class UnsignedLongIntegerElement : public IntegerElement<uint32_t> {};

// A text: a 16-bit length (0xFFFF and a 32-bit length from 65535 bytes on), then the bytes.
class MessageStringElement : public AbstractElement {
  public:
    static constexpr uint32_t kLongMark = 0xFFFF;

    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    uint32_t ElementSize() const override { return SizeOf(value.Length()); }
    // The encoded size of a text of length bytes.
    static uint32_t SizeOf(uint32_t length) { return (length < kLongMark ? 2u : 6u) + length; }
    // Sets the text (trailing blanks dropped); 1, or 0 when it cannot be allocated.
    int SetValue(const char* text);
    int SetValue(const String& text);

    String value;
};

// A count of 16-bit signed values, then the values.
class SignedShortIntegerVectorElement : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    uint32_t ElementSize() const override { return 2u + 2u * numElements; }
    // Room for n values not yet set; 1, or 0 with an empty vector when it cannot be allocated.
    int Resize(uint16_t n);
    // idx must be below numElements (the vector is sized first with Resize).
    void SetAt(int16_t value, uint16_t idx);

    std::unique_ptr<int16_t[]> values;
    uint16_t numElements = 0;
};

// Fixed type number and default for the element classes below.
template <int Id, int32_t Default> class EnumeratedElementOf : public EnumeratedElement {
  public:
    EnumeratedElementOf() { value = Default; }
    int ElementType() const override { return Id; }
};
template <int Id, class Base> class ElementOf : public Base {
  public:
    int ElementType() const override { return Id; }
};

} // namespace vrexdrv
