// Message codec throughput: building and reading a 32 KB batch of records the way the client
// library moves them (numbers in the server's byte order, blank-padded names and text items
// converted between ISO 8859-1 and HP Roman-8), inside the 32 KB shared area.
#include "dbproto/buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAreaSize = 32768;
// The read loop expects exactly this many records too, so both benchmarks depend on it.
constexpr int kRecords = 409; // 80 bytes each on the wire: the batch fills the 32 KB area

// name holds 16 characters and text 29, each with its terminating NUL.
struct Record {
    uint32_t number;
    int32_t values[4];
    char name[17];
    char text[40];
    double amount;
};

std::vector<Record> make_records() {
    std::vector<Record> records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        Record& r = records[i];
        r.number = static_cast<uint32_t>(i + 1);
        for (int k = 0; k < 4; ++k)
            r.values[k] = i * 7 + k;
        std::snprintf(r.name, sizeof r.name, "%-16s", "CUSTOMER-NAME");
        // The literal is split because a hex escape takes every hex digit after it: the e would
        // otherwise become part of \xDF. The six-digit number keeps all texts equally long.
        std::snprintf(r.text, sizeof r.text,
                      "Gr\xFC\xDF"
                      "e aus M\xFCnchen, Nr. %06d",
                      i);
        r.amount = i * 1.25;
    }
    return records;
}

// Starts by resetting the send side, so one buffer serves every iteration. BM_GetRecordBatch reads
// the fields back in exactly this order, so a change here needs the same change there.
void put_batch(Buffer* b, const std::vector<Record>& records) {
    Buffer_ResetSend(b);
    Buffer_Put_ui16(b, 1);
    Buffer_Put_ui16(b, 3);
    Buffer_Put_ui16(b, 8);
    for (const Record& r : records) {
        Buffer_Put_ui32(b, r.number);
        for (int32_t v : r.values)
            Buffer_Put_i32(b, v);
        Buffer_Put_nzstr_upc(b, r.name, 16);
        Buffer_Put_str(b, r.text);
        Buffer_Put_align(b, 4);
        // Reserves the eight bytes first and converts straight into them; a null pointer skips the
        // amount.
        uint8_t* p = Buffer_Put_raw(b, sizeof r.amount);
        if (p) {
            // Declares the double in memory little-endian, against the big-endian remote order set
            // by Codec.
            Buffer_SetLocalByteOrder(b, BUFFER_ORDER_LITTLE);
            Buffer_CopyNumber(b, p, &r.amount, sizeof r.amount);
        }
    }
    // Comes last because the length is known only when all records are in.
    Buffer_SetLengthPrefix(b);
}

// b is declared last and so destroyed first, while the area it points into still exists.
struct Codec {
    Codec() : area(kAreaSize), records(make_records()), b(Buffer_New()) {
        // Sending and receiving use the same memory, so incoming data overwrites the batch built
        // there.
        Buffer_SetSendBuf(b.get(), area.data(), kAreaSize, 0);
        Buffer_SetRecvBuf(b.get(), area.data(), kAreaSize, 0);
        Buffer_SetLocalCharset(b.get(), 1);
        Buffer_SetRemoteCharset(b.get(), 0);
        Buffer_SetRemoteByteOrder(b.get(), BUFFER_ORDER_BIG);
    }
    std::vector<uint8_t> area;
    std::vector<Record> records;
    BufferPtr b;
};

void BM_PutRecordBatch(benchmark::State& state) {
    Codec c;
    for (auto _ : state) {
        put_batch(c.b.get(), c.records);
        benchmark::DoNotOptimize(Buffer_SendData(c.b.get()));
    }
    // Checked once, outside the timing: the batch must have been built without failure and still
    // start at the beginning of the area.
    if (Buffer_SendFailed(c.b.get()) || Buffer_SendData(c.b.get()) != c.area.data())
        state.SkipWithError("batch did not fit the shared area");
    state.counters["frame_bytes"] = Buffer_SendLength(c.b.get());
    state.SetBytesProcessed(state.iterations() * Buffer_SendLength(c.b.get()));
}

void BM_GetRecordBatch(benchmark::State& state) {
    Codec c;
    put_batch(c.b.get(), c.records);
    // Keeps a copy of the batch because the receive side reuses its memory, and leaves out the
    // four bytes of the length prefix.
    std::vector<uint8_t> wire(Buffer_SendData(c.b.get()) + 4,
                              Buffer_SendData(c.b.get()) + Buffer_SendLength(c.b.get()));
    uint32_t body = static_cast<uint32_t>(wire.size());
    Record r{};
    for (auto _ : state) {
        uint8_t* area = Buffer_AllocRecv(c.b.get(), body);
        std::memcpy(area, wire.data(), body); // stands in for the socket read
        uint16_t id, cls, code;
        Buffer_Get_ui16(c.b.get(), &id);
        Buffer_Get_ui16(c.b.get(), &cls);
        Buffer_Get_ui16(c.b.get(), &code);
        for (int i = 0; i < kRecords; ++i) {
            Buffer_Get_ui32(c.b.get(), &r.number);
            for (int32_t& v : r.values)
                Buffer_Get_ui32(c.b.get(), reinterpret_cast<uint32_t*>(&v));
            const char* s;
            Buffer_Get_nzstr(c.b.get(), &s, 16);
            Buffer_Get_cstr(c.b.get(), &s);
            Buffer_Get_align(c.b.get(), 4);
            const uint8_t* p;
            // p is used only when the read succeeded, since it has no initial value.
            if (Buffer_Get_raw(c.b.get(), &p, sizeof r.amount) == 0)
                Buffer_CopyNumber(c.b.get(), &r.amount, p, sizeof r.amount);
            benchmark::DoNotOptimize(s);
        }
        benchmark::DoNotOptimize(r);
        Buffer_FreeRecv(c.b.get());
    }
    // Most return codes in the loop are dropped, so a failed read shows up here.
    if (Buffer_RecvFailed(c.b.get()))
        state.SkipWithError("reply did not decode");
    // Counts the body without its prefix, whereas BM_PutRecordBatch counts the whole frame.
    state.SetBytesProcessed(state.iterations() * body);
}

BENCHMARK(BM_PutRecordBatch);
BENCHMARK(BM_GetRecordBatch);

} // namespace
