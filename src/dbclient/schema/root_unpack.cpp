// Root object unpacking: layouts of majors 5 to 12, root references, and the checks that keep a
// malformed root from reaching the tables.
//
// Layout (every word u32 in the server's order, names 16 bytes, no gaps):
//   header   version, items, indexes, sets; from 8: further value, attributes; from 10: full-text
//            fields; from 11: root id
//   items    32 bytes: name, type, element count, element size, fourth value
//   indexes  name, attribute, segment count, 8 segments {item, [8+: second value], length, unused}
//   sets     name, type, items, paths, indexes, access; from 8: key item, further value; then the
//            item list {item, [9+: value]}, the paths {set, value, search, [7+: sort]} and the
//            index list {index, value}
//   from 8   attribute headers {value, name length, text length}, then names and texts, padded to 4
//   from 10  full-text fields: set, mset, path, name, 8 values, segment count, [12: further value],
//            then the segments {item, value, value}
#include "dbclient/schema/root_unpack.h"

#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/charset.h"
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_hash.h"
#include "dbclient/schema/root_table.h"
#include "dbproto/buffer.h"

namespace {

// Keeping records this short also means that their offsets and lengths fit the int32_t fields they
// are stored in.
constexpr int64_t kMaxRecordBytes = 65535;

// Bounds-checked reader over the object. The first failure sticks; later reads give zeros.
class RootReader {
  public:
    RootReader(const uint8_t* p, uint32_t size, const idb_root_format& fmt) : p_(p), size_(size), fmt_(fmt) {}

