// Catalogue lookups: nls_init selects the compiled-in table, nls_catgets copies one entry into
// the reused catalogue buffer.
#include "engine/util/msgcat.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/util/panic.h"

struct NlsCatalog {
    const MsgResource* resources;
    int count;
};

namespace {

constexpr int kResourceBase = 20000;
// Longest text a lookup hands out; longer entries are cut.
constexpr size_t kMaxText = 8191;

NlsCatalog table_catalog;
const NlsCatalog* current_catalog = nullptr;

// Grows to exactly the length needed and never shrinks; kept for the life of the process.
char* catgets_buf = nullptr;
size_t catgets_size = 0;

const char* find_resource(const NlsCatalog* catalog, int number) {
    const MsgResource* end = catalog->resources + catalog->count;
    const MsgResource* it = std::lower_bound(catalog->resources, end, number,
                                             [](const MsgResource& r, int n) { return r.number < n; });
    return it != end && it->number == number ? it->text : nullptr;
}

} // namespace

int nls_init() {
    table_catalog.resources = msgcat_resources(&table_catalog.count);
    current_catalog = &table_catalog;
    return 0;
}

const NlsCatalog* nls_catalog() {
    return current_catalog;
}

const char* nls_catgets(const NlsCatalog* catalog, int set, int id, const char* default_text) {
    if (catalog == nullptr || set != NLS_MSG_SET || id < 0 || id > INT_MAX - kResourceBase)
        return default_text;
    const char* text = find_resource(catalog, kResourceBase + id);
    if (text == nullptr)
        return default_text;
    size_t len = std::min(std::strlen(text), kMaxText);
    if (catgets_size < len + 1) {
        // malloc, not new: the new-handler would panic with a different text.
        char* grown = static_cast<char*>(std::realloc(catgets_buf, len + 1));
        if (grown == nullptr)
            panic("Heap overflow during catgets()", __FILE__, __LINE__);
        catgets_buf = grown;
        catgets_size = len + 1;
    }
    std::memcpy(catgets_buf, text, len);
    catgets_buf[len] = '\0';
    return catgets_buf;
}
