// The index page and the configuration page.
#include <unistd.h>

#include <string>

#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"
#include "server/process/server_main.h"

namespace {

// Renders the index page from a fixed list of links and the configuration page from a read-only
// Config. The configuration page begins the frame, writes a status table and a settings table,
// then ends the frame, which sends it. Small helpers turn modes, numbers and services into cell
// text, and Rows counts the rows of a table to alternate their class. Cells reach Rows::Add as
// finished HTML, while Rows::Value takes raw text and passes it through http_value.
struct PageInfo {
    const char* name;
    const char* path;
    const char* description;
};

// Paths have no leading slash because the index page writes it in front. The texts go into the
// page unescaped, so they must be valid HTML as they stand.
constexpr PageInfo kPages[] = {
    {"Index", "index", "A short overview about the available pages (this one)."},
    {"Config", "config", "Server configuration"},
    {"User", "user", "Configured users"},
    {"DSN", "dsn", "Configured data sources"},
    {"Session", "session", "List of active Vrex ODBC sessions"},
};

// Rows of one two-column table, alternating their class.
class Rows {
  public:
    void Add(const char* item, std::string_view cell) { http_row(http_row_class(count_++), item, cell); }
    void Value(const char* item, std::string_view text) { Add(item, http_value(text)); }

  private:
    // Belongs to one table: a fresh Rows starts again at class "o".
    int count_ = 0;
};

std::string yes_no(int flag) {
    return flag ? "Yes" : "No";
}

// The address family is added as a suffix, so a service "odbc" limited to IPv4 shows as "odbc/4";
// an unlisted family adds nothing. Escaping comes last and covers the whole text. An empty name
// gets no suffix.
std::string service_text(const CfgService& service) {
    std::string name = service.name();
    if (name.empty())
        return http_value(name);
    switch (service.family) {
    case CFG_FAMILY_IPV4:
        name += "/4";
        break;
    case CFG_FAMILY_IPV6:
        name += "/6";
        break;
    case CFG_FAMILY_BOTH:
        name += "/46";
        break;
    default:
        break;
    }
    return http_escape(name);
}

// A value other than the two tested shows as odbc.
const char* security_text(int security) {
    return security == CFG_SECURITY_DB     ? "<em>db</em>"
           : security == CFG_SECURITY_LDAP ? "<em>ldap</em>"
                                           : "<em>odbc</em>";
}

// A value other than local and no shows as yes.
const char* tmp_dsn_text(int tmp_dsn) {
    return tmp_dsn == CFG_TMPDSN_LOCAL ? "<em>local</em>"
           : tmp_dsn == CFG_TMPDSN_NO  ? "<em>no</em>"
                                       : "<em>yes</em>";
}

// The access list's rules as one cell.
std::string access_cell(const CfgAccess* list, bool on_off) {
    // http_show_access can only append to the shared page, so its output is borrowed from there:
    // with 5000 bytes in the page and 40 added, the cell is the text from 5000 on. The start is
    // kept as an index because the string may move as it grows.
    std::string& page = http_state().page;
    std::size_t start = page.size();
    http_show_access(list, on_off);
    std::string cell = page.substr(start);
    // Cuts the page back to its old length; otherwise the rules would also appear in front of
    // their own row.
    page.resize(start);
    return cell;
}

// The format must hold exactly one conversion for a long long, such as %lld; the result is cut at
// 63 characters.
std::string number(const char* fmt, long long n) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, n);
    return text;
}

void server_status(const Config& cfg) {
    http_append("<h3>Server Status</h3>\n");
    http_table_begin({"Item", "Value"});
    Rows rows;
    // __DATE__ is the day this source file was compiled, which need not be the day the rest of the
    // server was.
    rows.Add("Server revision", std::string(SRV_VERSION_TEXT) + " (" __DATE__ ")");
    if (!cfg.title().empty())
        rows.Value("Server title", cfg.title());
    rows.Add("Server process id", number("%lld", getpid()));
    http_table_end();
}

