// zvdbsrv root builder: lays a schema out as the root object of a given major version.
#include "zvdbsrv/rootpack.h"

#include <cstring>

#include "common/bytes.h"

namespace {

// Serialises a schema front to back into one byte vector, with RootWriter as the single place that
// applies the byte order. zvdb_pack_root first checks the options, then writes a header of counts,
// then items, indexes, sets, attributes and full-text fields in that order, the major deciding
// which words and parts appear. Nothing written is revisited, so each count must agree with what
// the later part emits. zvdb_pack_root_ref writes a three-word reference through the same writer.
// Both clear the output first and check before writing, so a false return leaves it empty.
class RootWriter {
  public:
    RootWriter(std::vector<uint8_t>& out, bool big) : out_(out), big_(big) {}
    void u32(uint32_t v) {
        uint8_t b[4];
        big_ ? store_be32(b, v) : store_le32(b, v);
        out_.insert(out_.end(), b, b + 4);
    }
    // Negative values go out in two's complement: -1 becomes 0xFFFFFFFF.
    void i32(int v) { u32(static_cast<uint32_t>(v)); }
    void name(const std::string& s) { // 16 bytes, blank-padded (schema names are upper case already)
        // The field is 16 bytes whatever the name's length: a 5-letter name gets 11 blanks, and a
        // longer one is cut at 16 without an error.
        for (size_t i = 0; i < 16; ++i)
            out_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : ' ');
    }
    void bytes(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
    size_t size() const { return out_.size(); }
    // Alignment counts from start, not from the beginning of the vector. Ten bytes since start get
    // two zeros; twelve get none.
    void pad_from(size_t start) {
        while ((out_.size() - start) % 4)
            out_.push_back(0);
    }

  private:
    std::vector<uint8_t>& out_;
    bool big_;
};

// Majors 5 and 6 carry a storage class in the type word and a letter in the flag word's top byte.
void old_item_type(char type, uint32_t& storage, uint32_t& letter) {
    // Each branch sets both outputs. 'U' shares storage 'X' with plain 'X' and is told apart by
    // its letter alone, as 'I' is from 'B'.
    switch (type) {
    case 'X':
        storage = 'X';
        letter = 0;
        break;
    case 'U':
        storage = 'X';
        letter = 'U';
        break;
    case 'B':
        storage = 'B';
        letter = 0;
        break;
    default:
        storage = 'B';
        letter = static_cast<uint8_t>(type);
        break; // E, I, K, P, Z
    }
}

void items(RootWriter& w, const ZvSchema& s, int major) {
    for (const ZvItem& it : s.items) {
        w.name(it.name);
        uint32_t type = static_cast<uint8_t>(it.type), flags = it.flags;
        if (major <= 6) {
            uint32_t letter = 0;
            old_item_type(it.type, type, letter);
            // Type 'I' (0x49) adds 0x49000000. The OR loses nothing because zvdb_pack_root has
            // already refused flags that use this byte.
            flags |= letter << 24;
        }
        w.u32(type);
        w.i32(it.count);
        w.i32(it.size);
        w.u32(flags);
    }
}

void indexes(RootWriter& w, const ZvSchema& s, int major) {
    for (const ZvIndex& ix : s.indexes) {
        w.name(ix.name);
        w.u32(ix.attribute);
        w.i32(static_cast<int>(ix.segs.size()));
        // Eight slots are written whatever the real number of segments, the spare ones from a
        // default ZvSegment, so a row has a fixed size: 152 bytes from major 8 on, 120 before,
        // where the offset word is absent.
        for (size_t k = 0; k < 8; ++k) {
            ZvSegment sg = k < ix.segs.size() ? ix.segs[k] : ZvSegment{};
            w.i32(sg.item);
            if (major >= 8)
                w.i32(sg.offset);
            w.i32(sg.length);
            w.u32(0);
        }
    }
}

void sets(RootWriter& w, const ZvSchema& s, const ZvRootOptions& opt) {
    const int items_n = static_cast<int>(s.items.size());
    for (size_t n = 0; n < s.sets.size(); ++n) {
        const ZvSet& set = s.sets[n];
        w.name(set.name);
        w.u32(static_cast<uint8_t>(set.type));
        w.i32(static_cast<int>(set.items.size()));
        w.i32(static_cast<int>(set.paths.size()));
        w.i32(static_cast<int>(set.indexes.size()));
        // The access word depends on the user, so the same schema can pack to different bytes for
        // different users.
        w.u32(static_cast<uint32_t>(zvdb_set_access(s, static_cast<int>(n), opt.user)));
        if (opt.major >= 8) {
            // A negative key position is sent as 0, the same word that a key at position 0 gives.
            w.i32(set.key < 0 ? 0 : set.key);
            w.u32(set.value);
        }
        for (size_t i = 0; i < set.items.size(); ++i) {
            w.i32(set.items[i]);
            // item_values runs parallel to items and is read by the same index, so it needs at
            // least as many entries.
            if (opt.major >= 9)
                w.u32(set.item_values[i]);
        }
        for (const ZvPath& p : set.paths) {
            w.i32(p.set);
            w.u32(p.value);
            w.i32(p.search);
            if (opt.major >= 7)
                w.i32(p.sort);
        }
        for (const ZvSetIndex& x : set.indexes) {
            // Indexes are numbered on from the items: with 20 items, index 3 is sent as 23.
            w.i32(items_n + x.index);
            w.u32(x.value);
        }
    }
}

// Two passes: first a table of values and lengths, then all names and texts run together without
// separators. The lengths are the only way to split the text, so both loops must keep the same
// order.
void attributes(RootWriter& w, const ZvSchema& s) {
    for (const ZvAttribute& a : s.attributes) {
        w.u32(a.value);
        w.i32(static_cast<int>(a.name.size()));
        w.i32(static_cast<int>(a.text.size()));
    }
    size_t start = w.size();
    for (const ZvAttribute& a : s.attributes) {
        w.bytes(a.name);
        w.bytes(a.text);
    }
    // Only the whole text block is padded, not the single strings: a name of 5 and a text of 6
    // bytes take 11 bytes and one zero.
    w.pad_from(start);
}

void fulltext(RootWriter& w, const ZvSchema& s, int major) {
    for (size_t n = 0; n < s.sets.size(); ++n) {
        for (const ZvFtsField& f : s.sets[n].fts) {
            w.i32(static_cast<int>(n));
            w.i32(f.mset);
            // path_idx is used only with a non-negative mset; otherwise the word is 0, while mset
            // itself still goes out negative.
            w.i32(f.mset < 0 ? 0 : f.path_idx);
            w.name(f.name);
            for (uint32_t v : f.values)
                w.u32(v);
            w.i32(static_cast<int>(f.segs.size()));
            if (major >= 12)
                w.u32(f.extra);
            for (const ZvSegment& sg : f.segs) {
                w.i32(sg.item);
                w.i32(sg.offset);
                w.i32(sg.length);
            }
        }
    }
}

// Counts the very fields that fulltext writes later; the header needs the number before they are
// written.
size_t fts_count(const ZvSchema& s) {
    size_t n = 0;
    for (const ZvSet& set : s.sets)
        n += set.fts.size();
    return n;
}

bool check_byte_order(int byte_order, std::string& err) {
    if (byte_order == 1234 || byte_order == 4321)
        return true;
    err = "byte order must be 1234 or 4321";
    return false;
}

} // namespace

