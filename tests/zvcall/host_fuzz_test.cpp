// A bounded fuzz loop against the real vrexdll in both layouts: valid calls of every callable with
// their descriptors, counts, addresses, sizes, strides and element bytes mutated. The host must
// answer each with a result code, never end, and serve the next valid call.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "zvcall/host_path.h"
#include "zvcall/zvcall.h"

using namespace zvcall;

namespace {

constexpr int kRounds = 1500;
constexpr size_t kBlockSize = 65536;

// The call results a host may answer with.
const std::set<int32_t> kResults = {0, 2, 7, 8, 9, 17, 18, 20, 23, 606, 999, -1};

// 32-bit draws, so that they fit the descriptor fields as they are.
struct Rng {
    explicit Rng(uint32_t seed) : engine(seed) {}
    uint32_t operator()() { return static_cast<uint32_t>(engine()); }
    std::mt19937 engine;
};

uint32_t pick(Rng& rng, std::initializer_list<uint32_t> values) {
    return values.begin()[rng() % values.size()];
}

// A valid call of a callable chosen at random (LogFile and DebugEx are left out: they would
// write files and flood the trace, and have their own tests).
void valid_call(CallBlock& b, Rng& rng) {
    switch (rng() % 11) {
    case 0:
        b.begin("Version");
        b.add_string("", 16, true);
        break;
    case 1:
        b.begin("Compiled");
        b.add_string("", 16, true);
        break;
    case 2:
        b.begin("Debug");
        b.add_int(static_cast<int32_t>(rng() % 6), false);
        break;
    case 3:
        b.begin("Explain");
        b.add_string("", pick(rng, {1, 10, 200}), true);
        b.add_int(0, false);
        break;
    case 4:
        b.begin("Hdrline");
        b.add_int(static_cast<int32_t>(rng() % 4), false);
        b.add_string("", 100, true);
        b.add_int(0, true);
        break;
    case 5:
        b.begin("Rowcount");
        b.add_int(0, true);
        b.add_int(0, true);
        break;
    case 6:
        b.begin("Nextrow");
        b.add_string("", 80, true);
        b.add_int(0, true);
        break;
    case 7:
        b.begin("Hdrval");
        b.add_int(0, true);
        b.add_int(0, true);
        b.add_strings({"a", "b"}, 20, true);
        break;
    case 8:
        b.begin("Nextval");
        b.add_int(0, true);
        b.add_ints({1, 2}, true);
        b.add_reals({1.25, -3}, true);
        b.add_string("", 30, true);
        break;
    case 9:
        b.begin("XNextval");
        b.add_string("row", 3, false);
        b.add_string("", 64, true);
        b.add_int(0, true);
        b.add_int(0, true);
        break;
    default:
        // A statement that fails harmlessly without a connection.
        b.begin("Exec");
        b.add_string("SELECT a FROM t;", 16, false);
        b.add_int(0, true);
        b.add_int(5, true);
        b.add_string("aux", 10, true);
        break;
    }
}

// One change to the call: a descriptor field, argc, or raw bytes anywhere past the event fields.
void mutate(CallBlock& b, Rng& rng) {
    const LayoutOffsets& lo = layout_offsets(b.layout());
    // A descriptor in use or the one after; any of them once argc itself has been changed.
    int argc = b.argc();
    uint32_t reach =
        argc >= 0 && argc < ZV_MAX_DESCRIPTORS ? static_cast<uint32_t>(argc) + 1 : ZV_MAX_DESCRIPTORS;
    int index = static_cast<int>(rng() % reach);
    Descriptor d = b.descriptor(index);
    size_t start = lo.descriptors + ZV_MAX_DESCRIPTORS * lo.descriptor_size;
    switch (rng() % 9) {
    case 0:
        d.type = static_cast<int32_t>(pick(rng, {0, 1, 2, 3, 4, 0xffffffffu, rng()}));
        break;
    case 1:
        d.byref = d.byref != 0 ? 0 : static_cast<int32_t>(pick(rng, {1, rng()}));
        break;
    case 2: {
        uint64_t far = (static_cast<uint64_t>(rng()) << 32) | rng();
        uint64_t offsets[] = {0,
                              start,
                              kBlockSize - 1,
                              kBlockSize - 4,
                              kBlockSize,
                              kBlockSize + 100,
                              static_cast<uint64_t>(-4),
                              static_cast<uint64_t>(-12),
                              rng() % kBlockSize};
        d.ptr = rng() % 8 == 0 ? far : b.address_of(0) + offsets[rng() % std::size(offsets)];
        break;
    }
    case 3:
        d.maxlen = pick(rng, {0, 1, 4096, kBlockSize, 0x7fffffffu, 0xffffffffu, rng()});
        break;
    case 4:
        d.elsz = pick(rng, {0, 1, 3, 5, 1000, 0x40000000u, 0xffffffffu, rng()});
        break;
    case 5:
        d.elcnt = pick(rng, {0, 1, 2, 51, 1000, 0x40000000u, 0xffffffffu, rng()});
        break;
    case 6:
        b.set_argc(static_cast<int32_t>(
            pick(rng, {0, 1, 2, 3, 5, 50, 51, 52, 64, 0x7fffffffu, 0xffffffffu, 0x80000000u, rng()})));
        return;
    case 7: {
        // Bytes of elements, descriptors or the header after the event fields (base, shmsz, argc).
        size_t at = 28 + rng() % (kBlockSize - 28 - 4);
        if (rng() % 2 == 0)
            at = start + rng() % 256; // the first elements: lengths, decimal signs and counts
        b.set_u32(at & ~size_t{3}, pick(rng, {0, 0xff, 0xff00, 9, 100, 0xffffffffu, rng()}));
        return;
    }
    default:
        // A name that is almost one of the callables, or none at all.
        b.set_u32(start + 4, pick(rng, {0x73726576u, 0x73726556u, rng()}));
        return;
    }
    b.set_descriptor(index, d);
}

class HostFuzz : public ::testing::TestWithParam<Layout> {};

TEST_P(HostFuzz, AnswersEveryCallWithAResultAndServesTheNext) {
    if (kHost == nullptr)
        GTEST_SKIP() << "vrexdll is not built here";
    CallBlock block;
    ASSERT_EQ(block.create(GetParam(), kBlockSize), ZV_OK) << block.error();
    const LayoutOffsets& lo = layout_offsets(GetParam());
    std::vector<uint8_t> header(block.bytes(), block.bytes() + lo.descriptors);
    // The traces of high debug levels are part of what is fuzzed; they go nowhere.
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devnull, 0);
    HostOptions opt;
    opt.program = kHost;
    opt.stderr_fd = devnull;
    Host host;
    ASSERT_EQ(host.start(block, opt), ZV_OK) << host.error();
    Rng rng(46);
    for (int round = 0; round < kRounds; ++round) {
        std::memcpy(block.bytes(), header.data(), header.size());
        valid_call(block, rng);
        for (uint32_t n = 1 + rng() % 3; n > 0; --n)
            mutate(block, rng);
        ASSERT_EQ(host.call(block, kBoundMs), ZV_OK) << "round " << round << ": " << host.error();
        EXPECT_TRUE(kResults.count(block.result())) << "round " << round << ": result " << block.result();

        std::memcpy(block.bytes(), header.data(), header.size());
        int verstr = 0;
        block.begin("Version");
        block.add_string("", 16, true, &verstr);
        ASSERT_EQ(host.call(block, kBoundMs), ZV_OK) << "round " << round << ": " << host.error();
        std::string text;
        ASSERT_EQ(block.result(), 0) << "round " << round;
        ASSERT_EQ(block.get_string(verstr, 0, &text), ZV_OK);
        ASSERT_EQ(text, "A.04.20") << "round " << round;
    }
    EXPECT_EQ(host.end(block, kBoundMs), ZV_OK) << host.error();
    EXPECT_EQ(host.exit_code(), 0);
    close(devnull);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, HostFuzz, ::testing::Values(Layout::Bits32, Layout::Bits64),
                         [](const auto& info) { return info.param == Layout::Bits64 ? "Bits64" : "Bits32"; });

} // namespace
