// Config: the data-source file, its records and the current data source of a connection.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "common/gdebug_hold.h"
#include "platform/ini.h"
#include "server/config/config.h"
#include "server/config/ini_check.h"

namespace {

// Sizes of the stack buffers for section names, keys and values. The Ini calls are given them
// through sizeof, so the limits are changed here alone.
constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

std::string upper(const char* text) {
    std::string s = text;
    // The cast matters: toupper is undefined for a negative int, which a byte above 127 becomes
    // where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Repeated list keys are joined with ", ".
void append_list(std::string& list, const char* value) {
    // An empty value adds no separator: "a", "" and "b" give "a, b".
    if (value[0] == '\0')
        return;
    if (!list.empty())
        list += ", ";
    list += value;
}

// A list line with no name in it ("UserList =", "UserList = ,"): nobody, or everyone?
bool names_nobody(const char* value) {
    // strspn counts the leading blanks, tabs and commas; reaching the terminator means nothing
    // else is there. " , " gives 3, and value[3] ends the text.
    return value[std::strspn(value, " \t,")] == '\0';
}

void first_wins(std::string& setting, const char* value) {
    // Empty counts as unset, so a line without a value does not keep a later one from setting it.
    if (setting.empty())
        setting = value;
}

// Null until set, in which case GetDsn does not hold back the reasons of a refusal. Shared by the
// whole process.
CfgRefusalGate g_refusal_gate = nullptr;

} // namespace

void cfg_set_dsn_refusal_gate(CfgRefusalGate gate) {
    g_refusal_gate = gate;
}

// Applies one flag setting. Each accepted line replaces the bits of the one before, so the last
// one wins; a bad value leaves flags as they were, save for Encryption. An empty value changes
// nothing, except that it turns the escape character off.
void Config::DsnFlagItem(DsnEntry& dsn, const char* key, const char* value) {
    auto is = [key](const char* name) { return strcasecmp(key, name) == 0; };
    auto bad = [&] { BadValue(dsn.name.c_str(), key, value); };
    if (is("ENABLEWRITE") || is("USELOCKS")) {
        if (value[0] == '\0')
            return;
        // The position of a word is its value under DSN_WRITE_MASK, so the order must stay. With
        // flags 9 (UseDouble, limited), "full" gives (9 & ~3) | 2 = 10.
        const char* const write_words[] = {"readonly", "limited", "full"};
        for (unsigned i = 0; i < 3 && is("ENABLEWRITE"); ++i) {
            if (strcasecmp(value, write_words[i]) == 0) {
                dsn.flags = (dsn.flags & ~DSN_WRITE_MASK) | i;
                return;
            }
        }
        struct LockWord {
            const char* word;
            unsigned bits;
        };
        static const LockWord lock_words[] = {
            {"set", DSN_LOCKS_SET}, {"yes", DSN_LOCKS_SET}, {"db", DSN_LOCKS_DB}, {"no", 0}};
        for (const LockWord& w : lock_words) {
            if (is("USELOCKS") && strcasecmp(value, w.word) == 0) {
                // Both lock bits are cleared first, so that "set" and "db" never stand together
                // and "no" leaves neither.
                dsn.flags = (dsn.flags & ~(DSN_LOCKS_SET | DSN_LOCKS_DB)) | w.bits;
                return;
            }
        }
        bad();
        return;
    }
    if (is("ESCAPECHAR")) {
        // Counts bytes, so a character of several bytes is refused too. An empty value stores 0,
        // which means no escape character.
        if (std::strlen(value) > 1)
            bad();
        else
            dsn.escape_char = value[0];
        return;
    }
    struct BoolFlag {
        const char* key;
        unsigned bit;
        bool set_when_no;
    };
    // set_when_no marks a bit that records the negative: "PrimaryKeys = no" sets its bit, while
    // "UseDouble = no" clears a bit that is on by default.
    static const BoolFlag flags[] = {{"PRIMARYKEYS", DSN_NO_PRIMARY_KEYS, true},
                                     {"USEDOUBLE", DSN_USE_DOUBLE, false},
                                     {"ENCRYPTION", DSN_ENCRYPTION, false}};
    for (const BoolFlag& f : flags) {
        if (!is(f.key))
            continue;
        if (value[0] == '\0')
            return;
        int b = cfg_boolean(value);
        if (b < 0 && f.bit == DSN_ENCRYPTION) {
            // A requirement not understood is kept: unencrypted connections are refused.
            RefuseValue(dsn.name.c_str(), key, value);
            dsn.flags |= f.bit;
        } else if (b < 0)
            bad();
        else if ((b == 0) == f.set_when_no)
            dsn.flags |= f.bit;
        else
            dsn.flags &= ~f.bit;
        return;
    }
}

namespace {

// The keys only a data-source section has (the rest are the second group's).
bool dsn_section_key(const char* key) {
    // Decides only whether the trace shows a key's value. A key handled in ReadDsnSection but left
    // out here still works; its value is just not traced.
    static const char* const keys[] = {"DATABASE",      "LOGIN",          "PASSWORD",    "PASSKEY",
                                       "ALIAS",         "REPOSITORY",     "OPTIONS",     "QUALIFIER",
                                       "ROWIDNAME",     "USERLIST",       "READLIST",    "WRITELIST",
                                       "GROUPREADLIST", "GROUPWRITELIST", "ENABLEWRITE", "USELOCKS",
                                       "ESCAPECHAR",    "PRIMARYKEYS",    "USEDOUBLE",   "ENCRYPTION"};
    for (const char* k : keys)
        if (strcasecmp(k, key) == 0)
            return true;
    return false;
}

} // namespace

// Reads the entries from the handle's present position, so the caller must have moved it to the
// section. For a connection (listing false) the remaining keys go to SetItem and take effect; for
// a listing they are only checked and their file paths gathered. keys_only leaves out the flag
// settings and the LogFlags and LogFile checks.
void Config::ReadDsnSection(DsnEntry& dsn, bool listing, bool keys_only) {
    reading_handle_ = dsn_handle_;
    reading_file_ = dsn_file_;
    char key[kNameSize], value[kValueSize];
    auto is = [&key](const char* name) { return strcasecmp(key, name) == 0; };
    // The section's LogFile is judged once its UserFile and PswdFile are known, whatever their order:
    // a log must never go into them (a connection's read takes them as the user and passwords files).
    std::string log_file, log_place;
    std::vector<CfgOwnFile> section_files;
    while (Ini::CheckError(Ini::NextEntry(dsn_handle_, key, sizeof key, value, sizeof value),
                           "Ini::NextEntry()") == 0) {
        // A key not understood may be a misspelt Password line: its value is not traced either.
        if (!is("PASSWORD") && (dsn_section_key(key) || cfg_second_group_key(key)))
            gdebug_printf('C', 3, "Config::GetDsn(%s): item='%s', value='%s'", dsn.name.c_str(), key, value);
        else if (!is("PASSWORD"))
            gdebug_printf('C', 3, "Config::GetDsn(%s): item='%s'", dsn.name.c_str(), key);
        // Fetched anew for each entry, because emplace_back may move the vector's elements and
        // leave an older pointer dangling.
        DsnDatabase* db = dsn.databases.empty() ? nullptr : &dsn.databases.back();
        bool list = is("USERLIST") || is("READLIST") || is("WRITELIST") || is("GROUPREADLIST") ||
                    is("GROUPWRITELIST");
        // Tested before the list branches: appending such a value could leave the list empty, as
        // if the line had not been written, so it is refused instead.
        if (list && names_nobody(value)) {
            RefuseValue(dsn.name.c_str(), key, value);
        } else if (is("DATABASE")) {
            // Opens a new record that the following Login, Password, PassKey and Alias lines fill:
            // Database a, Login x, Database b, Login y gives a with x and b with y.
            dsn.databases.emplace_back();
            dsn.databases.back().database = value;
        } else if (is("LOGIN") || is("PASSWORD") || is("PASSKEY") || is("ALIAS")) {
            if (db == nullptr)
                ; // database keys before the first Database line belong to no database
            else if (is("LOGIN"))
                db->login = value;
            else if (is("PASSWORD"))
                db->password = value;
            else if (is("PASSKEY"))
                db->pass_key = value;
            else
                db->alias = upper(value);
        } else if (is("REPOSITORY")) {
            if (value[0] != '\0')
                dsn.repositories.emplace_back(value);
        } else if (is("OPTIONS")) {
            first_wins(dsn.options, value);
        } else if (is("QUALIFIER")) {
            first_wins(dsn.qualifier, value);
        } else if (is("ROWIDNAME")) {
            first_wins(dsn.rowid_name, upper(value).c_str());
        } else if (is("GROUPREADLIST")) {
            append_list(dsn.group_read_list, value);
        } else if (is("USERLIST") || is("READLIST")) {
            append_list(dsn.user_list, value);
        } else if (is("GROUPWRITELIST") || is("WRITELIST")) {
            append_list(is("WRITELIST") ? dsn.write_list : dsn.group_write_list, value);
            // A write list lifts readonly to limited (flags 8 become 9) but leaves limited or full
            // alone. A later EnableWrite line still replaces the result.
            if (value[0] != '\0' && (dsn.flags & DSN_WRITE_MASK) == 0)
                dsn.flags |= DSN_WRITE_LIMITED;
        } else if (is("ENABLEWRITE") || is("USELOCKS") || is("ESCAPECHAR") || is("PRIMARYKEYS") ||
                   is("USEDOUBLE") || is("ENCRYPTION")) {
            if (!keys_only)
                DsnFlagItem(dsn, key, value);
        } else if (!listing) {
            SetItem(dsn.name.c_str(), key, value);
            if (is("LOGFILE")) {
                log_file = value;
                log_place = Place();
            }
        } else if (is("USERFILE") || is("PSWDFILE")) {
            if (const char* path = ResolvePath(value); path != nullptr && value[0] != '\0') {
                const bool users = is("USERFILE");
                (users ? dsn_user_files_ : dsn_pswd_files_).emplace_back(path);
                section_files.push_back(
                    {users ? "data source's user file" : "data source's passwords file", path});
                NameDsnFile(dsn.name, users, path);
            }
        } else if (!cfg_second_group_key(key)) {
            Unsupported(dsn.name.c_str(), key);
        } else if (!keys_only && is("LOGFLAGS")) {
            // What a connection would refuse later is refused at start, with its place.
            RefuseLogFlags(dsn.name.c_str(), key, value);
        } else if (!keys_only && is("LOGFILE")) {
            log_file = value;
            log_place = Place();
        }
    }
    // A connection's read has not gathered the other data sources' files (the start and each
    // edit the listener takes do): a log into one of them is refused there too.
    if (!log_file.empty() && !listing)
        NameDsnFiles();
    // Counted in refusals_, by which GetDsn notices that the section cannot be used.
    if (!log_file.empty() && ReportOwnLogFile(dsn.name.c_str(), log_file.c_str(), log_place, section_files)) {
        error_ = 1;
        ++refusals_;
    }
    reading_handle_ = -1;
}

void Config::NameDsnFile(const std::string& dsn, bool users, const std::string& path) {
    CfgOwnFile named{std::string(users ? "user file" : "passwords file") + " of data source [" + dsn + "]",
                     path};
    // The same file can be met again, by a listing and by NameDsnFiles; an equal entry is not
    // added twice.
    if (std::find(dsn_named_files_.begin(), dsn_named_files_.end(), named) == dsn_named_files_.end())
        dsn_named_files_.push_back(std::move(named));
}

// Goes through every section and leaves the handle at the end of its walk, so a NextDsn sequence
// cannot go on after it.
void Config::NameDsnFiles() {
    if (dsn_handle_ < 0 || Ini::CheckError(Ini::FindSection(dsn_handle_, ""), "Ini::FindSection()") != 0)
        return;
    char name[kNameSize], key[kNameSize], value[kValueSize];
    while (Ini::CheckError(Ini::NextSection(dsn_handle_, name, sizeof name), "Ini::NextSection()") == 0)
        while (Ini::CheckError(Ini::NextEntry(dsn_handle_, key, sizeof key, value, sizeof value),
                               "Ini::NextEntry()") == 0) {
            const bool users = strcasecmp(key, "USERFILE") == 0;
            if (!users && strcasecmp(key, "PSWDFILE") != 0)
                continue;
            if (const char* path = ResolvePath(value); path != nullptr && value[0] != '\0')
                NameDsnFile(name, users, path);
        }
    passwd_wipe(value, sizeof value, 0x55); // a value read on the way may have been a password
}

// Makes the named data source current. Returns 2 when there is none usable, 1 when writing is
// possible or Security is db, else 0. Even after a failure an entry is current, so ReleaseDsn must
// come before another call.
int Config::GetDsn(const char* name) {
    gdebug_printf('C', 3, "Config::GetDsn(): dsn='%s'", name);
    if (dsn_) {
        gdebug_printf('C', 0, "Config::GetDsn(%s): a data source is current already", name);
        return 2;
    }
    auto dsn = std::make_unique<DsnEntry>();
    dsn->name = name;
    bool found =
        dsn_handle_ >= 0 && Ini::CheckError(Ini::FindSection(dsn_handle_, name), "Ini::FindSection()") == 0;
    // Refusals add up over the object's life; only a rise during this read counts against this
    // section.
    const int refused = refusals_;
    if (found) {
        // A section not understood (edited since the handler's start) gives no connection; its
        // reasons are held until the gate says whether this connection is the one to write them.
        std::optional<TraceHold> held;
        if (g_refusal_gate != nullptr)
            held.emplace();
        ReadDsnSection(*dsn, false);
        Finish();
        if (refusals_ > refused) {
            gdebug_printf('C', 0, "Config::GetDsn(%s): the data source's configuration is invalid", name);
            found = false;
        }
        // The gate is asked only when the section was refused; otherwise the held lines are
        // released without it.
        if (held)
            held->Release(found || g_refusal_gate(name));
    }
    // Tells a section that was read but has no Database line from one missing or refused, since
    // all of them return 2.
    dsn_without_database_ = found && dsn->databases.empty();
    if (!found || dsn->databases.empty()) {
        // A fresh entry with just the name, so that no login, list or flag of a rejected section
        // stays in force.
        dsn_ = std::make_unique<DsnEntry>();
        dsn_->name = name;
        dsn_access_ = 2;
        return 2;
    }
    for (DsnDatabase& db : dsn->databases) {
        if (db.pass_key.empty())
            continue;
        std::unique_ptr<std::string> pw = DecryptPassword(db.pass_key.c_str());
        // PassKey wins over a Password line. The old text is wiped before the outcome is looked
        // at, so a failed decryption leaves the password empty and does not fall back to it.
        dsn_wipe_text(db.password);
        db.password.clear();
        if (pw) {
            db.password = *pw;
            dsn_wipe_text(*pw);
        }
    }
    dsn_ = std::move(dsn);
    // The conditional covers the whole "or": flags 8 (readonly) give 0 and flags 9 give 1, but
    // under Security db both give 1.
    dsn_access_ = security_ == CFG_SECURITY_DB || (dsn_->flags & DSN_WRITE_MASK) != 0 ? 1 : 0;
    return dsn_access_;
}

// The entry stays owned by Config and the pointer dies with ReleaseDsn. Null, with result 2, when
// nothing is current.
DsnEntry* Config::CurrentDsn(int* result) {
    if (result != nullptr)
        *result = dsn_ ? dsn_access_ : 2;
    return dsn_.get();
}

void Config::ReleaseDsn() {
    dsn_.reset();
    dsn_access_ = 2;
    // The passwords file and the mark of its failure go too, so that neither carries over to the
    // next data source.
    password_file_.reset();
    password_file_failed_ = false;
}

// Depends on where the last read left the handle, so start with FirstDsn and do not call GetDsn in
// between. The entry is the caller's, does not become current, and its PassKey passwords are not
// decrypted. Null at the end or on an error.
std::unique_ptr<DsnEntry> Config::NextDsn() {
    char name[kNameSize];
    if (dsn_handle_ < 0 ||
        Ini::CheckError(Ini::NextSection(dsn_handle_, name, sizeof name), "Ini::NextSection()") != 0)
        return nullptr;
    auto dsn = std::make_unique<DsnEntry>();
    dsn->name = name;
    ReadDsnSection(*dsn, true);
    return dsn;
}

std::unique_ptr<DsnEntry> Config::FirstDsn() {
    if (dsn_handle_ < 0 || Ini::CheckError(Ini::FindSection(dsn_handle_, ""), "Ini::FindSection()") != 0)
        return nullptr;
    return NextDsn();
}
