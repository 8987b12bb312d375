// Whole-file checks of the configuration files: line shapes, entries outside sections, repeated
// sections and keys.
#include "server/config/config_file_check.h"

#include <iterator>
#include <map>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/ini_check.h"

namespace {

// Size, with its closing NUL, of the buffers that take section and entry names in the walks below.
constexpr int kCheckNameSize = 256;

// The match is exact, case included, so the upper-case words listed here match only names that
// arrive in upper case.
bool one_of(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

// Keys that may stand more than once in a section: each adds a rule, a database, a repository or
// list entries.
bool repeatable(CfgFileKind kind, const std::string& section, const std::string& key) {
    // Only the main file looks at the section: two ALLOW lines pass in ACCESS, but not in
    // ENCRYPTION. The other kinds go by the key alone, since their section names are those of data
    // sources or users.
    switch (kind) {
    case CfgFileKind::Main:
        return (section == "ACCESS" && one_of(key, {"ALLOW", "DENY"})) ||
               (section == "ENCRYPTION" && one_of(key, {"ON", "OFF"}));
    case CfgFileKind::DataSources:
        return one_of(key, {"DATABASE", "REPOSITORY", "GROUPREADLIST", "GROUPWRITELIST", "USERLIST",
                            "READLIST", "WRITELIST"});
    case CfgFileKind::Users:
        return key == "GROUPLIST";
    }
    return false;
}

// The keys of one database of a data source: once per Database line.
bool database_key(const std::string& key) {
    // DATABASE itself is not listed: it is the line that starts a new set of these keys, and
    // repeatable() lets it recur.
    return one_of(key, {"LOGIN", "PASSWORD", "PASSKEY", "ALIAS"});
}

} // namespace

// In the loop, a case that ends in break reaches the ++faults at the bottom, and one that ends in
// continue skips it. A new case has to choose between the two, or its fault is logged but not
// counted.
int cfg_check_file(int handle, const std::string& path, CfgFileKind kind) {
    if (Ini::CheckError(Ini::FindSection(handle, ""), "Ini::FindSection()") != 0)
        return 1;
    // Borrowed from path for the messages; path outlives the walk.
    const char* file = path.c_str();
    int faults = 0;
    // Kept for the whole file, while keys is emptied at each header, so the same key may stand in
    // two different sections.
    std::map<std::string, int> sections; // name -> line
    std::map<std::string, int> keys;     // of the current section: name -> line
    std::string section;
    bool in_section = false;
    char name[kCheckNameSize];
    Ini::LineKind line_kind = Ini::LineKind::Blank;
    bool nul_seen = false;
    int rc;
    // Any non-zero result ends the walk; the return below tells a read error (negative) from the
    // plain end of the file.
    while ((rc = Ini::CheckError(Ini::NextLine(handle, &line_kind, name, sizeof name), "Ini::NextLine()")) ==
           0) {
        const int line = Ini::Line(handle);
        switch (line_kind) {
        case Ini::LineKind::Blank:
        case Ini::LineKind::Comment:
            continue;
        case Ini::LineKind::TooLong:
            gdebug_printf('C', 0, "Line too long in %s line %d: more than %d characters (refused)", file,
                          line, Ini::MAX_LINE);
            break;
        case Ini::LineKind::NulByte:
            // A file with NUL bytes is no text file: its first one is enough to say so.
            if (nul_seen)
                continue;
            // Later NUL lines are skipped without a message or a count, so a binary file adds one
            // NUL fault and not one per line.
            nul_seen = true;
            gdebug_printf('C', 0, "NUL byte in %s line %d: a configuration file is text (refused)", file,
                          line);
            break;
        case Ini::LineKind::Malformed:
            gdebug_printf('C', 0,
                          "Malformed line in %s line %d: neither a [section], a name = value entry nor a "
                          "comment (refused)",
                          file, line);
            break;
        case Ini::LineKind::Header: {
            // Taken over even when the header is a repeated one, so the entries below it are still
            // checked and named under their section.
            section = name;
            in_section = true;
            keys.clear();
            auto [at, added] = sections.emplace(section, line);
            if (added)
                continue;
            gdebug_printf('C', 0, "Repeated configuration section: [%s] in %s line %d and line %d (refused)",
                          name, file, at->second, line);
            break;
        }
        // These kinds all carry an entry's name, so a badly quoted entry still goes through the
        // repetition check.
        case Ini::LineKind::OpenQuote:
        case Ini::LineKind::GluedComment:
        case Ini::LineKind::TextAfterQuote:
        case Ini::LineKind::Entry: {
            // Without a section there is nothing to compare the key with, so the entry counts as
            // one fault and its quoting is not looked at.
            if (!in_section) {
                gdebug_printf('C', 0, "Configuration item outside any section: %s in %s line %d (refused)",
                              name, file, line);
                break;
            }
            if (line_kind == Ini::LineKind::OpenQuote) {
                gdebug_printf('C', 0,
                              "Quoted value without its closing quote: [%s].%s in %s line %d (refused)",
                              section.c_str(), name, file, line);
                // Counted here because the code goes on to the repetition check: a line with an
                // open quote that also repeats a key makes two faults.
                ++faults;
            } else if (line_kind == Ini::LineKind::GluedComment) {
                gdebug_printf('C', 0,
                              "Comment glued to a value: [%s].%s in %s line %d has ';' or '#' straight after "
                              "its value (quote the value, or put a blank before the comment; refused)",
                              section.c_str(), name, file, line);
                ++faults;
            } else if (line_kind == Ini::LineKind::TextAfterQuote) {
                gdebug_printf(
                    'C', 0, "Malformed line in %s line %d: text after the closing quote of [%s].%s (refused)",
                    file, line, section.c_str(), name);
                ++faults;
            }
            const std::string key = name;
            if (kind == CfgFileKind::DataSources && key == "DATABASE")
                for (auto it = keys.begin(); it != keys.end();)
                    it = database_key(it->first) ? keys.erase(it) : std::next(it);
            if (repeatable(kind, section, key))
                continue;
            // As with sections, the first line stays in the map and is the one each later
            // repetition is reported against.
            auto [at, added] = keys.emplace(key, line);
            if (added)
                continue;
            gdebug_printf('C', 0, "Repeated configuration item: [%s].%s in %s line %d and line %d (refused)",
                          section.c_str(), name, file, at->second, line);
            break;
        }
        }
        ++faults;
    }
    // A read error adds one, so a file read only in part never passes with zero faults.
    return rc < 0 ? faults + 1 : faults;
}

// A clean file leaves error_ and refusals_ as they were, so results of several files add up.
void Config::CheckFile(int handle, const std::string& path, CfgFileKind kind) {
    int faults = cfg_check_file(handle, path, kind);
    if (faults == 0)
        return;
    error_ = 1;
    refusals_ += faults;
}

// The order matters: the data sources are read before the file lists are walked, and the main user
// file is checked before user_file_ and user_handle_ are lent to the others.
void Config::CheckKeys() {
    dsn_user_files_.clear();
    dsn_pswd_files_.clear();
    dsn_named_files_.clear();
    if (dsn_handle_ >= 0 && Ini::CheckError(Ini::FindSection(dsn_handle_, ""), "Ini::FindSection()") == 0) {
        char name[kCheckNameSize];
        while (Ini::CheckError(Ini::NextSection(dsn_handle_, name, sizeof name), "Ini::NextSection()") == 0) {
            // A fresh entry for each section, so no setting carries over from the data source
            // before it.
            DsnEntry dsn;
            dsn.name = name;
            ReadDsnSection(dsn, true, true);
        }
    }
    CheckUsers();
    // A data source's own user file is checked as the main one is; its own passwords file is
    // copied with the others.
    const std::string main_users = user_file_;
    // CheckUsers works on the members and names user_file_ in its warning, so both are saved here
    // and pointed at each file in turn.
    const int main_handle = user_handle_;
    for (const std::string& path : dsn_user_files_) {
        if (path == main_users || (security_ != CFG_SECURITY_ODBC))
            continue;
        // The main file's handle stays open in main_handle; OpenFile and CloseFile below get this
        // emptied member instead.
        user_handle_ = -1;
        if (OpenFile(path, user_handle_)) {
            user_file_ = path;
            CheckFile(user_handle_, path, CfgFileKind::Users);
            CheckUsers();
            CloseFile(user_handle_);
        } else {
            // A user file that cannot be opened counts as a refusal, like a fault inside one.
            error_ = 1;
            ++refusals_;
        }
    }
    // Put back after the loop whatever its outcome, so later reads use the main user file again.
    user_file_ = main_users;
    user_handle_ = main_handle;
    for (const std::string& path : dsn_pswd_files_)
        TakePasswordFile(path);
}

void Config::CheckUsers() {
    // A user whose section holds a key not understood is refused already, and not warned about.
    int refused = refusals_;
    // The comma order matters: refused takes the count before NextUser reads the next section. If
    // it is 2 and that read refuses a key, refusals_ becomes 3, the two differ and the user gets
    // no password warning.
    for (std::unique_ptr<UserEntry> user = FirstUser(); user; refused = refusals_, user = NextUser())
        if (refusals_ == refused && user->password.empty() && user->pass_key.empty())
            gdebug_printf('C', 9,
                          "Warning: user [%s] in %s line %d has no password (no Password or PassKey line, or "
                          "an empty one): it logs in with the empty password",
                          user->id.c_str(), user_file_.c_str(), user->line);
}
