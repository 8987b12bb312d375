// The audit list and the rendering of its text.
#include "engine/mgmt/audit.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/util/panic.h"

namespace {

// Collects name and value pairs in one process-wide list and renders them into a single malloc'd
// text. Adding copies both strings into a block that its item owns, so the caller's strings may go
// at once. Rendering picks the items that take part, escapes their values and sums the exact size,
// then copies them out in ascending key order.
struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
};

// Name and value live in one block of their own, unterminated.
struct AuditItem {
    std::unique_ptr<char, FreeBytes> bytes;
    size_t name_len = 0;
    size_t value_len = 0;
    int key = 0;

    std::string_view name() const { return {bytes.get(), name_len}; }
    std::string_view value() const { return {bytes.get() + name_len, value_len}; }
};

std::vector<AuditItem>& items() {
    static std::vector<AuditItem> list;
    return list;
}

// name{escaped value}
std::string render(const AuditItem& item) {
    std::string out(item.name());
    out += '{';
    // Room for every byte escaped plus the three bytes the escaper keeps free.
    std::string escaped(item.value_len * 2 + 3, '\0');
    // The escaper's return value is the length kept, which cuts off the unused part of the
    // worst-case buffer.
    escaped.resize(idb__audit_escape(item.value(), escaped.data(), escaped.size(), nullptr));
    out += escaped;
    out += '}';
    return out;
}

} // namespace

void audit_add(const char* name, const char* value, int order_key) {
    size_t name_len = name ? std::strlen(name) : 0;
    size_t value_len = value ? std::strlen(value) : 0;
    size_t size = name_len + value_len;
    // The extra byte keeps the request above zero when both texts are empty; malloc(0) may return
    // null, which would pass for a failed allocation.
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (block == nullptr) {
        gdebug_printf('K', 0, "vrex_set_audit:%d: memory allocation failed (%zu bytes)", __LINE__, size + 1);
        return;
    }
    // A null name has length 0 and must not reach memcpy, which does not allow a null source even
    // for zero bytes.
    if (name_len)
        std::memcpy(block, name, name_len);
    if (value_len)
        std::memcpy(block + name_len, value, value_len);
    AuditItem item;
    item.bytes.reset(block);
    item.name_len = name_len;
    item.value_len = value_len;
    item.key = order_key;
    items().push_back(std::move(item));
}

char* audit_text(const char* prefix) {
    std::string_view pre = prefix ? prefix : "";
    std::vector<const AuditItem*> taking;
    for (const AuditItem& item : items())
        if (item.name_len > 0 && item.value_len > 0)
            taking.push_back(&item);
    if (taking.empty())
        return nullptr;

    std::vector<std::string> rendered;
    // Starts at 1 for the terminating NUL.
    size_t size = 1;
    int key = INT_MAX;
    for (const AuditItem* item : taking) {
        rendered.push_back(render(*item));
        size += pre.size() + rendered.back().size();
        if (item->key < key)
            key = item->key;
    }
    // Only items taking part count here: a negative key on an item with an empty value does not
    // suppress the text.
    if (key < 0)
        return nullptr;

    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) {
        gdebug_printf('K', 0, "vrex_get_audit:%d: memory allocation failed (%zu bytes)", __LINE__, size);
        return nullptr;
    }
    size_t pos = 0;
    // One pass per distinct key, with next finding the smallest larger one. Keys 5, 2, 5 write the
    // second item first, then the first and third; next then stays equal to key and the loop ends.
    while (true) {
        int next = key;
        for (size_t i = 0; i < taking.size(); ++i) {
            int k = taking[i]->key;
            if (k == key) {
                std::memcpy(text + pos, pre.data(), pre.size());
                pos += pre.size();
                std::memcpy(text + pos, rendered[i].data(), rendered[i].size());
                pos += rendered[i].size();
            } else if (k > key && (next == key || k < next)) {
                next = k;
            }
        }
        if (next == key)
            break;
        key = next;
    }
    // The copying must fill exactly what was measured, leaving one byte for the NUL.
    if (size - pos != 1)
        PANIC("len == 1");
    text[pos] = '\0';
    return text;
}

void audit_clear() {
    items().clear();
}

size_t audit_count() {
    return items().size();
}
