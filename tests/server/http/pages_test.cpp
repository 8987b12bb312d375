// Status page contents: the frame with and without a title, the configuration rows, data sources
// and users with their passwords masked, the session list, and values from outside escaped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "server/http/http_fixture.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"
#include "server/process/child_list.h"
#include "server/process/login_throttle.h"

namespace {

using vrex_test::StatusPage;

// Fetches status pages as a client would and looks for exact pieces of HTML in the answers. A test
// first prepares what the page will show, either through the files given to Serve or by filling
// the process-wide child list and login throttle directly; then Page sends one GET, served on the
// same thread, and Has searches the result. Entries put into the process-wide lists would show up
// in later pages, so the test that adds them takes them out again. The last two tests need no
// connection: they check the buffer that pages are written to and the text for elapsed times.
class Pages : public StatusPage {
  protected:
    // Returns the answer whole, header included, which lets FrameAndIndex compare from the status
    // line onwards.
    std::string Page(const char* path) { return Exchange(std::string("GET ") + path + " HTTP/1.0\r\n\r\n"); }
    static bool Has(const std::string& page, const std::string& text) {
        return page.find(text) != std::string::npos;
    }
};

TEST_F(Pages, FrameAndIndex) {
    Serve();
    std::string page = Page("/");
    // Everything before the menu is fixed text and is compared exactly. What follows holds a time
    // of last update, so it is only searched for pieces.
    EXPECT_EQ(page.substr(0, page.find("<span")),
              "HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: text/html\r\n\r\n"
              "<head><title>Vrex ODBC Server Status</title>\n"
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"/vrexodbcd.css\">\n</head><body>\n"
              "<h1>Vrex ODBC Server Status</h1>\n");
    EXPECT_TRUE(
        Has(page, "<span class=\"menu\"><B>[<A HREF=\"/index\">Index</A>]\n[<A HREF=\"/config\">Config</A>]\n"
                  "[<A HREF=\"/user\">User</A>]\n[<A HREF=\"/dsn\">DSN</A>]\n"
                  "[<A HREF=\"/session\">Session</A>]\n</B></span>\n<HR>\n"));
    EXPECT_TRUE(Has(page, "<B>Vrex A.04.20 ODBC server HTTP status</B>"));
    EXPECT_TRUE(
        Has(page, "<td><A HREF=\"/session\">Session</A></td><td>List of active Vrex ODBC sessions</td>"));
    EXPECT_TRUE(Has(page, "<p><hr><em>Last update: ")) << page;
    EXPECT_EQ(page.substr(page.size() - 8), "</body>\n");

    // A second Serve in the same test replaces the configuration. The quotes around the title are
    // dropped and the rest is escaped in all three places it appears: A<B & C becomes A&lt;B &amp;
    // C.
    Serve("", "", "", "Title = 'A<B & C'\n");
    page = Page("/config");
    EXPECT_TRUE(Has(page, "<head><title>Vrex ODBC Server Status (A&lt;B &amp; C)</title>\n")) << page;
    EXPECT_TRUE(Has(page, "<h1>Vrex ODBC Server Status (A&lt;B &amp; C)</h1>\n"));
    EXPECT_TRUE(Has(page, "<td>Server title</td><td>A&lt;B &amp; C</td>"));
}

TEST_F(Pages, ConfigurationRows) {
    Serve("", "", "",
          "Service = 9100/46\nHttpService = 9101/4\nTmpDsn = local\nLang = de_DE\nFTSOptions = 3\n"
          "[Access]\nAllow = 127.0.0.0/8\nDeny = 10.1.2.3\nAllow = [::1]/128\n"
          "[Encryption]\nOn = ALL\nRsaExchangeKeySize = 2048\nKeyRefreshInterval = 5\n");
    std::string page = Page("/config");
    EXPECT_TRUE(Has(page, "<tr class=\"o\"><td>Server revision</td><td>Vrex ODBCD   A.04.20 / Linux "));
    EXPECT_TRUE(Has(page, "<td>Server process id</td><td>" + std::to_string(getpid()) + "</td>"));
    EXPECT_TRUE(Has(page, "<tr class=\"hd\"><th>Configuration Item</th><th>Setting</th></tr>\n"
                          "<tr class=\"o\"><td>Security</td><td><em>odbc</em></td></tr>\n"
                          "<tr class=\"e\"><td>TmpDsn</td><td><em>local</em></td></tr>\n"))
        << page;
    EXPECT_TRUE(Has(page, "<td>Service</td><td>9100/46</td>"));
    EXPECT_TRUE(Has(page, "<td>HttpService</td><td>9101/4</td>"));
    EXPECT_TRUE(Has(page, "<td>HttpsService</td><td><em>not configured</em> <em>(disabled)</em></td>"));
    EXPECT_TRUE(Has(page, "<td>NoDNS</td><td>Yes</td>"));
    EXPECT_TRUE(Has(page, "<td>Lang</td><td>de_DE</td>"));
    EXPECT_TRUE(Has(page, "<td>TLSCertChainFile</td><td><em>not configured</em></td>"));
    EXPECT_TRUE(Has(page, "<td>FTSOptions</td><td>3</td>"));
    // Some rows are left out altogether instead of being shown as not configured. LdapUri appears
    // further down once it is set with ldap security, and FTSOptions, 3 here, is gone again under
    // a configuration that does not set it.
    EXPECT_FALSE(Has(page, "OverrideDbCharset"));
    EXPECT_FALSE(Has(page, "LdapUri"));
    EXPECT_TRUE(Has(
        page, "<td>Access</td><td>Allow = 127.0.0.0/255.0.0.0<br>Deny = 10.1.2.3<br>Allow = ::1/128</td>"))
        << page;
    EXPECT_TRUE(Has(page, "<td>Encryption</td><td>On = All</td>"));
    EXPECT_TRUE(Has(page, "<td>Encryption.RsaExchangeKeySize</td><td>2048 bits</td>"));
    // Not set above, so this is the default showing, as with NoDNS.
    EXPECT_TRUE(Has(page, "<td>Encryption.AesSessionKeySize</td><td>128 bits</td>"));
    EXPECT_TRUE(Has(page, "<td>Encryption.KeyRefreshInterval</td><td>5 minutes</td>"));

    Serve("", "", "", "Security = ldap\nLdapUri = ldap://h/\nLdapTimeout = 7\n");
    page = Page("/config");
    EXPECT_TRUE(Has(page, "<td>Security</td><td><em>ldap</em></td>"));
    EXPECT_TRUE(Has(page, "<td>LdapUri</td><td>ldap://h/</td>"));
    EXPECT_TRUE(Has(page, "<td>LdapTimeout</td><td>7</td>"));
    EXPECT_TRUE(Has(page, "<td>Access</td><td><em>not configured</em></td>"));
    EXPECT_FALSE(Has(page, "FTSOptions"));
}

TEST_F(Pages, DataSourcesWithMaskedPasswords) {
    Serve("[Sales]\nDatabase = db1\nLogin = u<1>\nPassword = secret1\nAlias = a\nRepository = views.sql\n"
          "EnableWrite = full\nUseLocks = db\n"
          "[Other]\nDatabase = db2\nPassKey = k2\nDatabase = db3\nPassKey = k3\n",
          "", "k2: $b1|00\n");
    std::string page = Page("/dsn");
    // The password must be nowhere in the answer, not just absent from its own row. The mask is
    // eight asterisks for this seven-letter password and for the three-letter pw1 on the user
    // page, so it does not give away the length.
    EXPECT_FALSE(Has(page, "secret1"));
    // One database and one repository: 13 + 6 + 1 rows.
    EXPECT_TRUE(Has(page, "<tr class=\"o\"><td rowspan=20>SALES</td><td>Database</td><td>db1</td></tr>\n"
                          "<tr class=\"o\"><td>Login</td><td>u&lt;1&gt;</td></tr>\n"
                          "<tr class=\"o\"><td>Password</td><td>********</td></tr>\n"
                          "<tr class=\"o\"><td>PassKey</td><td><em>not configured</em></td></tr>\n"))
        << page;
    EXPECT_TRUE(Has(page, "<tr class=\"o\"><td>Repository</td><td>views.sql</td></tr>\n"));
    EXPECT_TRUE(Has(page, "<td>EnableWrite</td><td><em>full</em></td>"));
    EXPECT_TRUE(Has(page, "<td>UseLocks</td><td><em>db</em></td>"));
    EXPECT_TRUE(Has(page, "<td>RowidName</td><td><em>ROWID</em></td>"));
    EXPECT_TRUE(Has(page, "<td>EscapeChar</td><td>\\</td>"));
    // Two databases and no repository: 13 + 2 * 6 + 0 = 25. The rowspan has to equal the rows
    // really written, or the cells of the next section shift. The class letter changes with the
    // data source here, not with each row as on the configuration page.
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td rowspan=25>OTHER</td><td>Database</td><td>db2</td></tr>\n"))
        << page;
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td>Password</td><td><em>not configured</em></td></tr>\n"));
    // k2 has an entry in the passwords file and k3 has none; the page marks both the same way.
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td>PassKey</td><td>k2 <em>(INVALID)</em></td></tr>\n"));
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td>PassKey</td><td>k3 <em>(INVALID)</em></td></tr>\n"));
}

TEST_F(Pages, UsersOnlyWithOdbcSecurity) {
    const std::string users =
        "[fred]\nName = Fred <F>\nPassword = pw1\nGroupList = a,b\n[anne]\nPassKey = k1\n";
    Serve("", users, "k1: " + vrex_test::encrypt_b1("pw2") + "\n");
    std::string page = Page("/user");
    EXPECT_FALSE(Has(page, "pw1"));
    EXPECT_TRUE(Has(page, "<tr class=\"o\"><td rowspan=4>FRED</td><td>Name</td><td>Fred &lt;F&gt;</td></tr>\n"
                          "<tr class=\"o\"><td>Password</td><td>********</td></tr>\n"
                          "<tr class=\"o\"><td>PassKey</td><td><em>not configured</em></td></tr>\n"
                          "<tr class=\"o\"><td>GroupList</td><td>a,b</td></tr>\n"))
        << page;
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td>PassKey</td><td>k1 <em>(valid)</em></td></tr>\n")) << page;

    // The users file is unchanged and only Security differs: the heading stays, but nobody is
    // listed.
    Serve("", users, "", "Security = db\n");
    page = Page("/user");
    EXPECT_TRUE(Has(page, "<h3>Configured users</h3>\n"));
    EXPECT_FALSE(Has(page, "FRED"));
}

TEST_F(Pages, SessionsOfRegisteredChildren) {
    Serve();
    // Never marked as registered, so it must be neither counted nor listed: three children, two
    // sessions.
    ChildRecord* waiting = insert_child(1001, 4001, 1);
    ChildRecord* first = insert_child(1002, 4002, 2);
    ChildRecord* second = insert_child(1003, 4003, 3);
    std::snprintf(first->peer_addr, sizeof first->peer_addr, "10.0.0.1");
    std::snprintf(first->peer_name, sizeof first->peer_name, "<script>&x");
    std::snprintf(first->platform, sizeof first->platform, "Linux");
    first->registered = 1;
    first->start_time = std::time(nullptr) - 59;
    std::snprintf(second->user, sizeof second->user, "anne");
    second->registered = 1;
    // 93784 s is 86400 + 2 * 3600 + 3 * 60 + 4, so 1 day and 02:03:04. This start lies further
    // back than that of first, yet this child is listed before it, so the rows are not ordered by
    // start_time.
    second->start_time = std::time(nullptr) - 93784;
    (void)waiting;
    std::string page = Page("/session");
    // Children are removed by handle, the first argument of insert_child. The page text is already
    // a copy, so the checks can follow the removal.
    for (int handle : {1001, 1002, 1003})
        remove_child(handle);
    EXPECT_TRUE(Has(page, "Number of active sessions: 2<p>")) << page;
    EXPECT_FALSE(Has(page, "<td>4001</td>"));
    EXPECT_TRUE(
        Has(page, "<th>PID</th><th>User</th><th>IP ADDR</th><th>Host</th><th>Platform</th><th>Time</th>"));
    // The most recent first; the page may take a second, so the time is matched up to its seconds.
    EXPECT_TRUE(
        Has(page, "<tr class=\"o\"><td>4003</td><td>anne</td><td></td><td></td><td></td><td>1 days, 02:03:"))
        << page;
    // A missing user shows as a dash, while the missing address, host and platform of the other
    // session stay empty cells.
    EXPECT_TRUE(Has(page,
                    "<tr class=\"e\"><td>4002</td><td>-</td><td>10.0.0.1</td><td>&lt;script&gt;&amp;x</td>"
                    "<td>Linux</td><td>00:00:"))
        << page;
    EXPECT_FALSE(Has(page, "<script>"));

    page = Page("/session");
    EXPECT_TRUE(Has(page, "Number of active sessions: 0<p>"));
}

TEST_F(Pages, FailedLoginsArePerPeer) {
    Serve();
    // The throttle is shared by the whole process, so failures left by other tests would add rows
    // and change the counts.
    login_throttle().Clear();
    const int64_t now = login_throttle_now_ms();
    const LoginThrottleSettings settings;
    // One failed login is an Attempt closed by an End with the outcome Failed. Only Attempt takes
    // a time, so the age of a failure is set there.
    const auto fail = [&](const char* peer, int64_t at) {
        login_throttle().Attempt(peer, "u", at, settings);
        login_throttle().End(peer, "u", LoginThrottle::Outcome::Failed);
    };
    for (int i = 0; i < 4; ++i)
        fail("10.0.0.9", now);
    fail("<b>", now);
    fail("10.0.0.7", now - settings.forget_ms); // forgotten already
    std::string page = Page("/session");
    login_throttle().Clear();
    EXPECT_TRUE(Has(page, "<th>IP ADDR</th><th>Failed logins</th><th>Last failure</th>")) << page;
    // The four failures of this peer add up to one row.
    EXPECT_TRUE(Has(page, "<tr class=\"o\"><td>10.0.0.9</td><td>4</td><td>00:00:")) << page;
    EXPECT_TRUE(Has(page, "<tr class=\"e\"><td>&lt;b&gt;</td><td>1</td>")) << page;
    EXPECT_FALSE(Has(page, "10.0.0.7"));
}

TEST(PageBuffer, FormattedPiecesAreCut) {
    http_state().page.clear();
    http_printf("%s|", std::string(2000, 'a').c_str());
    http_printf("<%d>", 7);
    // The limit of 1023 characters holds for one call, not for the page: the first piece loses 977
    // letters and its closing bar, and the next piece is still appended whole.
    EXPECT_EQ(http_state().page, std::string(1023, 'a') + "<7>");
    http_state().page.clear();
    http_append_escaped("a<b>&\"c'");
    // The ampersands of the entities just written are not escaped again; only the one in the input
    // becomes &amp;.
    EXPECT_EQ(http_state().page, "a&lt;b&gt;&amp;&quot;c&#39;");
    http_state().page.clear();
}

TEST(SessionTime, Breakdown) {
    // In these cases a month takes 31 days: 365 + 32 days and 5 s split into 1 year, 1 month, 1
    // day and 5 s. Parts that are zero are left out, the clock time is kept even at 0, and a
    // negative time gives a marker text instead.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {93784, "1 days, 02:03:04"},
        {86400 * 31, "1 months, 00:00:00"},
        {86400 * 365 + 86400 * 32 + 5, "1 years, 1 months, 1 days, 00:00:05"},
        {-1, "<em>conversion failed</em>"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(http_elapsed_text(seconds), text) << seconds;
}

} // namespace
