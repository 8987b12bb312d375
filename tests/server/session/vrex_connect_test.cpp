// Vrex::Connect through the engine to the stand-in database server, with the data-source, user
// and passwords files of tests/fixtures/server in their real formats.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "server/proto/cql_error.h"
#include "server/session/vrex_binding.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"
#include "support/zvdbsrv_process.h"

namespace {

using vrex_test::TraceCapture;

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/server/";

std::string fixture(const char* name, const std::string& db) {
    std::string text = vrex_test::read_file(kFixtures + name);
    for (std::size_t at; (at = text.find("@DB@")) != std::string::npos;)
        text.replace(at, 4, db);
    return text;
}

class VrexConnect : public vrex_test::LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        ASSERT_TRUE(server_.start(ZVDBSRV_PATH, {"--root", kFixtures + "db", "--capabilities", "0x4018",
                                                 "--users", kFixtures + "db.users"}));
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        vrex_init();
    }
    void TearDown() override {
        vrex_close_db();
        vrex_exit();
        CqlError::Pending().ClearCode();
        Vrex::SetConfig(nullptr);
        vrex_enc__cleanup();
    }
    // The fixture files with this server's address, and a configuration over them.
    void LoadFixtures(const std::string& extra = "", const std::string& more_dsns = "") {
        for (const char* name : {"views.sql", "bad.sql"})
            dir_.write(std::string("etc/") + name, fixture(name, server_.address()));
        Load(fixture("odbc.dsn", server_.address()) + more_dsns, fixture("odbc.user", ""),
             "sales_pw: " + vrex_test::encrypt_b1("dbpass") + "\n", extra);
        Vrex::SetConfig(cfg_.get());
    }
    // Connects and checks the outcome: "" for success, else the SQLSTATE and text.
    void Expect(const std::string& dsn, const std::string& user, const std::string& pw, bool secure,
                const std::string& state, const std::string& text) {
        SCOPED_TRACE(dsn + " " + user);
        CqlError::Pending().ClearCode();
        int rc = Vrex::Connect(dsn, user, pw, secure);
        EXPECT_EQ(rc, state.empty() ? 1 : 0);
        if (!state.empty()) {
            EXPECT_EQ(CqlError::Pending().State().Data() ? CqlError::Pending().State().Data() : "", state);
            EXPECT_EQ(CqlError::Pending().Message().Data() ? CqlError::Pending().Message().Data() : "", text);
        }
        int current = 0;
        EXPECT_EQ(cfg_->CurrentDsn(&current), nullptr); // released on every path
    }
    int TableCount() {
        int n = 0;
        TableInfo info;
        while (vrex_tables(n + 1, &info) == 0)
            ++n;
        return n;
    }
    bool HasTable(const char* name) {
        TableInfo info;
        for (int i = 1; vrex_tables(i, &info) == 0; ++i)
            if (std::string(info.name) == name)
                return true;
        return false;
    }

    vrex_test::ZvdbsrvProcess server_;
};

// Tells whether anything opened a file since it was made: the kernel reports each open of it.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch_ = fd_ >= 0 ? inotify_add_watch(fd_, path.c_str(), IN_OPEN) : -1;
    }
    ~OpenWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ready() const { return watch_ >= 0; }
    // True when an open was reported since the last call.
    bool opened() {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (read(fd_, events, sizeof events) > 0)
            any = true;
        return any;
    }

  private:
    int fd_;
    int watch_;
};

