// A bounded loop of random and mutated reply frames against messages with every kind of reply
// element: each exchange ends in a reply or a clean failure kind, never a crash or an overread
// (the sanitizers of the test build watch).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "driver/proto/messages.h"
#include "exchange_fixture.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::PeerSession;

TEST(ReplyFuzz, EveryFrameEndsCleanly) {
    const std::function<std::unique_ptr<SqlAbstractMessage>()> makers[] = {
        [] { return std::make_unique<PrepareMessage>(); },
        [] { return std::make_unique<FetchMessage>(); },
        [] { return std::make_unique<BulkFetchMessage>(); },
        [] { return std::make_unique<ErrorMessage>(); },
        [] { return std::make_unique<ConnectMessage>(); },
        [] { return std::make_unique<GetDataMessage>(); },
        [] { return std::make_unique<RowCountMessage>(); },
    };
    // Well-formed seeds the mutations start from.
    const Bytes seeds[] = {
        vrex_test::hex("00 00 01 00 01 00 43 09 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 0c 00 00 00"),
        vrex_test::hex("00 00 02 00 02 00 00 01 00 00 00 62 01 00 01 00 00 00 00"),
        vrex_test::hex("00 00 64 00 01 00 01 00 01 00 00 01 00 00 00 7a"),
        vrex_test::hex("00 00 05 00 34 32 53 30 32 a2 03 04 00 67 6f 6e 65 04 00 61 2e 63 63 0c 00"),
    };
    std::mt19937 rng(20261215);
    int replies = 0;
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes body = seeds[rng() % std::size(seeds)];
        const int mutations = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < mutations && !body.empty(); ++i) {
            switch (rng() % 4) {
            case 0:
                body[rng() % body.size()] = static_cast<uint8_t>(rng());
                break;
            case 1:
                body.resize(rng() % body.size());
                break;
            case 2:
                body.push_back(static_cast<uint8_t>(rng()));
                break;
            default:
                body[rng() % body.size()] = 0xff;
            }
        }
        Bytes frame = vrex_test::reply_frame(body);
        if (rng() % 8 == 0)
            frame[rng() % 4] = static_cast<uint8_t>(rng()); // a wrong body length
        PeerSession peer;
        auto m = makers[rng() % std::size(makers)]();
        peer.send(frame);
        peer.close_peer();
        int32_t kind = -1;
        const int32_t rc = m->Execute(kind, peer.session());
        if (kind == FK_REPLY) {
            ++replies;
        } else {
            ++failures;
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(kind == FK_COMMUNICATION || kind == FK_SHORT_REPLY || kind == FK_MEMORY) << kind;
        }
    }
    // Both outcomes occurred, so the loop exercised decoding as well as refusal.
    EXPECT_GT(replies, 0);
    EXPECT_GT(failures, 0);
}

} // namespace