bool zvdb_pack_root(const ZvSchema& schema, const ZvRootOptions& opt, std::vector<uint8_t>& out,
                    std::string& err) {
    out.clear();
    if (opt.major < 5 || opt.major > 12) {
        err = "root major version must be 5 to 12";
        return false;
    }
    if (!check_byte_order(opt.byte_order, err))
        return false;
    // This test stands ahead of the writer so that a refused schema produces no bytes. From major
    // 7 on the type has its own word and all flag bits may be used.
    if (opt.major <= 6) {
        for (const ZvItem& it : schema.items) {
            if (it.flags >> 24) {
                err = "item " + it.name +
                      ": flag word uses the top byte, which roots of major 5 and 6 hold the type in";
                return false;
            }
        }
    }
    RootWriter w(out, opt.byte_order == 4321);
    // The major sits in the second-lowest byte: 12 gives 0x0C00. The header grows with the major:
    // four words up to 7, six for 8 and 9, seven for 10, eight for 11 and 12.
    w.u32(static_cast<uint32_t>(opt.major) << 8);
    w.i32(static_cast<int>(schema.items.size()));
    w.i32(static_cast<int>(schema.indexes.size()));
    w.i32(static_cast<int>(schema.sets.size()));
    if (opt.major >= 8) {
        w.u32(schema.root_value);
        w.i32(static_cast<int>(schema.attributes.size()));
    }
    if (opt.major >= 10)
        w.i32(static_cast<int>(fts_count(schema)));
    if (opt.major >= 11)
        w.u32(opt.root_id);
    items(w, schema, opt.major);
    indexes(w, schema, opt.major);
    sets(w, schema, opt);
    if (opt.major >= 8)
        attributes(w, schema);
    if (opt.major >= 10)
        fulltext(w, schema, opt.major);
    return true;
}

bool zvdb_pack_root_ref(int major, uint32_t root_id, uint32_t open_count, int byte_order,
                        std::vector<uint8_t>& out, std::string& err) {
    out.clear();
    if (major != 11 && major != 12) {
        err = "root references exist in majors 11 and 12 only";
        return false;
    }
    if (!check_byte_order(byte_order, err))
        return false;
    RootWriter w(out, byte_order == 4321);
    w.u32(static_cast<uint32_t>(major) << 8);
    w.u32(root_id);
    w.u32(open_count);
    return true;
}
