// Fuzz entries of the wire element decoders (see proto_fuzz.h).
#include "fuzz/server/proto_fuzz.h"

#include "fuzz/fuzz_check.h"
#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"

#include <cstring>
#include <memory>

namespace {

ClientCodec codec_of(uint8_t choice) {
    ClientCodec codec{(choice & 1) ? 'L' : 'H'};
    if (choice & 2) {
        codec.outbound = CharsetIsoToRoman8();
        codec.inbound = CharsetRoman8ToIso();
    }
    return codec;
}

// Decodes into e over an exact heap copy; the bytes taken, or -1 when decoding failed.
long decode(AbstractElement& e, const uint8_t* data, size_t size, const ClientCodec& codec) {
    std::unique_ptr<uint8_t[]> body(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(body.get(), data, size);
    uint8_t* cur = body.get();
    if (!e.GetElement(cur, body.get() + size, codec))
        return -1;
    return static_cast<long>(cur - body.get());
}

template <class E> int check(const uint8_t* data, size_t size, bool exact_size, bool reencode = true) {
    if (size == 0)
        return 0;
    const ClientCodec codec = codec_of(data[0]);
    E e;
    const long used = decode(e, data + 1, size - 1, codec);
    if (used < 0)
        return 0;
    FUZZ_CHECK(static_cast<size_t>(used) <= size - 1);
    // The long string form may carry a short string, which goes back in the short form.
    FUZZ_CHECK(exact_size ? e.ElementSize() == static_cast<size_t>(used)
                          : e.ElementSize() <= static_cast<size_t>(used));
    if (!reencode)
        return 0;
    std::unique_ptr<uint8_t[]> out(new uint8_t[e.ElementSize() + 1]);
    uint8_t* cur = out.get();
    FUZZ_CHECK(e.PutElement(cur, out.get() + e.ElementSize(), codec));
    FUZZ_CHECK(cur == out.get() + e.ElementSize());
    E again;
    FUZZ_CHECK(decode(again, out.get(), e.ElementSize(), codec) == static_cast<long>(e.ElementSize()));
    return 0;
}

} // namespace

int fuzz_parameter_data_set(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // A refused parameter (a type without conversion) is never sent back: the server only receives
    // parameters, and sending an unconvertible value is a broken invariant.
    ParameterDataSet probe;
    if (decode(probe, data + 1, size - 1, codec_of(data[0])) < 0)
        return 0;
    bool refused = false;
    for (ParameterData* p = probe.List()->First(); p; p = probe.List()->Next())
        refused = refused || p->Refused();
    return check<ParameterDataSet>(data, size, true, !refused);
}

int fuzz_result_set_description(const uint8_t* data, size_t size) {
    return check<ResultSetDescription>(data, size, false);
}

int fuzz_fetch_data_bulk(const uint8_t* data, size_t size) {
    // Received column values carry no SQL type, so they are never sent back as they are.
    return check<FetchDataBulk>(data, size, true, false);
}

int fuzz_string_element(const uint8_t* data, size_t size) {
    return check<TableName>(data, size, false);
}

int fuzz_vector_element(const uint8_t* data, size_t size) {
    return check<ColumnNumberVectorElement>(data, size, true);
}
