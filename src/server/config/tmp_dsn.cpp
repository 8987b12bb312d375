// Config: the temporary data source's database list and the host it remembers.
#include "server/config/tmp_dsn.h"

#include <strings.h>

#include <cstring>

#include "common/gdebug.h"
#include "server/config/config.h"

bool IsTmpDsnName(const char* name) {
    return name != nullptr && std::strcmp(name, "~$") == 0;
}

int Config::NewTmpDsn() {
    if (dsn_)
        return -1;
    dsn_ = std::make_unique<DsnEntry>();
    dsn_access_ = 2;
    return 0;
}

int Config::AddTmpDsnDb(const char* database, const char* login, const char* password, const char* alias) {
    std::string db = database;
    std::size_t slash = db.find('/');
    bool names_host = slash != std::string::npos && slash != 0;
    if (names_host && db.find_first_of(":/") == 0)
        names_host = false; // ":service/path" names this server's own service
    if (names_host) {
        // The first host named is taken for this server's own; it and later mentions of it go.
        std::size_t end = db.find_first_of(":/");
        std::string host = db.substr(0, end);
        if (tmp_dsn_host_.empty())
            tmp_dsn_host_ = host;
        if (strcasecmp(host.c_str(), tmp_dsn_host_.c_str()) == 0) {
            db.erase(0, db[end] == '/' ? end + 1 : end);
            names_host = false;
        }
    }
    if (names_host && tmp_dsn_ == CFG_TMPDSN_LOCAL)
        return -1;
    gdebug_printf('C', 3,
                  tmp_dsn_databases_.empty() ? "Creating temporary data source"
                                             : "Appending to temporary data source");
    gdebug_printf('C', 3, "database='%s', login='%s', alias='%s'", db.c_str(), login,
                  alias != nullptr ? alias : "");
    tmp_dsn_databases_.emplace_back();
    DsnDatabase& e = tmp_dsn_databases_.back();
    e.database = db;
    e.login = login;
    if (password != nullptr)
        e.password = password;
    if (alias != nullptr)
        e.alias = alias;
    return 0;
}

void Config::ClearTmpDsn() {
    // Each entry wipes its password as it goes.
    tmp_dsn_databases_.clear();
    tmp_dsn_host_.clear();
}
