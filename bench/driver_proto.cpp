// The driver's element codecs on the bodies that dominate a session: a bulk of 20 rows of 10
// column values decoded from a reply body, a result description of 10 columns, and a parameter
// set of 10 values encoded into a request body.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/base/trace.h"
#include "driver/proto/element_data.h"
#include "driver/proto/element_result.h"

namespace {

using namespace vrexdrv;

constexpr int kRows = 20;
constexpr int kColumns = 10;

// Appends the value's bytes as they lie in memory, so numbers take this machine's byte order and
// no alignment padding is added.
template <class T> void put(std::vector<uint8_t>& out, T v) {
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

// Writes a 16-bit length and then the characters without a NUL: "OWNER" takes 2 + 5 = 7 bytes.
void put_text(std::vector<uint8_t>& out, const char* text) {
    const auto n = static_cast<uint16_t>(std::strlen(text));
    put(out, n);
    out.insert(out.end(), text, text + n);
}

// Lays out a 16-bit zero and the row count, then for each row its column count and values. A value
// takes 2 + 1 + 4 + 18 = 25 bytes, a row 2 + 10 * 25 = 252, and the body 4 + 20 * 252 = 5044.
std::vector<uint8_t> bulk_body() {
    std::vector<uint8_t> out;
    put<int16_t>(out, 0);
    put<uint16_t>(out, kRows);
    for (int r = 0; r < kRows; ++r) {
        put<uint16_t>(out, kColumns);
        for (int c = 1; c <= kColumns; ++c) {
            put<uint16_t>(out, static_cast<uint16_t>(c));
            out.push_back(0);
            const char value[] = "value of a column";
            // sizeof includes the terminating NUL, so the length is 18 for 17 characters, unlike
            // in put_text.
            put<uint32_t>(out, sizeof value);
            out.insert(out.end(), value, value + sizeof value);
        }
    }
    return out;
}

// Decodes into one bulk object again and again, each time from the start of the body. Tracing is
// turned off first so that it adds no output to the timing.
void BM_DriverDecodeBulk(benchmark::State& state) {
    dbg_open("", nullptr);
    const std::vector<uint8_t> body = bulk_body();
    FetchDataBulk bulk;
    for (auto _ : state) {
        const uint8_t* position = body.data();
        int32_t kind = 0;
        benchmark::DoNotOptimize(bulk.GetElement(position, body.data() + body.size(), kind));
    }
    // An item is a row here, not a column value: 20 per iteration.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DriverDecodeBulk);

void BM_DriverDecodeDescription(benchmark::State& state) {
    dbg_open("", nullptr);
    // Each column: name, length, nullability, owner, precision, scale, table, type, updatable.
    std::vector<uint8_t> body;
    // The column count leads; each column then takes 44 bytes, which makes a body of 442.
    put<uint16_t>(body, kColumns);
    for (int c = 0; c < kColumns; ++c) {
        put_text(body, "COLUMN_NAME");
        put<uint32_t>(body, 40);
        put<int16_t>(body, 1);
        put_text(body, "OWNER");
        put<uint32_t>(body, 0);
        put<int16_t>(body, 0);
        put_text(body, "ORDERS");
        put<int16_t>(body, 12);
        put<int16_t>(body, 0);
    }
    ResultSetDescription description;
    for (auto _ : state) {
        const uint8_t* position = body.data();
        int32_t kind = 0;
        benchmark::DoNotOptimize(description.GetElement(position, body.data() + body.size(), kind));
    }
    state.SetItemsProcessed(state.iterations() * kColumns);
}
BENCHMARK(BM_DriverDecodeDescription);

// The parameters are built once, before the loop, so only their encoding is timed.
void BM_DriverEncodeParameters(benchmark::State& state) {
    dbg_open("", nullptr);
    ParameterDataSet set;
    auto list = std::make_unique<ParameterDataList>();
    for (int i = 1; i <= kColumns; ++i) {
        auto p = std::make_unique<ParameterData>();
        // Parameters are numbered from 1, and 17 is the length of the text without its NUL.
        p->Setup(static_cast<uint16_t>(i), 12, "a parameter value", 17, false);
        // release() gives up ownership, so from here on the pointer belongs to the list.
        list->Append(p.release());
    }
    set.SetParameterList(std::move(list));
    // Sized only after the list is attached, so that the parameters count. PutElement gets no end
    // pointer, so the buffer must be large enough beforehand.
    std::vector<uint8_t> buffer(set.ElementSize());
    for (auto _ : state) {
        uint8_t* position = buffer.data();
        int32_t kind = 0;
        benchmark::DoNotOptimize(set.PutElement(position, kind));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kColumns);
}
BENCHMARK(BM_DriverEncodeParameters);

} // namespace
