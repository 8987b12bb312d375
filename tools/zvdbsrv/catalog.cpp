// zvdbsrv catalog: finds the database folders under the root directory and loads their schemas.
#include "zvdbsrv/catalog.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

// Finds the database folders directly under the root, reads each one's schema and looks databases
// up by name. zvdb_load_catalog fills the list in one pass over the directory and then sorts it. A
// failed load can leave the databases read so far in the list, so the catalog is for use only
// after true. The pointers find returns lead into that list and end with the next load.
const ZvDatabase* ZvCatalog::find(const std::string& name) const {
    for (const ZvDatabase& db : databases)
        if (strcasecmp(db.name.c_str(), name.c_str()) == 0)
            return &db;
    return nullptr;
}

bool zvdb_load_catalog(const std::string& root_dir, ZvCatalog& out, std::string& err) {
    out.databases.clear();
    std::error_code ec;
    fs::directory_iterator it(root_dir, ec);
    if (ec) {
        err = root_dir + ": cannot read the database root directory (" + ec.message() + ")";
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        std::error_code ec2;
        // With an error code the test does not throw: an entry whose type cannot be read counts as
        // no directory and is skipped.
        if (!entry.is_directory(ec2))
            continue;
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        fs::path schema_file = entry.path() / "schema";
        if (!fs::is_regular_file(schema_file, ec2))
            continue; // a folder without schema is no database
        ZvDatabase db;
        db.name = name;
        db.dir = entry.path().string();
        if (!zvdb_read_schema(schema_file.string(), db.schema, err))
            return false;
        out.databases.push_back(std::move(db));
    }
    if (out.databases.empty()) {
        err = root_dir + ": no database folder with a schema file";
        return false;
    }
    // Directory iteration has no defined order, so the sort makes the list the same on each start.
    // The comparison is by bytes, which puts capitals before small letters.
    std::sort(out.databases.begin(), out.databases.end(),
              [](const ZvDatabase& a, const ZvDatabase& b) { return a.name < b.name; });
    for (size_t i = 1; i < out.databases.size(); ++i) {
        if (strcasecmp(out.databases[i - 1].name.c_str(), out.databases[i].name.c_str()) == 0) {
            err = out.databases[i].dir + ": database name differs from " + out.databases[i - 1].name +
                  " only in case";
            return false;
        }
    }
    return true;
}
