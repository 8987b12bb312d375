// zvdbsrv root references from a bare socket: a second open of a root still held on the
// connection is answered with the 12-byte reference (exact bytes below), the open count follows
// opens and closes, a root whose opens were all closed is sent whole again under a new id, other
// connections get whole roots of their own, and root majors below 11 never get references.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>

#include "srv_raw_client.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"
#include "zvdbsrv/options.h"

namespace {

const char* kSchema = R"(user * write
item K X4
set M manual
  items K
  key K
)";

// Frames in the little-endian byte order of a default server.
Bytes open_request(uint8_t id) {
    return {0, 0, 0, 15, id, 0, 3, 0, 1, 0, 3, 0, 'D', 'B', 0, 1, 0, 0, 1};
}

Bytes close_request(uint8_t id, uint8_t dbid) {
    return {0, 0, 0, 11, id, 0, 3, 0, 2, 0, dbid, 0, 1, 0, 0};
}

// A frame of `size` bytes that starts with `head` and is zero after it.
Bytes zero_filled(std::initializer_list<uint8_t> head, size_t size) {
    Bytes f(size, 0);
    std::copy(head.begin(), head.end(), f.begin());
    return f;
}

// The open reply that carries a reference: header, status block ([9] = dbid), two pad bytes, the
// object length 12, then version 0x0C00, root id and open count.
Bytes reference_reply(uint8_t id, uint8_t dbid, uint8_t root_id, uint8_t opens) {
    Bytes f = zero_filled({0, 0, 0, 64, id, 0, 0, 0, 0x01, 0x02}, 68); // [0] .. [8] zero
    f[46] = dbid;                                                      // [9], then pad
    const uint8_t object[] = {12, 0, 0, 0, 0, 0x0C, 0, 0, root_id, 0, 0, 0, opens, 0, 0, 0};
    std::copy(std::begin(object), std::end(object), f.begin() + 52);
    return f;
}

// The closing reply: a status block with [0] = 0 only.
Bytes close_reply(uint8_t id) {
    return zero_filled({0, 0, 0, 46, id, 0, 0, 0, 0x01, 0x00}, 50);
}

// Offsets in a little-endian open reply frame (prefix included): object length, then the object.
constexpr size_t kObjLen = 4 + 48;
constexpr size_t kObj = kObjLen + 4;

class RootRefWire : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(root_.file("DB"));
        root_.write("DB/schema", kSchema);
    }
    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path()});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    Bytes ask(RawClient& c, const Bytes& frame) { return c.send(frame) ? c.read_frame() : Bytes{}; }
    // Root id of a whole major-12 root in an open reply, or 0 when the reply carries none.
    uint32_t full_root_id(const Bytes& f) {
        if (f.size() < kObj + 32 || le32_at(f, kObjLen) <= 12 || le32_at(f, kObj) != 0x0C00)
            return 0;
        return le32_at(f, kObj + 28);
    }

    vrex_test::TempDir root_{"rootref"};
    vrex_test::ZvdbsrvProcess srv_;
};

TEST_F(RootRefWire, SecondOpenOfAHeldRootIsAReferenceWithTheOpenCount) {
    ASSERT_TRUE(start());
    RawClient a(srv_.port());
    ASSERT_TRUE(a.handshake());
    EXPECT_EQ(full_root_id(ask(a, open_request(1))), 1u);
    EXPECT_EQ(ask(a, open_request(2)), reference_reply(2, 2, 1, 2));
    EXPECT_EQ(ask(a, open_request(3)), reference_reply(3, 3, 1, 3));
    // Closing one open lowers the count; its server dbid is handed out again.
    EXPECT_EQ(ask(a, close_request(4, 2)), close_reply(4));
    EXPECT_EQ(ask(a, open_request(5)), reference_reply(5, 2, 1, 3));
    // Another connection holds nothing yet: a whole root under an id of its own.
    RawClient b(srv_.port());
    ASSERT_TRUE(b.handshake());
    EXPECT_EQ(full_root_id(ask(b, open_request(1))), 2u);
    // After every open of the root is closed, the next open gets it whole again, under a new id.
    for (uint8_t dbid = 1; dbid <= 3; ++dbid)
        EXPECT_EQ(ask(a, close_request(5 + dbid, dbid)), close_reply(5 + dbid));
    EXPECT_EQ(full_root_id(ask(a, open_request(9))), 3u);
    EXPECT_EQ(ask(a, open_request(10)), reference_reply(10, 2, 3, 2));
}

// Per root major: whether the second open on one connection is a reference.
struct MajorCase {
    const char* major;
    uint32_t version;
    bool reference;
};

class RootRefMajors : public RootRefWire, public ::testing::WithParamInterface<MajorCase> {};

TEST_P(RootRefMajors, ReferencesOnlyFromMajor11) {
    ASSERT_TRUE(start({"--root-major", GetParam().major}));
    RawClient c(srv_.port());
    ASSERT_TRUE(c.handshake());
    for (uint8_t id = 1; id <= 2; ++id) {
        const Bytes f = ask(c, open_request(id));
        ASSERT_GE(f.size(), kObj + 12);
        EXPECT_EQ(le32_at(f, kObj), GetParam().version);
        EXPECT_EQ(le32_at(f, kObjLen) == 12, id == 2 && GetParam().reference) << "open " << int{id};
        if (id == 2 && GetParam().reference) {
            EXPECT_EQ(le32_at(f, kObj + 8), 2u); // the open count
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Majors, RootRefMajors,
                         ::testing::Values(MajorCase{"5", 0x0500, false}, MajorCase{"8", 0x0800, false},
                                           MajorCase{"10", 0x0A00, false}, MajorCase{"11", 0x0B00, true},
                                           MajorCase{"12", 0x0C00, true}),
                         [](const auto& info) { return std::string("major") + info.param.major; });

TEST(RootRefOptions, RootMajorOutsideFiveToTwelveIsRefused) {
    struct Case {
        const char* value;
        bool ok;
    };
    for (const Case& c :
         {Case{"4", false}, Case{"5", true}, Case{"12", true}, Case{"13", false}, Case{"x", false}}) {
        const char* argv[] = {"zvdbsrv", "--root-major", c.value};
        ZvOptions o;
        std::string err;
        EXPECT_EQ(zv_parse_options(3, argv, o, err), c.ok) << c.value << ": " << err;
        if (c.ok) {
            EXPECT_EQ(o.root_major, static_cast<uint32_t>(std::stoi(c.value)));
        }
    }
}

} // namespace
