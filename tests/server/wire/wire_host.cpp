// Starting and stopping the session host and its database (see wire_host.h).
#include "server/wire/wire_host.h"

#include <sys/stat.h>

#include <cstdio>

#include "server/wire/wire_calls.h"

namespace wire_test {

namespace {

// Sets up the files, the database process and the session host for a test, and tears them down
// with a check of the host's output. StartHost() runs the database first, since the data sources
// it then writes carry db_.address(). Open() and Login() need a started host: one connects and
// shakes hands, the other adds a connect as fred. TearDown() stops the two processes in the
// opposite order.
constexpr const char* kSchema = "item ID I2\nitem NAME X8\nitem QTY I1\n"
                                "set ITEMS detail\n  items ID NAME QTY\n";
// The escape \xE9 ends at the bar, which is no hex digit; a letter from a to f there would be read
// as part of it.
constexpr const char* kItems = "1|alpha|10\n2|beta|20\n3|caf\xE9|30\n";

} // namespace

bool WireHost::StartHost(const HostOptions& options) {
    // mkdir() makes one level at a time, so the parent comes first.
    for (const char* sub : {"db", "db/SALES"})
        if (mkdir(dir_.file(sub).c_str(), 0700) != 0)
            return false;
    dir_.write("db/SALES/schema", kSchema);
    dir_.write("db/SALES/ITEMS.data", kItems);
    dir_.write("db.users", "dbuser password dbpass\ntmpuser password Tmp-Secret-77\n");
    std::vector<std::string> db_args = {"--root", dir_.file("db"), "--capabilities",
                                        "0x401A", "--users",       dir_.file("db.users")};
    db_args.insert(db_args.end(), options.database.begin(), options.database.end());
    if (!db_.start(ZVDBSRV_PATH, db_args))
        return false;
    const std::string db = db_.address() + "/SALES";
    const std::string login = "Login = dbuser\nPassword = dbpass\n";
    const std::string dsn = "[Sales]\nDatabase = " + db + "\n" + login + "EnableWrite = full\n" +
                            "[ReadOnly]\nDatabase = " + db + "\n" + login + "[Secure]\nDatabase = " + db +
                            "\n" + login + "Encryption = yes\n";
    // Both pairs need the same type for the braced list, hence the explicit std::string in the
    // second.
    for (auto [name, text] : {std::pair{"etc/odbc.dsn", dsn},
                              std::pair{"etc/odbc.user", std::string("[fred]\nPassword = fredpw\n")}})
        if (chmod(dir_.write(name, text).c_str(), 0600) != 0)
            return false;
    const std::string cfg = main_file("[config]\n" + options.config + options.sections);
    std::vector<std::string> settings;
    if (!options.crypto)
        settings.push_back("--no-crypto");
    return host_.start(SESSION_HOST_PATH, cfg, options.flags, settings);
}

void WireHost::TearDown() {
    host_.stop();
    if (HasFailure()) {
        const std::string log = HostLog();
        std::fprintf(stderr, "--- host log (last 4000 bytes) ---\n%s\n",
                     log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
    }
    // Read again after the stop, so that output from the shutdown is searched too.
    const std::string log = host_.stderr_text();
    // EXPECT and not ASSERT: a failed ASSERT would return before db_.stop().
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    db_.stop();
}

std::string WireHost::HostLog() const {
    return host_.stderr_text() + host_.log();
}

bool WireHost::DatabaseAlive() {
    WireConn probe;
    return probe.connect(db_.port());
}

bool WireHost::Open(WireConn& conn, ClientSession& s, const std::vector<A03Item>& more) {
    A03Reply reply;
    // Got::Ok alone is not enough, as read_a03_reply() gives Ok for a well-formed refusal too.
    return conn.connect(port()) && s.handshake(client_items(more), &reply) == Got::Ok && !reply.refused;
}

bool WireHost::Login(WireConn& conn, ClientSession& s, const std::string& dsn,
                     const std::vector<A03Item>& more) {
    return Open(conn, s, more) && connect(s, dsn, "fred", "fredpw").rc == 0;
}

} // namespace wire_test
