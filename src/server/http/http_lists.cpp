// The data-source and user pages: every section of the data-source and user files, passwords
// masked, passwords-file ids with whether they hold a well-formed value.
#include <string>

#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"

namespace {

// Rows of one section: all share the section's class; the first carries the name cell.
class Section {
  public:
    // Writes the start of the first row and leaves it open for the first Add. The rows argument
    // becomes the rowspan, so it must equal the number of Add, Value and Spacer calls that follow,
    // or the name cell covers too few or too many rows.
    Section(const char* cls, const std::string& name, int rows) : cls_(cls) {
        http_printf("<tr class=\"%s\"><td rowspan=%d>", cls, rows);
        http_append_escaped(name);
        http_append("</td>");
        open_ = true;
    }
    // The first call completes the row begun by the constructor, later calls open their own. The
    // cell goes into the page unchanged, so it must already be HTML; raw text belongs in Value.
    void Add(const char* item, std::string_view cell) {
        if (!open_)
            http_printf("<tr class=\"%s\">", cls_);
        open_ = false;
        http_printf("<td>%s</td><td>", item);
        http_append(cell);
        http_append("</td></tr>\n");
    }
    void Value(const char* item, std::string_view text) { Add(item, http_value(text)); }
    void Spacer() { Add("&nbsp;", ""); }

  private:
    // Kept as a pointer, not copied: the class text must outlive the section, as the literals from
    // http_row_class do.
    const char* cls_;
    bool open_ = false;
};

// The mask has eight characters whatever the password's length, so the page does not give the
// length away. An empty password is shown as an empty value instead, which tells "none set" from
// "set".
std::string password_text(const std::string& password) {
    return password.empty() ? http_value("") : "********";
}

// An empty id is not looked up and gets neither mark.
std::string pass_key_text(Config& cfg, const std::string& id) {
    if (id.empty())
        return http_value(id);
    return http_escape(id) + (cfg.PasswordIdValid(id.c_str()) ? " <em>(valid)</em>" : " <em>(INVALID)</em>");
}

const char* em_flag(bool on, const char* yes, const char* no) {
    return on ? yes : no;
}

// The level is compared as a whole after masking, and a value that is neither limited nor full,
// zero included, shows as readonly.
const char* write_text(unsigned flags) {
    switch (flags & DSN_WRITE_MASK) {
    case DSN_WRITE_LIMITED:
        return "<em>limited</em>";
    case DSN_WRITE_FULL:
        return "<em>full</em>";
    default:
        return "<em>readonly</em>";
    }
}

// If both lock bits are on, "set" wins over "db".
const char* locks_text(unsigned flags) {
    return (flags & DSN_LOCKS_SET) ? "<em>set</em>" : (flags & DSN_LOCKS_DB) ? "<em>db</em>" : "<em>no</em>";
}

void dsn_rows(Config& cfg, const DsnEntry& dsn, const char* cls) {
    // Must match the calls below: 13 fixed rows, six for a database (five items and the spacer)
    // and one for a repository. Two databases and one repository give 13 + 12 + 1 = 26. Adding or
    // removing a row here means changing this sum.
    int rows = 13 + 6 * static_cast<int>(dsn.databases.size()) + static_cast<int>(dsn.repositories.size());
    Section section(cls, dsn.name, rows);
    for (const DsnDatabase& db : dsn.databases) {
        section.Value("Database", db.database);
        section.Value("Login", db.login);
        section.Add("Password", password_text(db.password));
        section.Add("PassKey", pass_key_text(cfg, db.pass_key));
        section.Value("Alias", db.alias);
        section.Spacer();
    }
    for (const std::string& repository : dsn.repositories)
        section.Value("Repository", repository);
    section.Value("GroupReadList", dsn.group_read_list);
    section.Value("GroupWriteList", dsn.group_write_list);
    section.Value("UserList", dsn.user_list);
    section.Value("WriteList", dsn.write_list);
    section.Add("EnableWrite", write_text(dsn.flags));
    // The flag says "no primary keys", so it is negated to answer the positive question in the
    // label.
    section.Add("PrimaryKeys", em_flag(!(dsn.flags & DSN_NO_PRIMARY_KEYS), "<em>yes</em>", "<em>no</em>"));
    section.Add("UseDouble", em_flag(dsn.flags & DSN_USE_DOUBLE, "<em>yes</em>", "<em>no</em>"));
    section.Add("RowidName", dsn.rowid_name.empty() ? "<em>ROWID</em>" : http_escape(dsn.rowid_name));
    section.Add("UseLocks", locks_text(dsn.flags));
    // A zero character means none is set; turned into a one-character string it would put a zero
    // byte into the page.
    section.Value("EscapeChar", dsn.escape_char != 0 ? std::string(1, dsn.escape_char) : std::string());
    section.Add("Encryption", em_flag(dsn.flags & DSN_ENCRYPTION, "<em>yes</em>", "<em>no</em>"));
    section.Value("Qualifier", dsn.qualifier);
    section.Value("Options", dsn.options);
}

} // namespace

int http_dsn_page() {
    Config* cfg = http_settings().config;
    // Checked before the page is begun, so the dispatcher can still send the error page.
    if (cfg == nullptr)
        return 404;
    http_page_begin();
    http_append("<h3>Configured Data Sources</h3>\n");
    http_table_begin({"DSN", "Configuration Item", "Setting"});
    int index = 0;
    for (auto dsn = cfg->FirstDsn(); dsn; dsn = cfg->NextDsn())
        dsn_rows(*cfg, *dsn, http_row_class(index++));
    http_table_end();
    http_page_end();
    return 0;
}

int http_user_page() {
    Config* cfg = http_settings().config;
    if (cfg == nullptr)
        return 404;
    http_page_begin();
    http_append("<h3>Configured users</h3>\n");
    http_table_begin({"User ID", "Configuration Item", "Setting"});
    // With another security mode the user file is not walked and the table has just its header
    // row.
    if (cfg->security() == CFG_SECURITY_ODBC) {
        int index = 0;
        for (auto user = cfg->FirstUser(); user; user = cfg->NextUser()) {
            Section section(http_row_class(index++), user->id, 4);
            section.Value("Name", user->name);
            section.Add("Password", password_text(user->password));
            section.Add("PassKey", pass_key_text(*cfg, user->pass_key));
            section.Value("GroupList", user->group_list);
        }
    }
    http_table_end();
    http_page_end();
    return 0;
}
