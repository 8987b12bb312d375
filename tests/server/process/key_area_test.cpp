// The shared key area in a memory block: its layout at creation, renewal, and taking a pair,
// also while the owner renews it from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "server/process/child_link.h"
#include "server/process/key_area.h"

namespace {

// A made-up key of n bytes, each holding tag (the area only copies bytes).
EncBlobPtr Key(int n, unsigned char tag) {
    EncBlobPtr blob = EncBlob::make(n);
    std::memset(blob->der(), tag, static_cast<size_t>(n));
    return blob;
}

// The offset counts bytes, not words, so it can be compared directly with the layout's byte
// positions.
uint32_t Word(const std::vector<uint32_t>& area, size_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(area.data()) + offset, 4);
    return v;
}

const unsigned char* At(const std::vector<uint32_t>& area, size_t offset) {
    return reinterpret_cast<const unsigned char*>(area.data()) + offset;
}

class KeyArea : public ::testing::Test {
  protected:
    // Odd lengths: the capacities are rounded to whole words.
    void Create(int private_length = 607, int public_length = 139) {
        priv_ = Key(private_length, 1);
        pub_ = Key(public_length, 101);
        // The filler makes a field that creation forgets to write show up, where zeroed memory
        // would let the "used" word pass unnoticed. The size is a multiple of 4, 904 bytes or 226
        // words for the default lengths, so the division loses nothing.
        area_.assign(key_area_size(private_length, public_length) / 4, 0xAAAAAAAA);
        ASSERT_EQ(key_area_create(area_.data(), area_.size() * 4, *priv_, *pub_), 0);
    }
    std::vector<uint32_t> area_;
    EncBlobPtr priv_, pub_;
};

// Six header words come first, then the room for the private key, the room for the public key and
// one closing word.
TEST_F(KeyArea, LayoutAtCreation) {
    Create();
    // 607 + 64 = 671 becomes 672, and 139 + 64 = 203 becomes 204.
    const uint32_t priv_cap = 672, pub_cap = 204; // 607 + 64 and 139 + 64, rounded up to words
    EXPECT_EQ(key_area_size(607, 139), 24u + priv_cap + pub_cap + 4);
    EXPECT_EQ(Word(area_, 0), 0u); // used
    EXPECT_EQ(Word(area_, 4), 1u); // generation
    EXPECT_EQ(Word(area_, 8), 607u);
    EXPECT_EQ(Word(area_, 12), priv_cap);
    EXPECT_EQ(Word(area_, 16), 139u);
    EXPECT_EQ(Word(area_, 20), pub_cap);
    EXPECT_EQ(std::memcmp(At(area_, 24), priv_->der(), 607), 0);
    EXPECT_EQ(std::memcmp(At(area_, 24 + priv_cap), pub_->der(), 139), 0);
    EXPECT_EQ(Word(area_, 24 + priv_cap + pub_cap), 1u); // generation copy
}

TEST_F(KeyArea, CreationRefusals) {
    EncBlobPtr key = Key(100, 1), empty = EncBlob::make(0);
    std::vector<uint32_t> area(key_area_size(100, 100) / 4);
    // Two keys of 100 bytes need 24 + 164 + 164 + 4 = 356 bytes; 355 are refused and exactly 356
    // are enough.
    EXPECT_EQ(key_area_create(area.data(), area.size() * 4 - 1, *key, *key), -1); // too little room
    EXPECT_EQ(key_area_create(area.data(), area.size() * 4, *empty, *key), -1);
    EXPECT_EQ(key_area_create(area.data(), area.size() * 4, *key, *key), 0);
}

TEST_F(KeyArea, RenewalWithinCapacity) {
    Create();
    // The room is fixed at creation: 672 bytes fill the private part to its last byte, 673 are one
    // too many.
    EncBlobPtr larger = Key(672, 2), too_large = Key(673, 3), pub = Key(140, 102), empty = EncBlob::make(0);
    EXPECT_EQ(key_area_renew(area_.data(), *too_large, *pub), -1);
    EXPECT_EQ(key_area_renew(area_.data(), *empty, *pub), -1);
    EXPECT_EQ(key_area_generation(area_.data()), 1u); // nothing written by a refused renewal
    ASSERT_EQ(key_area_renew(area_.data(), *larger, *pub), 0);
    EXPECT_EQ(Word(area_, 4), 2u);
    EXPECT_EQ(Word(area_, 8), 672u);
    EXPECT_EQ(Word(area_, 16), 140u);
    // The positions follow from the capacities, not from the current lengths, so the closing word
    // stays at byte 900 and the public key at 696 after a renewal with other lengths.
    EXPECT_EQ(Word(area_, 24 + 672 + 204), 2u);
    EXPECT_EQ(std::memcmp(At(area_, 24 + 672), pub->der(), 140), 0);
}