    bool ok() const { return reason_ == nullptr; }
    const char* reason() const { return reason_; }
    uint32_t pos() const { return pos_; }
    uint32_t left() const { return size_ - pos_; }
    // Keeps only the first reason, since later errors are often just a result of the zeros read
    // after it. Returns false so that callers can write "return r.fail(...)".
    bool fail(const char* why) {
        if (!reason_)
            reason_ = why;
        return false;
    }
    // True when count records of `each` bytes can still follow (guards allocations by counts).
    bool room(int64_t count, int64_t each, const char* what) {
        // The product is formed in 64 bits, so a huge count cannot wrap and pass. Negative counts,
        // which come from words with the top bit set, are refused here before a resize sees them.
        if (count < 0 || count * each > static_cast<int64_t>(left()))
            return fail(what);
        return true;
    }
    // After a failure the position stays where it is and zeros come back, so callers may read a
    // whole group of words and test ok() once at the end.
    uint32_t u32() {
        if (!ok() || left() < 4) {
            fail("object ends inside a word");
            return 0;
        }
        const uint8_t* b = p_ + pos_;
        pos_ += 4;
        return load32(b, fmt_.byte_order);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // n bytes converted from the server's charset to the local one.
    void text(char* dst, uint32_t n) {
        if (!ok() || left() < n) {
            fail("object ends inside a name or text");
            // The destination is filled even on failure, so a name array never holds indeterminate
            // bytes.
            std::memset(dst, ' ', n);
            return;
        }
        if (n && zv__charset_copy(fmt_.remote_charset, fmt_.local_charset, p_ + pos_, dst, n) != 0)
            fail("name charset cannot be converted");
        pos_ += n;
    }
    void name(char (&dst)[IDB_NAME_LEN]) { text(dst, IDB_NAME_LEN); }
    void skip(uint32_t n) {
        if (left() < n)
            fail("object ends inside padding");
        else
            pos_ += n;
    }

  private:
    const uint8_t* p_;
    uint32_t size_;
    uint32_t pos_ = 0;
    // Held by reference: the caller's format must outlive the reader.
    const idb_root_format& fmt_;
    const char* reason_ = nullptr;
};

// The 64-bit bounds also allow empty ranges: with a count of 0 the callers pass hi = -1 and every
// position is refused.
bool in_range(int64_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

// Majors 5 and 6: storage class in the type word, letter in the fourth value's top byte.
int32_t old_item_type(uint32_t storage, uint32_t letter) {
    switch (storage) {
    case 'B':
        if (letter == 'R')
            return 'E';
        if (letter == 'J')
            return 'I';
        // The test for a zero letter comes first because strchr finds the terminating NUL when
        // asked for 0, which would make a plain 'B' item type 0.
        if (letter && std::strchr("PZIKE", static_cast<int>(letter)))
            return static_cast<int32_t>(letter);
        return 'B';
    case 'D':
    case 'I':
        return letter == 'K' ? 'K' : 'I';
    case 'L':
    case 'S':
        return 'E';
    case 'X':
        return letter == 'U' ? 'U' : 'X';
    default:
        // read_items turns this 0 into "unknown item type".
        return 0; // not an old storage class
    }
}

int64_t item_bytes(const idb_global& g, int32_t item) {
    return int64_t{g.items[item].size} * g.items[item].count;
}

// A segment {item, offset, length} that the engine slices out of an item's bytes.
bool segment_ok(const idb_global& g, int32_t item, int32_t offset, int32_t length) {
    // The item position is checked first, since item_bytes indexes the table with it. In an item
    // of 20 bytes, offset 12 with length 8 is accepted and length 9 is not.
    return in_range(item, 0, g.item_cnt - 1) && offset >= 0 && length >= 1 &&
           int64_t{offset} + length <= item_bytes(g, item);
}

bool read_items(RootReader& r, idb_global& g) {
    if (!r.room(g.item_cnt, 32, "item count exceeds the object"))
        return false;
    g.items.resize(g.item_cnt);
    for (idb_item& it : g.items) {
        r.name(it.name);
        uint32_t type = r.u32();
        it.count = r.i32();
        it.size = r.i32();
        it.value = r.u32();
        if (g.major() <= 6) {
            // The letter must be taken before the next line masks it away. For example storage 'B'
            // with a fourth value of 0x50000001 has letter 0x50, 'P', giving type 'P' and value 1.
            type = static_cast<uint32_t>(old_item_type(type, it.value >> 24));
            it.value &= 0x00FFFFFF; // the letter was type information, not a flag
        }
        it.type = static_cast<int32_t>(type);
        // Zero and values above 0x7F are excluded before strchr, which would match 0 against the
        // string's terminator and converts its argument to char. After a failed read the type is 0
        // as well, so the loop stops here and the reader keeps its earlier reason.
        if (type == 0 || type > 0x7F || !std::strchr("BEIKPUXZ", static_cast<int>(type)))
            return r.fail("unknown item type");
        // With both factors at least 1 and the product within INT32_MAX, item_bytes is positive
        // and fits 32 bits for every item accepted.
        if (it.count < 1 || it.size < 1 || int64_t{it.count} * it.size > INT32_MAX)
            return r.fail("bad item size");
    }
    idb__build_name_hash(g.item_hash, g.item_cnt, [&](int i) { return g.items[i].name; });
    return r.ok();
}

bool read_indexes(RootReader& r, idb_global& g) {
    const bool wide = g.major() >= 8;
    // A record is 16 + 2 * 4 bytes plus 8 segments of 16 or 12 bytes: 24 + 128 = 152, or 24 + 96 =
    // 120 before major 8.
    if (!r.room(g.index_cnt, wide ? 152 : 120, "index count exceeds the object"))
        return false;
    g.indexes.resize(g.index_cnt);
    for (idb_index& ix : g.indexes) {
        r.name(ix.name);
        ix.attr = r.u32();
        ix.seg_cnt = r.i32();
        // All 8 segment slots are present in the object whatever seg_cnt says, so all are read to
        // stay in step with the next record.
        for (idb_index_seg& s : ix.seg) {
            s.item = r.i32();
            // Before major 8 there is no offset word; a segment then starts at byte 0 of its item.
            s.value = wide ? r.i32() : 0;
            s.length = r.i32();
            r.u32();
        }
        if (!in_range(ix.seg_cnt, 1, IDB_MAX_SEGMENTS))
            return r.fail("index segment count not 1 to 8");
        // Only the first seg_cnt segments are checked. The slots after them keep whatever the
        // object held and must not be used as positions.
        for (int k = 0; k < ix.seg_cnt; ++k)
            if (!segment_ok(g, ix.seg[k].item, ix.seg[k].value, ix.seg[k].length))
                return r.fail("bad index segment");
    }
    idb__build_name_hash(g.index_hash, g.index_cnt, [&](int i) { return g.indexes[i].name; });
    return r.ok();
}

bool read_set(RootReader& r, idb_global& g, idb_set& s, std::vector<uint32_t>& values) {
    const int major = g.major();
    r.name(s.name);
    s.type = r.i32();
    s.item_cnt = r.i32();
    s.path_cnt = r.i32();
    s.index_cnt = r.i32();
    s.access = r.u32();
    if (major >= 8) {
        s.key_item = r.i32();
        s.value = r.u32();
    }
    if (!r.ok())
        return false;
    if (s.type != 'A' && s.type != 'M' && s.type != 'D')
        return r.fail("unknown set type");
    if (s.item_cnt < 1)
        return r.fail("set without items");
    // Before major 8 key_item keeps its default 0, which passes because item_cnt is at least 1.
    // For a detail set the value is not checked, so it must not be used as an index there.
    if (s.type != 'D' && !in_range(s.key_item, 0, s.item_cnt - 1))
        return r.fail("key item outside the set");
    if (!r.room(s.item_cnt, major >= 9 ? 8 : 4, "set item count exceeds the object"))
        return false;
    s.items.resize(s.item_cnt);
    s.offsets.resize(s.item_cnt);
    // Before major 9 no values are sent, and the entries stay 0.
    values.assign(s.item_cnt, 0);
    int64_t offset = 0;
    for (int i = 0; i < s.item_cnt; ++i) {
        s.items[i] = r.i32();
        if (major >= 9)
            values[i] = r.u32();
        // Must come before item_bytes below, which indexes the item table with this position.
        if (!in_range(s.items[i], 0, g.item_cnt - 1))
            return r.fail("set item outside the item table");
        // Items lie in the record without gaps: sizes 4, 20 and 2 give offsets 0, 4 and 24 and a
        // record length of 26. The cast is lossless because the sum was held to kMaxRecordBytes
        // after each earlier item.
        s.offsets[i] = static_cast<int32_t>(offset);
        offset += item_bytes(g, s.items[i]);
        // Records are read whole into the caller's buffer and walked element by element (scan
        // plans): a root may not make them, or the element counts behind them, unbounded.
        if (offset > kMaxRecordBytes)
            return r.fail("record longer than 65535 bytes");
    }
    s.rec_len = static_cast<int32_t>(offset);
    if (!r.room(s.path_cnt, major >= 7 ? 16 : 12, "path count exceeds the object"))
        return false;
    s.path.resize(s.path_cnt);
    for (idb_path& p : s.path) {
        p.set = r.i32();
        p.value = r.u32();
        p.search = r.i32();
        p.sort = major >= 7 ? r.i32() : -1;
    }
    if (!r.room(s.index_cnt, 8, "set index count exceeds the object"))
        return false;
    s.index.resize(s.index_cnt);
    for (idb_set_index& x : s.index) {
        x.index = r.i32();
        x.value = r.u32();
        // These are combined positions: with 10 items and 3 indexes, 10 to 12 are valid. With no
        // indexes the range is empty and any entry is refused.
        if (!in_range(x.index, g.item_cnt, int64_t{g.item_cnt} + g.index_cnt - 1))
            return r.fail("set index outside the index table");
    }
    return r.ok();
}

// Paths name other sets, so they are checked once every set is read. Positions index the item
// list of the path's detail side: the set itself when it is a detail, else the related set.
bool check_paths(RootReader& r, const idb_global& g) {
    for (const idb_set& s : g.sets) {
        for (const idb_path& p : s.path) {
            if (!in_range(p.set, 0, g.set_cnt - 1))
                return r.fail("path to a set outside the set table");
            // The related set was range-checked just above, so it can be indexed here. A master's
            // path has its search and sort positions checked against the related set's list, a
            // detail's path against its own.
            const idb_set& detail = s.type == 'D' ? s : g.sets[p.set];
            if (!in_range(p.search, 0, detail.item_cnt - 1))
                return r.fail("path search item outside the item list");
            if (p.sort != -1 && !in_range(p.sort, 0, detail.item_cnt - 1))
                return r.fail("path sort item outside the item list");
        }
    }
    return true;
}

bool read_sets(RootReader& r, idb_global& g) {
    // 44 and 36 are the fixed parts of a set record. Its lists vary in length and get their own
    // room checks in read_set.
    if (!r.room(g.set_cnt, g.major() >= 8 ? 44 : 36, "set count exceeds the object"))
        return false;
    g.sets.resize(g.set_cnt);
    g.item_values.resize(g.set_cnt);
    for (int i = 0; i < g.set_cnt; ++i)
        if (!read_set(r, g, g.sets[i], g.item_values[i]))
            return false;
    if (!check_paths(r, g))
        return false;
    idb__build_name_hash(g.set_hash, g.set_cnt, [&](int i) { return g.sets[i].name; });
    return true;
}

bool read_attributes(RootReader& r, idb_global& g) {
    if (!r.room(g.attr_cnt, 12, "attribute count exceeds the object"))
        return false;
    std::vector<uint32_t> lens(2 * static_cast<size_t>(g.attr_cnt));
    g.attributes.resize(g.attr_cnt);
    // Summed in 64 bits because two 32-bit lengths can already exceed 32 bits.
    int64_t total = 0;
    for (int i = 0; i < g.attr_cnt; ++i) {
        g.attributes[i].value = r.u32();
        lens[2 * i] = r.u32();
        lens[2 * i + 1] = r.u32();
        total += int64_t{lens[2 * i]} + lens[2 * i + 1];
    }
    // The whole sum is checked before any string is resized, so the lengths cannot ask for more
    // memory than the object has bytes left.
    if (!r.ok() || total > r.left())
        return r.fail("attribute texts exceed the object");
    const uint32_t start = r.pos();
    for (int i = 0; i < g.attr_cnt; ++i) {
        idb_attribute& a = g.attributes[i];
        a.name.resize(lens[2 * i]);
        r.text(a.name.data(), lens[2 * i]);
        a.text.resize(lens[2 * i + 1]);
        r.text(a.text.data(), lens[2 * i + 1]);
    }
    // Padding is counted from the start of the texts as one run, not per string: 10 bytes of text
    // are followed by 2 bytes of padding, 8 bytes by none.
    r.skip((4 - (r.pos() - start) % 4) % 4);
    return r.ok();
}

bool read_fts_field(RootReader& r, idb_global& g, idb_fts_field& f) {
    f.set = r.i32();
    f.mset = r.i32();
    f.path_idx = r.i32();
    r.name(f.name);
    for (uint32_t& v : f.values)
        v = r.u32();
    f.seg_cnt = r.i32();
    if (g.major() >= 12)
        f.extra = r.u32();
    if (!r.ok())
        return false;
    if (!in_range(f.set, 0, g.set_cnt - 1))
        return r.fail("full-text field of a set outside the set table");
    if (f.mset != -1 && !in_range(f.mset, 0, g.set_cnt - 1))
        return r.fail("full-text master outside the set table");
    // path_idx is checked only when the field is reached through a different set. With mset -1 or
    // equal to set it may hold any value, so readers must test mset first.
    if (f.mset >= 0 && f.mset != f.set && !in_range(f.path_idx, 0, g.sets[f.set].path_cnt - 1))
        return r.fail("full-text path outside the set's paths");
    if (!in_range(f.seg_cnt, 1, IDB_MAX_SEGMENTS))
        return r.fail("full-text segment count not 1 to 8");
    // An unnamed field takes its name from its only segment's item. idb__lookup_fts_name relies on
    // this when it reads seg[0].
    if (f.name[0] == ' ' && f.seg_cnt != 1)
        return r.fail("unnamed full-text field without exactly one segment");
    f.seg.resize(f.seg_cnt);
    for (idb_fts_seg& s : f.seg) {
        s.item = r.i32();
        s.value1 = r.i32();
        s.value2 = r.i32();
        if (r.ok() && !segment_ok(g, s.item, s.value1, s.value2))
            return r.fail("bad full-text segment");
    }
    return r.ok();
}

bool read_fulltext(RootReader& r, idb_global& g) {
    if (!r.room(g.fts_fld_cnt, g.major() >= 12 ? 68 : 64, "full-text field count exceeds the object"))
        return false;
    g.fts.resize(g.fts_fld_cnt);
    // Without fields the list stays empty, and lookups within a set test for that before indexing
    // it.
    if (g.fts_fld_cnt > 0)
        g.fts_list.assign(g.set_cnt, idb_fts_list{});
    for (int i = 0; i < g.fts_fld_cnt; ++i) {
        if (!read_fts_field(r, g, g.fts[i]))
            return false;
        idb_fts_list& l = g.fts_list[g.fts[i].set];
        // A set's fields are described by first and count alone, so they must be consecutive: if a
        // set has fields 4 and 5, its next one can only be field 6. Field 7 would leave first +
        // count at 6 and is refused.
        if (l.count == 0)
            l.first = i;
        else if (l.first + l.count != i)
            return r.fail("full-text fields of a set do not follow each other");
        ++l.count;
    }
    return true;
}

bool read_full_root(RootReader& r, idb_global& g) {
    g.item_cnt = r.i32();
    g.index_cnt = r.i32();
    g.set_cnt = r.i32();
    if (g.major() >= 8) {
        g.header_value = r.u32();
        g.attr_cnt = r.i32();
    }
    if (g.major() >= 10)
        g.fts_fld_cnt = r.i32();
    if (g.major() >= 11)
        g.root_id = r.u32();
    if (!r.ok())
        return false;
    // The order matters beyond the layout: indexes are checked against the items, sets against
    // items and indexes, and full-text fields later against items and sets.
    if (!read_items(r, g) || !read_indexes(r, g) || !read_sets(r, g))
        return false;
    if (g.major() >= 8 && !read_attributes(r, g))
        return false;
    if (g.major() >= 10 && !read_fulltext(r, g))
        return false;
    // Bytes left over mean that the counts and the object's size disagree, so the root is refused
    // even though every table was read.
    if (r.left() != 0)
        return r.fail("bytes after the last table");
    return true;
}

int refuse(const RootReader& r) {
    gdebug_printf('I', 2, "root refused: %s (offset %u)", r.reason() ? r.reason() : "?", r.pos());
    return IDB_SUB_BAD_ROOT;
}

int attach_reference(RootReader& r, idb_root_table* table, idb_global** out) {
    uint32_t root_id = r.u32();
    uint32_t open_count = r.u32();
    idb_global* g = idb__root_table_find(table, root_id);
    if (!g) {
        r.fail("reference to a root not held on this connection");
        return refuse(r);
    }
    // The reference counts the open being made: if 2 contexts share the description, it must say
    // 3. The test comes before the increment, so a refused reference leaves the shared description
    // unchanged.
    if (open_count != static_cast<uint32_t>(g->g_ref_cnt) + 1) {
        r.fail("reference open count differs from the shared description's");
        return refuse(r);
    }
    ++g->g_ref_cnt;
    *out = g;
    return 0;
}

} // namespace

int idb__unpack_root_object(const uint8_t* obj, uint32_t size, const idb_root_format& fmt,
                            idb_root_table* table, idb_global** out) {
    RootReader r(obj, size, fmt);
    const uint32_t version = r.u32();
    // The low byte is the minor part: version 0x0B02 has major 11.
    const uint32_t major = version >> 8;
    if (!r.ok())
        return refuse(r);
    if (major < 5 || major > 12) {
        r.fail("unknown root major version");
        return refuse(r);
    }
    // The size alone tells the two forms apart: a reference is three words, version included,
    // while a full root of major 11 or 12 has a header of eight words, 32 bytes.
    if (major >= 11 && size == 12)
        return attach_reference(r, table, out);

    idb_global* g = new (std::nothrow) idb_global;
    if (!g)
        return IDB_SUB_MEMORY;
    g->version = version;
    g->charset = fmt.local_charset;
    // The caller's reference. It also lets the failure path below free the description with a
    // single release.
    g->g_ref_cnt = 1;
    bool ok = false;
    try {
        ok = read_full_root(r, *g);
        // Listed only after every check has passed, so a later reference cannot find a half-read
        // description.
        if (ok && major >= 11 && table)
            idb__root_table_add(table, g);
    } catch (const std::bad_alloc&) {
        // The vectors and strings filled while reading report lack of memory by throwing; it is
        // caught here so that the partly built description is still released.
        r.fail("out of memory");
        ok = false;
    }
    if (!ok) {
        // Drops the only reference, which deletes the description; its destructor also takes it
        // off the table if it was listed. *out is not written on failure.
        idb__release_root(&g);
        return refuse(r);
    }
    *out = g;
    return 0;
}

int idb__unpack_root(Buffer* b, idb_root_table* table, idb_global** out) {
    const uint8_t* obj = nullptr;
    uint32_t size = 0;
    // The object starts on a 4-byte boundary of the reply, so the alignment step must come before
    // the object is fetched; if it fails, the fetch is not tried.
    if (Buffer_Get_align(b, 4) < 0 || Buffer_Get_obj(b, &obj, &size) < 0) {
        gdebug_printf('I', 2, "root refused: open reply ends before the root object");
        return IDB_SUB_BAD_ROOT;
    }
    idb_root_format fmt;
    fmt.byte_order = b->remote_byte_order;
    fmt.remote_charset = b->remote_charset;
    fmt.local_charset = b->local_charset;
    return idb__unpack_root_object(obj, size, fmt, table, out);
}
