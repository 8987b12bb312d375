// zvdbsrv: whole roots and root references for open replies, and the roots held per connection
// (see records_open_roots.h).
#include "zvdbsrv/records_open_roots.h"

#include <algorithm>

#include "zvdbsrv/rootpack.h"
#include "zvdbsrv/state.h"

namespace {

ZvSentRoot* find_held(ZvSentRoots& sent, int dbpos, const std::string& user) {
    auto it = std::find_if(sent.held.begin(), sent.held.end(),
                           [&](const ZvSentRoot& r) { return r.db == dbpos && r.user == user; });
    return it == sent.held.end() ? nullptr : &*it;
}

uint32_t take_root_id(ZvShared& shared) {
    if (shared.next_root_id == 0)
        shared.next_root_id = 1; // 0 stands for "no id" in older majors
    return shared.next_root_id++;
}

} // namespace

bool zv_open_root(ZvShared& shared, ZvSentRoots& sent, const ZvDatabase& db, int dbpos,
                  const std::string& user, std::vector<uint8_t>& out, std::string& err) {
    ZvRootOptions ro;
    ro.major = static_cast<int>(shared.options.root_major);
    ro.byte_order = static_cast<int>(shared.options.byte_order);
    ro.user = user;
    if (ro.major < 11)
        return zvdb_pack_root(db.schema, ro, out, err); // no ids, no references
    if (ZvSentRoot* held = find_held(sent, dbpos, user)) {
        if (!zvdb_pack_root_ref(ro.major, held->root_id, held->opens + 1, ro.byte_order, out, err))
            return false;
        ++held->opens;
        return true;
    }
    ro.root_id = take_root_id(shared); // an id lost to a failed layout is simply never used
    if (!zvdb_pack_root(db.schema, ro, out, err))
        return false;
    sent.held.push_back(ZvSentRoot{dbpos, user, ro.root_id, 1});
    return true;
}

void zv_close_root(ZvSentRoots& sent, int dbpos, const std::string& user) {
    ZvSentRoot* held = find_held(sent, dbpos, user);
    if (held == nullptr)
        return; // older majors hold nothing
    if (--held->opens == 0)
        sent.held.erase(sent.held.begin() + (held - sent.held.data()));
}