TEST_F(KeyArea, ImportTakesEachGenerationOnce) {
    Create();
    // 0 means that no pair has been taken yet, since creation writes generation 1. Import compares
    // this value with the area's, returns 1 and updates it for a new pair, and returns 0 when the
    // caller already has the current one.
    uint32_t generation = 0;
    EncBlobPtr priv, pub;
    EXPECT_EQ(key_area_used(area_.data()), 0u);
    ASSERT_EQ(key_area_import(area_.data(), &generation, &priv, &pub), 1);
    // Taking a pair also marks the shared area itself as used.
    EXPECT_EQ(key_area_used(area_.data()), 1u);
    EXPECT_EQ(generation, 1u);
    ASSERT_EQ(priv->length(), 607);
    EXPECT_EQ(std::memcmp(priv->der(), priv_->der(), 607), 0);
    ASSERT_EQ(pub->length(), 139);
    EXPECT_EQ(std::memcmp(pub->der(), pub_->der(), 139), 0);
    EXPECT_EQ(key_area_import(area_.data(), &generation, &priv, &pub), 0);

    // Both keys are shorter than the ones before, so a length left over from the first pair would
    // be noticed.
    EncBlobPtr p2 = Key(600, 7), q2 = Key(130, 8);
    ASSERT_EQ(key_area_renew(area_.data(), *p2, *q2), 0);
    ASSERT_EQ(key_area_import(area_.data(), &generation, &priv, &pub), 1);
    EXPECT_EQ(generation, 2u);
    EXPECT_EQ(priv->length(), 600);
    EXPECT_EQ(pub->der()[0], 8);
}

// The process's area: none means nothing to take.
TEST_F(KeyArea, ProcessAreaPointer) {
    uint32_t generation = 0;
    EncBlobPtr priv, pub;
    // The pointer belongs to the whole process, not to the fixture. It is cleared here for a known
    // start, and again at the end because area_ goes away with the test.
    child_set_key_area(nullptr);
    EXPECT_EQ(import_key_pair(&generation, &priv, &pub), 0);
    EXPECT_EQ(priv, nullptr);
    Create();
    child_set_key_area(area_.data());
    EXPECT_EQ(import_key_pair(&generation, &priv, &pub), 1);
    child_set_key_area(nullptr);
}

// A reader taking pairs while the owner renews: every pair it takes is one the owner wrote whole
// (private and public bytes from the same renewal, the generation that renewal wrote).
TEST_F(KeyArea, ImportDuringRenewalsNeverMixesPairs) {
    // The capacities become 464 and 164. Renewals use at most 399 and 99 bytes, so none of them is
    // refused for lack of room.
    Create(400, 100);
    constexpr uint32_t kRenewals = 3000;
    std::thread owner([this] {
        // Creation wrote generation 1, so the first renewal writes 2 and the last 3001, the value
        // the reader waits for.
        for (uint32_t g = 2; g <= kRenewals + 1; ++g) {
            // Tag and lengths both follow from g, so the reader can work out what each generation
            // must hold. For g = 257 the tag is 1 and the lengths are 357 and 97. Neighbouring
            // renewals differ in both, which exposes a mixed pair.
            EncBlobPtr p = Key(300 + static_cast<int>(g % 100), static_cast<unsigned char>(g));
            EncBlobPtr q = Key(80 + static_cast<int>(g % 20), static_cast<unsigned char>(g));
            ASSERT_EQ(key_area_renew(area_.data(), *p, *q), 0);
        }
    });
    uint32_t generation = 0, imports = 0;
    bool consistent = true;
    while (generation != kRenewals + 1 && consistent) {
        EncBlobPtr priv, pub;
        // No new pair this time, so try again. The area holds just one pair, so the reader may
        // miss generations but still reaches the last one.
        if (key_area_import(area_.data(), &generation, &priv, &pub) != 1)
            continue;
        ++imports;
        // The pair from creation does not follow the renewals' formula: its tags are 1 and 101 and
        // its lengths 400 and 100, where the formula would give 301 and 81.
        unsigned char tag = generation == 1 ? 1 : static_cast<unsigned char>(generation);
        unsigned char pub_tag = generation == 1 ? 101 : tag;
        int priv_len = generation == 1 ? 400 : 300 + static_cast<int>(generation % 100);
        int pub_len = generation == 1 ? 100 : 80 + static_cast<int>(generation % 20);
        consistent = priv->length() == priv_len && pub->length() == pub_len;
        for (int i = 0; consistent && i < priv->length(); ++i)
            consistent = priv->der()[i] == tag;
        for (int i = 0; consistent && i < pub->length(); ++i)
            consistent = pub->der()[i] == pub_tag;
    }
    // The owner writes into area_ and may still be running if a bad pair ended the loop early, so
    // it must finish before the fixture is destroyed.
    owner.join();
    EXPECT_TRUE(consistent) << "generation " << generation;
    // How many pairs are taken depends on how the threads are scheduled, so only the minimum is
    // checked.
    EXPECT_GE(imports, 1u);
}

} // namespace
