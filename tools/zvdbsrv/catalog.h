// zvdbsrv catalog: the databases served, found under the root directory given with --root.
//
// Every folder below the root that holds a `schema` file is one database, named by the folder.
// Loading reads and checks every schema; one bad schema refuses the whole catalog, so the server
// does not start with a database it cannot describe. Root bytes for an open come from
// zvdb_pack_root (rootpack.h) over the database's schema.
//
// Threads: loaded once at start-up; then read-only from the server's single poll thread.
#pragma once

#include <string>
#include <vector>

#include "zvdbsrv/rootpack.h"
#include "zvdbsrv/schema.h"

struct ZvDatabase {
    std::string name; // folder name as found on disk
    std::string dir;  // full path of the folder (data files live beside the schema)
    ZvSchema schema;
};

struct ZvCatalog {
    std::vector<ZvDatabase> databases; // sorted by name

    // The database whose name equals `name` ignoring case, or null.
    const ZvDatabase* find(const std::string& name) const;
};

// Loads every database under root_dir. False with err = "file:line: reason" for a schema error,
// or "dir: reason" when the root cannot be read or holds no database.
bool zvdb_load_catalog(const std::string& root_dir, ZvCatalog& out, std::string& err);
