// ViewList: the views in creation order, matched by name and owner.
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/mgmt/view.h"
#include "engine/util/qfail.h"

ViewList::~ViewList() {
    DeleteAll();
}

// Gives the first match in creation order, comparing names exactly, including case. A null or
// empty owner matches any owner, and a null name is treated as an empty one.
std::vector<ViewRef>::const_iterator ViewList::Match(const char* owner, const char* name) const {
    bool any_owner = owner == nullptr || owner[0] == '\0';
    for (auto it = views_.begin(); it != views_.end(); ++it) {
        // The any_owner test must stay ahead of the comparison, which would otherwise build on a
        // null owner.
        if ((*it)->name == (name ? name : "") && (any_owner || (*it)->owner == owner))
            return it;
    }
    return views_.end();
}

int ViewList::Add(ViewRef view) {
    gdebug_printf('K', 3, "Adding view \"%s\"", view->name.c_str());
    // Searching without an owner keeps names unique across the list, so in the lookups an owner
    // can only reject the single candidate, never choose between two.
    if (Match(nullptr, view->name.c_str()) != views_.end()) {
        std::snprintf(q_info, Q_INFO_SIZE, "Duplicate view name: %s", view->name.c_str());
        gdebug_printf('Y', 2, "%s", q_info);
        return QFAIL(Q_INVVAL, "vlist");
    }
    views_.push_back(std::move(view));
    return 0;
}

int ViewList::Delete(const char*, const char* owner, const char* name) {
    gdebug_printf('K', 3, "Deleting view \"%s\"", name ? name : "");
    auto it = Match(owner, name);
    if (it == views_.end()) {
        std::snprintf(q_info, Q_INFO_SIZE, "Undevined view: %s", name ? name : "");
        gdebug_printf('K', 2, "%s", q_info);
        return QFAIL(Q_INVREL, "vlist");
    }
    // Drops only the list's reference; a statement that still holds a ViewRef keeps the view and
    // its query alive.
    views_.erase(it);
    return 0;
}

// The temporary reference ends with this call, so the pointer stays good only while the list or
// another holder keeps the view.
View* ViewList::Find(const char* qualifier, const char* owner, const char* name) const {
    return FindRef(qualifier, owner, name).get();
}

ViewRef ViewList::FindRef(const char*, const char* owner, const char* name) const {
    auto it = Match(owner, name);
    return it == views_.end() ? nullptr : *it;
}

View* ViewList::GetAt(int n) const {
    if (n < 0 || n >= count())
        return nullptr;
    return views_[static_cast<size_t>(n)].get();
}

void ViewList::DeleteAll() {
    gdebug_printf('K', 3, "Deleting all views ...");
    views_.clear();
}