// Takes the caller's Rows by reference so that the row classes go on alternating through the LDAP
// block.
void ldap_rows(const Config& cfg, Rows& rows) {
    rows.Value("LdapUri", cfg.ldap_uri());
    rows.Value("LdapBase", cfg.ldap_base());
    rows.Value("LdapFilter", cfg.ldap_filter());
    rows.Add("LdapTimeout", number("%lld", cfg.ldap_timeout()));
    rows.Value("LdapCertsDir", cfg.ldap_certs_dir());
    rows.Value("LdapBindDn", cfg.ldap_bind_dn());
    rows.Value("LdapUserMatch", cfg.ldap_user_match());
    rows.Value("LdapGroupAttr", cfg.ldap_group_attr());
}

void server_configuration(const Config& cfg) {
    http_append("<h3>Server Configuration</h3>\n");
    http_table_begin({"Configuration Item", "Setting"});
    Rows rows;
    rows.Add("Security", security_text(cfg.security()));
    rows.Add("TmpDsn", tmp_dsn_text(cfg.tmp_dsn()));
    rows.Value("DsnFile", cfg.dsn_file());
    rows.Value("UserFile", cfg.user_file());
    rows.Value("PswdFile", cfg.pswd_file());
    rows.Value("TmpDir", cfg.tmp_dir());
    rows.Add("Service", service_text(cfg.service()));
    rows.Add("HttpService", service_text(cfg.http_service()));
    // service_text returns escaped text, so the markup can be joined to it. The mark shows that
    // the service may be configured while TLS is not ready.
    rows.Add("HttpsService",
             service_text(cfg.https_service()) + (http_tls_ready() ? "" : " <em>(disabled)</em>"));
    rows.Add("UseKeepAlive", yes_no(cfg.use_keep_alive()));
    rows.Add("NoDNS", yes_no(cfg.no_dns()));
    rows.Value("Lang", cfg.lang());
    rows.Value("Messages", cfg.messages());
    rows.Value("Charset", cfg.charset());
    // Left out when empty, unlike most settings here, which keep their row even without a value.
    if (!cfg.override_db_charset().empty())
        rows.Value("OverrideDbCharset", cfg.override_db_charset());
    rows.Value("LogFile", cfg.log_file());
    rows.Value("LogFlags", cfg.log_flags());
    rows.Value("ArraySep", cfg.array_sep());
    rows.Value("SortOrder", cfg.sort_order());
    if (cfg.fts_options() != 0)
        rows.Add("FTSOptions", number("%lld", cfg.fts_options()));
    if (cfg.security() == CFG_SECURITY_LDAP)
        ldap_rows(cfg, rows);
    rows.Value("TLSCertChainFile", cfg.tls_cert_chain_file());
    rows.Value("TLSCertKeyFile", cfg.tls_cert_key_file());
    // False gives the words Allow and Deny; the encryption list below passes true for On and Off.
    rows.Add("Access", access_cell(cfg.access(), false));
    rows.Add("Encryption", access_cell(cfg.encryption(), true));
    rows.Add("Encryption.RsaExchangeKeySize", number("%lld bits", cfg.rsa_exchange_key_size()));
    rows.Add("Encryption.AesSessionKeySize", number("%lld bits", cfg.aes_session_key_size()));
    rows.Add("Encryption.KeyRefreshInterval", number("%lld minutes", cfg.key_refresh_interval()));
    http_table_end();
}

} // namespace

// Needs no configuration, so unlike http_config_page it has no 404 case.
int http_index_page() {
    http_page_begin();
    http_append("<table>\n<tr><td colspan=2><B>Vrex A.04.20 ODBC server HTTP status</B></td></tr>\n");
    for (const PageInfo& page : kPages)
        http_printf("<tr><td><A HREF=\"/%s\">%s</A></td><td>%s</td></tr>\n", page.path, page.name,
                    page.description);
    http_append("</table>\n");
    http_page_end();
    return 0;
}

int http_config_page() {
    const Config* cfg = http_settings().config;
    // Must come before http_page_begin: a non-zero result asks the dispatcher for an error page
    // instead of this one.
    if (cfg == nullptr)
        return 404;
    http_page_begin();
    server_status(*cfg);
    server_configuration(*cfg);
    http_page_end();
    return 0;
}
