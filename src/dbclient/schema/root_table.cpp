// idb_root_table: per-connection list of shared descriptions, and the release of a description.
#include "dbclient/schema/root_table.h"

#include <algorithm>

#include "dbclient/schema/root_global.h"

idb_root_table::~idb_root_table() {
    // A description may outlive its table. Clearing the back pointer keeps its destructor from
    // reaching into a table that is gone.
    for (idb_global* g : roots)
        g->table = nullptr;
}

idb_global* idb__root_table_find(const idb_root_table* table, uint32_t root_id) {
    if (!table)
        return nullptr;
    for (idb_global* g : table->roots)
        if (g->root_id == root_id)
            return g;
    return nullptr;
}

void idb__root_table_add(idb_root_table* table, idb_global* global) {
    // Taking it off its present table first means that a description is never listed twice or on
    // two tables.
    idb__root_table_remove(global);
    table->roots.insert(table->roots.begin(), global);
    global->table = table;
}

void idb__root_table_remove(idb_global* global) {
    idb_root_table* t = global->table;
    if (!t)
        return;
    t->roots.erase(std::remove(t->roots.begin(), t->roots.end(), global), t->roots.end());
    global->table = nullptr;
}

// Unlists itself, so that idb__root_table_find cannot return a freed description.
idb_global::~idb_global() {
    idb__root_table_remove(this);
}

void idb__release_root(idb_global** global) {
    idb_global* g = *global;
    *global = nullptr;
    if (!g)
        return;
    // A description shared by 2 contexts survives the first release with a count of 1; the second
    // reaches 0 and deletes it.
    if (--g->g_ref_cnt <= 0)
        delete g;
}
