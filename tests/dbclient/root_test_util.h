// Hand-laid root objects for the client's root tests: words and names written one by one in a
// chosen byte order, with named marks at the offsets that tests corrupt.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace root_test {

class RootBytes {
  public:
    explicit RootBytes(bool big) : big_(big) {}
    RootBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    RootBytes& name(const std::string& n) { // 16 bytes, blank-padded
        for (size_t i = 0; i < 16; ++i)
            out_.push_back(i < n.size() ? static_cast<uint8_t>(n[i]) : ' ');
        return *this;
    }
    RootBytes& text(const std::string& t) {
        out_.insert(out_.end(), t.begin(), t.end());
        return *this;
    }
    RootBytes& mark(const std::string& label) {
        marks[label] = out_.size();
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return out_; }
    std::map<std::string, size_t> marks;

  private:
    std::vector<uint8_t> out_;
    bool big_;
};

// Major 12 (or 11) root of an order database:
//   items   0 CUST-NO X8, 1 NAME X20 (flag word 2), 2 QTY I4, 3 NOTE X10
//   index   NAME-IX (combined number 5, position 4): ignores case, 2 segments NAME(0,10), CUST-NO(2,6)
//   sets    0 CUSTOMERS manual: CUST-NO NAME, key 0, path to ORDERS (search 0, no sort), index NAME-IX
//           1 ORDERS detail: QTY CUST-NO NOTE, path to CUSTOMERS (search 1, sort 0), read only
//   attrs   OWNER=7 "Ops"
//   fts     0 CUSTOMERS "WORDS" on NAME; 1 ORDERS "WORDS" on NOTE via CUSTOMERS (path 0);
//           2 ORDERS unnamed on NOTE
inline RootBytes order_root(bool big, int major = 12, uint32_t root_id = 5) {
    RootBytes w(big);
    w.u32(static_cast<uint32_t>(major) << 8)
        .mark("item_cnt")
        .u32(4)
        .u32(1)
        .mark("set_cnt")
        .u32(2)
        .u32(99)
        .u32(1)
        .mark("fts_cnt")
        .u32(3)
        .u32(root_id);
    w.mark("item0").name("CUST-NO").u32('X').u32(1).u32(8).u32(0);
    w.name("NAME").u32('X').u32(1).u32(20).u32(2);
    w.name("QTY").mark("item2.type").u32('I').mark("item2.count").u32(1).mark("item2.size").u32(4).u32(0);
    w.name("NOTE").u32('X').u32(1).u32(10).u32(0);
    w.mark("index0").name("NAME-IX").u32(0x10).mark("index0.seg_cnt").u32(2);
    w.mark("index0.seg0").u32(1).u32(0).u32(10).u32(0).u32(0).mark("index0.seg1.offset").u32(2).u32(6).u32(0);
    for (int k = 2; k < 8; ++k)
        w.u32(0).u32(0).u32(0).u32(0);
    w.mark("set0")
        .name("CUSTOMERS")
        .mark("set0.type")
        .u32('M')
        .mark("set0.item_cnt")
        .u32(2)
        .u32(1)
        .u32(1)
        .u32(3)
        .mark("set0.key")
        .u32(0)
        .u32(8);
    w.mark("set0.items").u32(0).u32(11).u32(1).u32(12);
    w.mark("set0.path").u32(1).u32(0).mark("set0.path.search").u32(1).u32(0xFFFFFFFF);
    w.mark("set0.index").u32(4).u32(0);
    w.mark("set1").name("ORDERS").u32('D').u32(3).u32(1).u32(0).u32(1).u32(0).u32(0);
    w.u32(2).u32(0).mark("set1.item1").u32(0).u32(0).u32(3).u32(0);
    w.mark("set1.path").u32(0).u32(0).u32(1).mark("set1.path.sort").u32(0);
    w.mark("attrs").u32(7).mark("attr0.name_len").u32(5).u32(3).text("OWNEROps");
    w.mark("fts0").u32(0).u32(0xFFFFFFFF).u32(0).name("WORDS");
    for (uint32_t v = 1; v <= 8; ++v)
        w.u32(v);
    w.u32(1);
    if (major >= 12)
        w.u32(0);
    w.u32(1).u32(0).u32(20);
    w.mark("fts1").mark("fts1.set").u32(1).mark("fts1.mset").u32(0).mark("fts1.path").u32(0).name("WORDS");
    for (uint32_t v = 0; v < 8; ++v)
        w.u32(v == 1 ? 32 : 0);
    w.mark("fts1.seg_cnt").u32(1);
    if (major >= 12)
        w.u32(66);
    w.mark("fts1.seg").u32(3).u32(0).u32(10);
    w.mark("fts2").u32(1).u32(0xFFFFFFFF).u32(0).name("");
    for (int v = 0; v < 8; ++v)
        w.u32(0);
    w.mark("fts2.seg_cnt").u32(1);
    if (major >= 12)
        w.u32(0);
    w.mark("fts2.seg").u32(3).u32(0).u32(10);
    return w;
}

} // namespace root_test
