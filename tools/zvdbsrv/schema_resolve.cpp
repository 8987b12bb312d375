// zvdbsrv schema resolution: turns the declarations as written into the numbered ZvSchema and
// checks that they describe a database the root can carry and the server can hold.
#include <map>

#include "zvdbsrv/schema_text.h"

namespace {

constexpr int kMaxRecordLength = 16000; // a record and its block header must fit a 32000-byte block
// The messages in run() spell out 1200 and 240, so change them together with these limits.
constexpr size_t kMaxItems = 1200, kMaxSets = 240;

// Works in stages that build on each other, driven by run(). It keeps references to the caller's
// objects, so it must not outlive them. A set has the same index in t_.sets and out_.sets, which
// lets the later stages pair the written form with the resolved one.
class Resolver {
  public:
    Resolver(ZvSchemaText& t, const std::string& file, ZvSchema& out, std::string& err)
        : t_(t), file_(file), out_(out), err_(err) {}
    bool run();

  private:
    bool fail(int line, const std::string& reason) {
        err_ = zvdb_schema_error(file_, line, reason);
        return false;
    }
    int item_pos(const std::string& name) const {
        auto it = items_.find(name);
        return it == items_.end() ? -1 : it->second;
    }
    // Returns the place within the set's own item list, not the schema-wide item number that
    // item_pos gives. Keys, search items and sort items are stored as such places, while segments
    // store the schema-wide number.
    static int list_pos(const ZvSet& s, int item) {
        for (size_t i = 0; i < s.items.size(); ++i)
            if (s.items[i] == item)
                return static_cast<int>(i);
        return -1;
    }
    bool segment(const ZvSegText& in, const ZvSet& set, ZvSegment& out);
    bool set_items(ZvSetText& st);
    bool define_indexes();
    bool use_indexes(ZvSetText& st, ZvSet& set);
    bool paths();
    bool fulltext(ZvSetText& st, ZvSet& set);