TEST_F(VrexConnect, OutcomesAndModes) {
    LoadFixtures();
    TraceCapture trace("*9");
    struct Case {
        const char* dsn;
        const char* user;
        const char* pw;
        bool secure;
        const char* state;
        const char* text;
        int mode;
    };
    const Case cases[] = {
        {"Sales", "fred", "fredpw", false, "", "", 1},
        {"sales", "FRED", "fredpw", false, "", "", 1},
        {"ReadOnly", "fred", "fredpw", false, "", "", 0}, // database password from the passwords file
        {"Limited", "fred", "fredpw", false, "", "", 2},
        {"Limited", "anne", "annepw", false, "", "", 0},
        {"Nobody", "fred", "fredpw", false, "28000", "Access denied", 0},
        {"Missing", "fred", "fredpw", false, "08001", "Invalid DSN", 0},
        {"Missing", "fred", "wrong", false, "28000", "Invalid login", 0}, // the login is checked first
        {"Sales", "bob", "", false, "28000", "Invalid login", 0},
        {"Sales", "fred", "", false, "28000", "Invalid login", 0},
        {"Secure", "fred", "fredpw", false, "08001", "Secure connection required", 0},
        {"Secure", "fred", "wrong", false, "08001", "Secure connection required", 0},
        {"Secure", "fred", "fredpw", true, "", "", 0},
        {"BadRepo", "fred", "fredpw", false, "08004", "Problem while processing repository", 0},
        {"~$", "fred", "fredpw", false, "08001", "Invalid DSN", 0}, // no TmpDsn_New yet
    };
    for (const Case& c : cases) {
        Expect(c.dsn, c.user, c.pw, c.secure, c.state, c.text);
        if (c.state[0] == '\0') {
            EXPECT_EQ(Vrex::RwMode(), c.mode) << c.dsn << " " << c.user;
            EXPECT_EQ(Vrex::LoginName(), c.user);
            EXPECT_TRUE(HasTable("ORDERS"));
        }
        EXPECT_EQ(Vrex::Disconnect(), 1);
        EXPECT_EQ(TableCount(), 0);
    }
    EXPECT_TRUE(trace.has_line("S1: Nobody: Access denied, user='fred', group='sales'"));
    EXPECT_TRUE(trace.has_line("S1: Missing: Invalid DSN"));
    for (const char* secret : {"fredpw", "annepw", "dbpass", "$b1|"})
        EXPECT_FALSE(trace.contains(secret)) << secret;
}

