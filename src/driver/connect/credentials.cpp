// The credentials table.
#include "driver/connect/credentials.h"

#include <string.h>
#include <strings.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace vrexdrv {
namespace {

// A password that wipes itself.
struct Secret {
    std::string text;
    bool present = false;
    ~Secret() { Wipe(); }
    void Wipe() {
        // The wipe covers size() bytes, so it has to come before clear(), which sets the size to
        // 0. explicit_bzero is used because a plain memset on text about to be discarded may be
        // optimized away.
        if (!text.empty())
            explicit_bzero(text.data(), text.size());
        text.clear();
        present = false;
    }
};

struct UserEntry {
    std::string user;
    // Held by pointer so that growth of the users vector moves only the pointer. A Secret stored
    // inline would have its text copied to new storage, leaving copies that no Wipe() reaches.
    std::unique_ptr<Secret> password = std::make_unique<Secret>();
};

struct DsnEntry {
    std::string name;
    std::vector<UserEntry> users;
};

struct Table {
    std::mutex lock;
    std::vector<DsnEntry> entries;
};

Table& Credentials() {
    static Table table; // destroyed at unload, which wipes every password
    return table;
}

// The caller must hold t.lock and use the result under it: a later push_back may move the entries
// and leave the pointer dangling.
UserEntry* Find(Table& t, const char* dsn, const char* user, bool create) {
    DsnEntry* entry = nullptr;
    for (DsnEntry& e : t.entries)
        if (strcasecmp(e.name.c_str(), dsn) == 0)
            entry = &e;
    if (entry == nullptr) {
        if (!create)
            return nullptr;
        t.entries.push_back(DsnEntry{dsn, {}});
        entry = &t.entries.back();
    }
    for (UserEntry& u : entry->users)
        if (strcasecmp(u.user.c_str(), user) == 0)
            return &u;
    if (!create)
        return nullptr;
    entry->users.push_back(UserEntry{user});
    return &entry->users.back();
}

} // namespace

void vrex_setDsnCredentials(const char* dsn, const char* user, const char* password) {
    if (dsn == nullptr || *dsn == '\0' || user == nullptr || *user == '\0')
        return;
    Table& t = Credentials();
    std::lock_guard<std::mutex> guard(t.lock);
    // The containers report a full memory by exception; it must not leave this C entry point, and
    // the registration is then dropped, as when any copy fails.
    try {
        UserEntry* entry = Find(t, dsn, user, true);
        entry->user = user;
        // Wiping comes before the assignment, since a longer password can make the string
        // reallocate and free its old buffer with the text still in it. It also clears present, so
        // a null or empty password, or a failed copy, leaves the user with none registered.
        entry->password->Wipe();
        if (password != nullptr && *password != '\0') {
            entry->password->text = password;
            entry->password->present = true;
        }
    } catch (const std::bad_alloc&) {
    }
}

bool vrex_getDsnCredentials(const char* dsn, const char* user, char* out, int size) {
    if (dsn == nullptr || *dsn == '\0' || user == nullptr || *user == '\0')
        return false;
    Table& t = Credentials();
    std::lock_guard<std::mutex> guard(t.lock);
    // With create false a lookup adds nothing to the table.
    const UserEntry* entry = Find(t, dsn, user, false);
    if (entry == nullptr || !entry->password->present)
        return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", entry->password->text.c_str());
    return true;
}

} // namespace vrexdrv