    ZvSchemaText& t_;
    const std::string& file_;
    ZvSchema& out_;
    std::string& err_;
    // Each maps an upper-case name to its index in the vector of the same name in out_.
    std::map<std::string, int> items_, sets_, indexes_;
};

bool Resolver::segment(const ZvSegText& in, const ZvSet& set, ZvSegment& out) {
    out.item = item_pos(in.item);
    if (out.item < 0)
        return fail(in.line, "unknown item " + in.item);
    if (list_pos(set, out.item) < 0)
        return fail(in.line, "item " + in.item + " is not in set " + set.name);
    const ZvItem& it = out_.items[out.item];
    // Offsets and lengths count bytes over all elements of an array item. 12P8 has 4 * 12 = 48
    // bytes, so (40,8) just fits while (44,8) would end at 52 and is refused.
    int bytes = it.size * it.count;
    // A negative offset marks a segment written without a range and selects the whole item.
    out.offset = in.offset < 0 ? 0 : in.offset;
    out.length = in.offset < 0 ? bytes : in.length;
    if (out.length < 1 || out.offset + out.length > bytes)
        return fail(in.line,
                    "segment of " + in.item + " lies outside the item's " + std::to_string(bytes) + " bytes");
    return true;
}

bool Resolver::set_items(ZvSetText& st) {
    ZvSet& s = st.set;
    if (st.items.empty())
        return fail(s.line, "set " + s.name + " has no items line");
    // The sum needs more than int: 1200 items of 255 elements of 8192 bytes come to about 2.5
    // billion. The limit is tested before the result is narrowed.
    long long length = 0;
    for (const ZvSetItemText& in : st.items) {
        int pos = item_pos(in.name);
        if (pos < 0)
            return fail(in.line, "unknown item " + in.name);
        if (list_pos(s, pos) >= 0)
            return fail(in.line, "item " + in.name + " appears twice in set " + s.name);
        // items and item_values run in parallel and must grow together.
        s.items.push_back(pos);
        s.item_values.push_back(in.value);
        length += static_cast<long long>(out_.items[pos].size) * out_.items[pos].count;
    }
    if (length > kMaxRecordLength)
        return fail(s.line, "record of set " + s.name + " is longer than " +
                                std::to_string(kMaxRecordLength) + " bytes");
    s.record_length = static_cast<int>(length);
    if (s.type == 'D') {
        if (!st.key.empty())
            return fail(st.key_line, "a detail set has no key (use path lines)");
        return true;
    }
    if (st.key.empty())
        return fail(s.line, "master set " + s.name + " needs a key line");
    int key = item_pos(st.key);
    // An item that exists in the schema but not in this set also ends up as -1, so both mistakes
    // give the same message.
    s.key = key < 0 ? -1 : list_pos(s, key);
    if (s.key < 0)
        return fail(st.key_line, "key " + st.key + " is not an item of set " + s.name);
    if (s.type == 'A' && s.items.size() != 1)
        return fail(s.line, "automatic master " + s.name + " holds its key item only");
    // Path lines belong to detail sets; a master gets its side of each path from paths(). This
    // check also ensures that every set with path lines is a detail set.
    if (!st.paths.empty())
        return fail(st.paths[0].line, "paths are declared in the detail set");
    return true;
}

// Covers all sets before use_indexes looks at any, so a set may list an index that a later set
// defines. Segments are checked against the defining set.
bool Resolver::define_indexes() {
    for (ZvSetText& st : t_.sets) {
        for (const ZvIndexText& in : st.indexes) {
            if (!in.defines)
                continue;
            if (indexes_.count(in.name))
                return fail(in.line, "index " + in.name + " defined twice");
            ZvIndex ix;
            ix.name = in.name;
            ix.attribute = in.attribute;
            ix.line = in.line;
            for (const ZvSegText& sg : in.segs) {
                ZvSegment seg;
                if (!segment(sg, st.set, seg))
                    return false;
                ix.segs.push_back(seg);
            }
            indexes_[ix.name] = static_cast<int>(out_.indexes.size());
            out_.indexes.push_back(ix);
        }
    }
    return true;
}

bool Resolver::use_indexes(ZvSetText& st, ZvSet& set) {
    for (const ZvIndexText& in : st.indexes) {
        auto it = indexes_.find(in.name);
        if (it == indexes_.end())
            return fail(in.line, "unknown index " + in.name);
        for (const ZvSetIndex& o : set.indexes)
            if (o.index == it->second)
                return fail(in.line, "index " + in.name + " listed twice in set " + set.name);
        // The byte ranges were checked at the definition and depend only on the item, so for
        // another set it is enough that it holds every item.
        for (const ZvSegment& sg : out_.indexes[it->second].segs)
            if (list_pos(set, sg.item) < 0)
                return fail(in.line, "index " + in.name + " uses item " + out_.items[sg.item].name +
                                         ", which set " + set.name + " lacks");
        set.indexes.push_back({it->second, in.value});
    }
    return true;
}

bool Resolver::paths() {
    for (size_t d = 0; d < t_.sets.size(); ++d) {
        ZvSetText& st = t_.sets[d];
        for (const ZvPathText& p : st.paths) {
            auto m = sets_.find(p.master);
            if (m == sets_.end())
                return fail(p.line, "unknown set " + p.master);
            // These references stay valid because out_.sets has reached its full size before this
            // stage and no longer grows.
            ZvSet& detail = out_.sets[d];
            ZvSet& master = out_.sets[m->second];
            if (master.type == 'D')
                return fail(p.line, "path target " + p.master + " is not a master set");
            int search = item_pos(p.search);
            int spos = search < 0 ? -1 : list_pos(detail, search);
            if (spos < 0)
                return fail(p.line, "search item " + p.search + " is not an item of set " + detail.name);
            const ZvItem& si = out_.items[search];
            // master.key is a place in the master's list, so it goes through master.items to reach
            // the item. set_items has made sure that a master's key is not negative.
            const ZvItem& ki = out_.items[master.items[master.key]];
            if (si.type != ki.type || si.size != ki.size || si.count != ki.count)
                return fail(p.line,
                            "search item " + p.search + " differs in type or length from key " + ki.name);
            int sort = -1;
            if (!p.sort.empty()) {
                int s = item_pos(p.sort);
                sort = s < 0 ? -1 : list_pos(detail, s);
                if (sort < 0)
                    return fail(p.line, "sort item " + p.sort + " is not an item of set " + detail.name);
            }
            // A detail set may have several paths to one master as long as each uses a different
            // search item.
            for (const ZvPath& o : detail.paths)
                if (o.set == m->second && o.search == spos)
                    return fail(p.line, "path declared twice");
            // Every path is recorded at both ends, each naming the other set. The search place
            // refers to the detail's item list in both entries, and the sort item is kept only on
            // the detail side, with -1 in the master.
            detail.paths.push_back({m->second, p.value, spos, sort});
            master.paths.push_back({static_cast<int>(d), p.value, spos, -1});
        }
    }
    return true;
}

bool Resolver::fulltext(ZvSetText& st, ZvSet& set) {
    for (const ZvFtsText& in : st.fts) {
        ZvFtsField f;
        f.name = in.name;
        f.extra = in.extra;
        f.line = in.line;
        for (int k = 0; k < 8; ++k)
            f.values[k] = in.values[k];
        for (const ZvSegText& sg : in.segs) {
            ZvSegment seg;
            if (!segment(sg, set, seg))
                return false;
            f.segs.push_back(seg);
        }
        // A nameless field goes by the name of its item, so it needs exactly one. The lookups of
        // segs[0] below rely on this rule.
        if (f.name.empty() && f.segs.size() != 1)
            return fail(in.line, "a full-text field without a name of its own has exactly one segment");
        std::string shown = f.name.empty() ? out_.items[f.segs[0].item].name : f.name;
        for (const ZvFtsField& o : set.fts) {
            std::string other = o.name.empty() ? out_.items[o.segs[0].item].name : o.name;
            // A named field also clashes with a nameless one whose item has that name.
            if (other == shown)
                return fail(in.line, "full-text field " + shown + " given twice in set " + set.name);
        }
        if (!in.via.empty()) {
            auto m = sets_.find(in.via);
            if (m == sets_.end())
                return fail(in.line, "unknown set " + in.via);
            f.mset = m->second;
            f.path_idx = -1;
            // The first declared path to the master is chosen if there are several. The type test
            // is needed because a master's own paths point at detail sets, so "via" in a master
            // set is refused.
            for (size_t p = 0; p < set.paths.size(); ++p)
                if (set.type == 'D' && set.paths[p].set == f.mset) {
                    f.path_idx = static_cast<int>(p);
                    break;
                }
            if (f.path_idx < 0)
                return fail(in.line, "set " + set.name + " has no path to " + in.via);
        }
        set.fts.push_back(f);
    }
    return true;
}

bool Resolver::run() {
    // Replaces whatever out_ held and brings over items, users, attributes and the root value.
    // After a later failure out_ is left partly built, so use it only when the result is true.
    out_ = t_.schema;
    if (out_.items.empty())
        return fail(1, "no items declared");
    if (t_.sets.empty())
        return fail(1, "no sets declared");
    if (out_.items.size() > kMaxItems)
        return fail(out_.items[kMaxItems].line, "more than 1200 items");
    if (t_.sets.size() > kMaxSets)
        return fail(t_.sets[kMaxSets].set.line, "more than 240 sets");
    for (size_t i = 0; i < out_.items.size(); ++i)
        items_[out_.items[i].name] = static_cast<int>(i);
    for (ZvSetText& st : t_.sets) {
        if (sets_.count(st.set.name))
            return fail(st.set.line, "set " + st.set.name + " declared twice");
        sets_[st.set.name] = static_cast<int>(out_.sets.size());
        if (!set_items(st))
            return false;
        // Copied only after set_items has filled in items, key and record length. Indexes, paths
        // and full-text fields are added later to the copy in out_, not to st.set.
        out_.sets.push_back(st.set);
    }
    // All sets must be in place here because a path may name a set declared later. fulltext looks
    // through set.paths for "via", so paths() has to run before the loop below.
    if (!define_indexes() || !paths())
        return false;
    for (size_t i = 0; i < t_.sets.size(); ++i)
        if (!use_indexes(t_.sets[i], out_.sets[i]) || !fulltext(t_.sets[i], out_.sets[i]))
            return false;
    return true;
}

} // namespace

// text is not const because set_items writes its results into the sets held there.
bool zvdb_resolve_schema(ZvSchemaText& text, const std::string& file, ZvSchema& out, std::string& err) {
    return Resolver(text, file, out, err).run();
}
