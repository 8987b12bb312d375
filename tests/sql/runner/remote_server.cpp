// The server of the remote roads (see remote_server.h).
#include "runner/remote_server.h"

#include <cctype>

#include "engine/util/msgcat.h"
#include "engine/util/qstatus.h"
#include "support/vrexodbcd_process.h"

namespace sql_runner {

namespace {

// The data-source keys and configuration keys of the engine settings.
struct Place {
    const char* setting;
    const char* key;
    bool dsn; // a key of the data source, else of [config]
};
// The identifier quote is missing here because it goes with the session, not into a file.
const Place kPlaces[] = {{"rowid", "RowidName", true},     {"escape", "EscapeChar", true},
                         {"qualifier", "Qualifier", true}, {"options", "Options", true},
                         {"arraysep", "ArraySep", false},  {"tmpdir", "TmpDir", false}};

// The lines "Key = value" of the settings that belong in one file, the last value of each; NULL
// leaves a key out (its default), except the escape, where it is the empty value (no escape).
std::string keys(const std::vector<std::pair<std::string, std::string>>& settings, bool dsn) {
    std::string lines;
    // Walking the table rather than the settings writes a key once: tmpdir set to /a and then to
    // /b gives the single line "TmpDir = /b".
    for (const Place& p : kPlaces) {
        if (p.dsn != dsn)
            continue;
        const std::string* value = nullptr;
        for (const auto& [name, v] : settings)
            if (name == p.setting)
                value = &v;
        if (value != nullptr && (*value != "NULL" || std::string(p.setting) == "escape"))
            lines += std::string(p.key) + " = " + (*value == "NULL" ? "" : *value) + "\n";
    }
    return lines;
}

} // namespace

bool RemoteServer::setting(const std::string& name, const std::string& v, std::string* error) {
    if (name == "quote") {
        // A road reads this through quote() and announces it when it connects, so a running
        // server's files need no rewrite.
        quote_ = v == "NULL" ? 0 : v[0];
        return true;
    }
    bool known = false;
    for (const Place& p : kPlaces)
        known = known || name == p.setting;
    if (!known) {
        *error = "the server has no setting for \"" + name + "\"";
        return false;
    }
    settings_.emplace_back(name, v);
    // Before the start there is nothing to rewrite, as start() builds both texts from settings_
    // itself.
    if (started_) {
        dir_.write("etc/odbc.dsn", dsn_text());
        dir_.write("etc/odbc.cfg", config_text());
    }
    return true;
}

std::string RemoteServer::default_qualifier() const {
    std::string qualifier = kCaseDsn;
    // Replays the settings in order, so the last one counts. NULL goes back to the source's name,
    // matching keys(), which then writes no Qualifier line.
    for (const auto& [name, v] : settings_)
        if (name == "qualifier")
            qualifier = v == "NULL" ? kCaseDsn : v;
    return qualifier;
}

std::string RemoteServer::dsn_text() const {
    static const char* const kWrite[] = {"readonly", "full", "limited"};
    std::string dsn = "[" + std::string(kCaseDsn) + "]\n";
    for (const DatabaseOpen& db : setup_.databases) {
        dsn += "Database = " + setup_.server_address + "/" + db.name + "\n";
        if (!db.alias.empty())
            dsn += "Alias = " + db.alias + "\n";
    }
    // The first database's mode and lock stand for the whole source, since start() refuses a
    // mixture. There must be at least one database, and rw_mode must be 0 to 2, the index into
    // kWrite: 1 gives "full".
    const DatabaseOpen& first = setup_.databases.front();
    dsn += "EnableWrite = " + std::string(kWrite[first.rw_mode]) + "\n";
    dsn += "UseLocks = " +
           std::string(first.lock_mode == 3   ? "set"
                       : first.lock_mode == 1 ? "db"
                                              : "no") +
           "\n";
    return dsn + keys(settings_, true);
}

std::string RemoteServer::config_text() const {
    // The [Encryption] section comes last, because its header ends [config] and keys written after
    // it would no longer belong there.
    return "[config]\nService = 0/4\nHttpService = 0/4\nNoDns = 1\nCharset = ISO8859-1\nLogFile = " +
           dir_.file("server.log") + "\n" + keys(settings_, false) +
           (secure_ ? "[Encryption]\nOn = ALL\n" : "");
}

bool RemoteServer::start(const RoadSetup& setup, bool secure, std::string* error) {
    const DatabaseOpen& first = setup.databases.front();
    for (const DatabaseOpen& db : setup.databases)
        if (db.rw_mode != first.rw_mode || db.lock_mode != first.lock_mode) {
            // One data source opens all its databases in one mode and lock.
            *error = "databases in different modes or locks cannot share a data source";
            return false;
        }
    // Keeps rw_mode inside kWrite and refuses lock 2, which dsn_text() would otherwise write as
    // "no".
    if (first.rw_mode < 0 || first.rw_mode > 2 ||
        (first.lock_mode != 0 && first.lock_mode != 1 && first.lock_mode != 3)) {
        *error = "a data source has no such mode or lock";
        return false;
    }
    // config_text() and dsn_text() read these two members, so they are set before the texts are
    // made.
    setup_ = setup;
    secure_ = secure;
    vrex_test::VrexodbcdSetup server;
    server.binary = program_;
    server.config = config_text();
    server.dsn = dsn_text();
    server.users = "[" + std::string(kCaseUser) + "]\nPassword = " + kCasePassword + "\n";
    int http_port = 0;
    if (!vrex_test::start_vrexodbcd(dir_, server, process_, &port_, &http_port)) {
        *error = "vrexodbcd did not start: " + vrex_test::read_file(dir_.file("stderr"));
        return false;
    }
    // Set after the server is up, so that a failed start leaves setting() collecting values
    // without writing files.
    started_ = true;
    return true;
}

// Compares the whole text, ignoring case: "commit work" gives 0, while "COMMIT;" or a second blank
// between the words gives -1.
int transaction_end(const std::string& text) {
    std::string words;
    for (char c : text)
        words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (words == "COMMIT" || words == "COMMIT WORK")
        return 0;
    if (words == "ROLLBACK" || words == "ROLLBACK WORK")
        return 1;
    return -1;
}

std::string server_error_text(int status, const std::string& sqlstate, const std::string& info) {
    if (nls_catalog() == nullptr)
        nls_init(); // the server's catalogue, as its handler selects it
    const char *message = nullptr, *detail = nullptr;
    qerr_message(status, &message, &detail, nullptr, nullptr, nullptr);
    // For state S0002 with info and detail the result is "S0002 - " and the message, the info on
    // the next line, an empty line and the detail. Without a message the text after the dash stays
    // empty.
    std::string text = sqlstate + " - " + (message != nullptr ? message : "");
    if (!info.empty())
        text += "\n" + info;
    if (detail != nullptr && detail[0] != '\0')
        text += "\n\n" + std::string(detail);
    return text;
}

} // namespace sql_runner