// The failed login's log text: the client's text, and after it what only the administrator should
// read (the database key missing, with the PassKey it left unreadable); empty for a data source
// refused, which Connect has logged itself.
TEST_F(VrexConnect, RefusalLogTextNamesAMissingKeyFile) {
    vrex_test::EnvGuard env;
    const std::string key = dir_.write("db.key", std::string(64, 'b') + "\n");
    const std::string no_key = dir_.file("no-such-key");
    env.set("ZV_DBKEYFILE", key.c_str());
    // kate's password and the database's written under the key file's key; mia's value is well
    // formed but decrypts under no key.
    const std::string pswd = "kate_pw: " + vrex_test::encrypt_b1("katepw") +
                             "\nsales_pw: " + vrex_test::encrypt_b1("dbpass") + "\nmia_pw: $b1|" +
                             std::string(32, '0') + "\n";
    Load(fixture("odbc.dsn", server_.address()),
         fixture("odbc.user", "") + "[kate]\nPassKey = kate_pw\n[mia]\nPassKey = mia_pw\n", pswd);
    Vrex::SetConfig(cfg_.get());
    const std::string key_missing = "the database key is missing: ZV_DBKEYFILE ";
    struct Case {
        const std::string* key_file; // null: not set
        const char* dsn;
        const char* user;
        const char* pw;
        const char* state;
        const char* text;
        std::string log;
    };
    const Case cases[] = {
        {&key, "Sales", "kate", "katepw", "", "", ""},
        {&key, "Sales", "kate", "wrong", "28000", "Invalid login", "Invalid login"},
        {&key, "Sales", "fred", "wrong", "28000", "Invalid login", "Invalid login"},
        {nullptr, "Sales", "kate", "katepw", "28000", "Invalid login",
         "Invalid login - " + key_missing + "is not set (PassKey 'kate_pw' cannot be decrypted)"},
        {&no_key, "Sales", "kate", "katepw", "28000", "Invalid login",
         "Invalid login - " + key_missing + "names " + no_key + ", which cannot be used: unable to open " +
             no_key + ": No such file or directory (PassKey 'kate_pw' cannot be decrypted)"},
        {&key, "Sales", "mia", "x", "28000", "Invalid login",
         "Invalid login - PassKey 'mia_pw' cannot be decrypted with the database key"},
        {nullptr, "ReadOnly", "fred", "fredpw", "08004", "Unable to open database",
         "Unable to open database - " + key_missing + "is not set (PassKey 'sales_pw' cannot be decrypted)"},
        {&key, "ReadOnly", "fred", "fredpw", "", "", ""},
        {&key, "Missing", "fred", "fredpw", "08001", "Invalid DSN", ""},
        {&key, "Nobody", "fred", "fredpw", "28000", "Access denied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_file != nullptr ? *c.key_file : "no key file");
        env.set("ZV_DBKEYFILE", c.key_file != nullptr ? c.key_file->c_str() : nullptr);
        Expect(c.dsn, c.user, c.pw, false, c.state, c.text);
        if (c.state[0] != '\0') {
            EXPECT_EQ(Vrex::RefusalForLog(), c.log) << c.dsn << " " << c.user;
        }
        Vrex::Disconnect();
    }
}

TEST_F(VrexConnect, NulBytesAreRefusedBeforeAnyLookup) {
    LoadFixtures();
    TraceCapture trace("C3");
    using namespace std::string_literals;
    for (auto [dsn, user, pw] :
         {std::tuple{"Sales\0x"s, "fred"s, "fredpw"s}, std::tuple{"Sales"s, "fred\0"s, "fredpw"s},
          std::tuple{"Sales"s, "fred"s, "fredpw\0x"s}}) {
        Expect(dsn, user, pw, false, "28000", "Invalid login");
    }
    EXPECT_EQ(trace.text(), ""); // no data-source or user lookup ran
}

TEST_F(VrexConnect, TwoDatabasesRepositoryAndOptions) {
    LoadFixtures();
    vrex_set_client_version("A.04.00"); // a client that knows the option O3DT
    Expect("Both", "fred", "fredpw", false, "", "");
    EXPECT_TRUE(HasTable("ORDERS"));
    EXPECT_TRUE(HasTable("PEOPLE"));
    EXPECT_TRUE(HasTable("OPEN_ORDERS")); // the repository's view
    EXPECT_FALSE(Vrex::PrimaryKeysEnabled());
    EXPECT_TRUE(Vrex::ReadOnly());
    EXPECT_STREQ(vrex_get_default_qual(), "Both");
    int sql = 0;
    ASSERT_EQ(Vrex::MapColumnType(10, &sql), 1);
    EXPECT_EQ(sql, 91); // the data source's Options hold O3DT
    ASSERT_EQ(Vrex::MapColumnType(9, &sql), 1);
    EXPECT_EQ(sql, 6); // UseDouble = no
    EXPECT_STREQ(Vrex::TypeName(8), "FLOAT");
    // The row-id name and the escape character reach the engine's statements.
    int hdl = -1;
    ASSERT_EQ(vrex_exec_direct("SELECT RECNO FROM ORDERS WHERE CUST LIKE 'a!_%'", nullptr, &hdl), 0)
        << q_info;
    vrex_drop_stmt(hdl);
    // With '!' as the escape character a backslash ends nothing; ROWID is not the row-id name.
    ASSERT_EQ(vrex_exec_direct("SELECT ONO FROM ORDERS WHERE CUST = 'a\\'", nullptr, &hdl), 0) << q_info;
    vrex_drop_stmt(hdl);
    EXPECT_NE(vrex_exec_direct("SELECT ROWID FROM ORDERS", nullptr, &hdl), 0);
    EXPECT_EQ(Vrex::Disconnect(), 1);
    // The default escape character makes the same backslash escape the closing quote.
    Expect("Sales", "fred", "fredpw", false, "", "");
    EXPECT_NE(vrex_exec_direct("SELECT ONO FROM ORDERS WHERE CUST = 'a\\'", nullptr, &hdl), 0);
}

TEST_F(VrexConnect, FailedSecondDatabaseClosesTheFirstAndARetryWorks) {
    LoadFixtures();
    Expect("SecondFails", "fred", "fredpw", false, "08004", "Unable to open database");
    EXPECT_EQ(TableCount(), 0);
    Expect("Sales", "fred", "fredpw", false, "", "");
    EXPECT_EQ(TableCount(), 1);
}

TEST_F(VrexConnect, SecurityDbUsesTheClientsOwnLogin) {
    LoadFixtures("Security = db\n");
    Expect("Sales", "fred", "fredpw", false, "", "");
    EXPECT_EQ(Vrex::RwMode(), 1);
    Vrex::Disconnect();
    Expect("Sales", "fred", "wrong", false, "08004", "Unable to open database");
    Expect("Sales", "anne", "annepw", false, "08004", "Unable to open database"); // not a database user
    Expect("Missing", "fred", "fredpw", false, "08001", "Invalid DSN");
}

TEST_F(VrexConnect, MissingCollatingSequence) {
    LoadFixtures("SortOrder = nosuch\n");
    Expect("Sales", "fred", "fredpw", false, "08004", "Failed to load collating sequence");
    EXPECT_EQ(TableCount(), 0);
}

TEST_F(VrexConnect, TemporaryDataSource) {
    for (const char* setting : {"", "TmpDsn = local\n", "TmpDsn = no\n"}) {
        SCOPED_TRACE(setting);
        LoadFixtures(setting);
        TraceCapture trace("*9");
        std::string spec = "[" + server_.address() + "/SALES][dbuser][dbpass][]";
        ASSERT_EQ(Vrex::AddTmpDsn(spec.c_str(), true), 1);
        // A second entry on another host: allowed unless TmpDsn is local.
        CqlError::Pending().ClearCode();
        int other = Vrex::AddTmpDsn("[elsewhere.invalid/STAFF][dbuser][dbpass][P]", false);
        if (std::string(setting) == "TmpDsn = local\n") {
            EXPECT_EQ(other, 0);
            EXPECT_EQ(std::string(CqlError::Pending().Message().Data()), "Database host not allowed");
            EXPECT_EQ(std::string(CqlError::Pending().State().Data()), "08004");
        } else {
            EXPECT_EQ(other, 1);
            cfg_->tmp_dsn_databases().pop_back(); // keep the connect to the reachable one
        }
        ASSERT_EQ(cfg_->tmp_dsn_databases().size(), 1u);
        EXPECT_EQ(cfg_->tmp_dsn_databases()[0].database, ":" + server_.port_text() + "/SALES");
        if (std::string(setting) == "TmpDsn = no\n") {
            Expect("~$", "", "", false, "08001", "Invalid DSN");
        } else {
            Expect("~$", "", "", false, "", "");
            EXPECT_EQ(Vrex::RwMode(), 2);
            EXPECT_EQ(Vrex::LoginName(), "Vrex");
            EXPECT_TRUE(cfg_->tmp_dsn_databases().empty()); // cleared after the opens
            EXPECT_EQ(TableCount(), 1);
            Vrex::Disconnect();
        }
        EXPECT_FALSE(trace.contains("dbpass"));
        cfg_->ClearTmpDsn();
    }
}

TEST_F(VrexConnect, CredentialsFromTheClientNeverNameAFile) {
    // A login file that the stand-in would accept: any open of it would be the fault.
    const std::string creds = dir_.write("creds", "dbuser\ndbpass\n");
    const std::string pw = dir_.write("pw", "dbpass\n");
    LoadFixtures("", "[FromFile]\nDatabase = " + server_.address() + "/SALES\nLogin = file:" + creds + "\n");
    OpenWatch creds_watch(creds), pw_watch(pw);
    ASSERT_TRUE(creds_watch.ready() && pw_watch.ready());
    const std::string db = "[" + server_.address() + "/SALES]";
    // The temporary data source's login and password fields, each form of a file name.
    for (const std::string& spec : {db + "[file:" + creds + "][x][]", db + "[FILE:" + creds + "][][]",
                                    db + "[dbuser][file:" + pw + "][]", db + "[dbuser][fIlE:" + pw + "][]"}) {
        SCOPED_TRACE(spec);
        ASSERT_EQ(Vrex::AddTmpDsn(spec.c_str(), true), 1);
        Expect("~$", "", "", false, "08004", "Unable to open database");
        EXPECT_FALSE(creds_watch.opened());
        EXPECT_FALSE(pw_watch.opened());
        cfg_->ClearTmpDsn();
    }
    // The server's own data source may name a file: the same process still reads it there.
    Expect("FromFile", "fred", "fredpw", false, "", "");
    EXPECT_TRUE(creds_watch.opened());
    Vrex::Disconnect();
}

TEST_F(VrexConnect, SecurityDbTakesTheClientsLoginAsWritten) {
    const std::string creds = dir_.write("creds", "dbuser\ndbpass\n");
    const std::string pw = dir_.write("pw", "fredpw\n");
    LoadFixtures("Security = db\n");
    OpenWatch creds_watch(creds), pw_watch(pw);
    ASSERT_TRUE(creds_watch.ready() && pw_watch.ready());
    Expect("Sales", "file:" + creds, "x", false, "08004", "Unable to open database");
    Expect("Sales", "fred", "file:" + pw, false, "08004", "Unable to open database");
    EXPECT_FALSE(creds_watch.opened());
    EXPECT_FALSE(pw_watch.opened());
    // Nothing changes for a client that sends its real login.
    Expect("Sales", "fred", "fredpw", false, "", "");
}

} // namespace
