// Fuzz entry of the [Access] and [Encryption] sections, and of the data-source, user and
// passwords files.
#include "fuzz/server/config_files_fuzz.h"

#include <arpa/inet.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/server/scratch.h"
#include "server/config/access.h"
#include "server/config/config.h"
#include "server/config/password_file.h"
#include "server/config/user_entry.h"

namespace {

constexpr int kMaxListed = 64; // records looked at per input

// Lines are split at the newline alone, so a '\r' can remain at the end; it is stripped there but
// not at the front.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One line of an address section: no section header, and a host name (what is neither ALL, a
// bracketed IPv6 nor an IPv4 literal) replaced by "localhost" with its suffix kept.
std::string address_line(std::string_view line) {
    std::string out(line);
    // Only a '[' that is the first non-blank character is replaced; later ones stay, because a
    // bracketed IPv6 value needs them.
    size_t lead = out.find_first_not_of(" \t");
    if (lead != std::string::npos && out[lead] == '[')
        out[lead] = '(';
    size_t eq = out.find('=');
    if (eq == std::string::npos)
        return out;
    std::string_view value = trimmed(std::string_view(out).substr(eq + 1));
    // These values need no name lookup. Another spelling such as "All" is not matched here and
    // ends up as localhost.
    if (value.empty() || value[0] == '[' || value == "ALL" || value == "all")
        return out;
    std::string_view host = value.substr(0, value.find('/'));
    std::string literal(host);
    // inet_pton needs a terminated string, which a view into the line does not give, hence the
    // copy in literal.
    in_addr a4;
    if (inet_pton(AF_INET, literal.c_str(), &a4) == 1)
        return out;
    // The text up to '=' and the part from '/' on are kept: "Allow = myhost/24" becomes "Allow =
    // localhost/24".
    std::string suffix(value.substr(host.size()));
    return out.substr(0, eq + 1) + " localhost" + suffix;
}

std::string address_section(const char* name, std::string_view text) {
    std::string out = std::string("[config]\n[") + name + "]\n";
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        out += address_line(line);
        out += '\n';
        // Without this break end + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

int check_rules(const CfgAccess* list) {
    if (list == nullptr)
        return 0;
    for (int i = 0; i < list->Count(); ++i) {
        const CfgAccessRule* r = list->Item(i);
        FUZZ_CHECK(r != nullptr);
        FUZZ_CHECK(r->type == CFG_ACCESS_ALLOW || r->type == CFG_ACCESS_DENY);
        FUZZ_CHECK(r->af == 0 || r->af == 4 || r->af == 6);
        FUZZ_CHECK(r->order >= 0 && r->order <= 128);
        FUZZ_CHECK(r->af != 4 || r->order <= 32);
        FUZZ_CHECK(!r->has_host || r->addresses != nullptr);
    }
    // One past the end and -1 must both give null; for an empty list the first test is Item(0).
    FUZZ_CHECK(list->Item(list->Count()) == nullptr && list->Item(-1) == nullptr);
    return 0;
}

int check_addresses(Config& cfg, int rc) {
    FUZZ_CHECK(rc == 0 || rc == 1);
    // check_rules answers 0 on every path, so the key sizes below are checked as well, even when
    // Setup answered 1.
    if (check_rules(cfg.access()) != 0 || check_rules(cfg.encryption()) != 0)
        return 0;
    int rsa = cfg.rsa_exchange_key_size();
    FUZZ_CHECK(rsa > 0 && rsa % 512 == 0 && rsa <= 16384);
    int aes = cfg.aes_session_key_size();
    FUZZ_CHECK(aes == 128 || aes == 192 || aes == 256);
    FUZZ_CHECK(cfg.key_refresh_interval() > 0);
    return 0;
}

int check_data_sources(Config& cfg) {
    int n = 0;
    for (auto dsn = cfg.FirstDsn(); dsn && n < kMaxListed; dsn = cfg.NextDsn(), ++n) {
        std::string name = dsn->name;
        int access = cfg.GetDsn(name.c_str());
        FUZZ_CHECK(access >= 0 && access <= 2);
        // Starts outside the 0 to 2 range of access, so the comparison below fails unless
        // CurrentDsn fills it in.
        int result = -1;
        DsnEntry* current = cfg.CurrentDsn(&result);
        FUZZ_CHECK(current != nullptr && result == access);
        // Only the answer 2 may come with an entry that lists no database.
        FUZZ_CHECK(access == 2 || !current->databases.empty());
        int valid = cfg.ValidateDsn("u", "");
        FUZZ_CHECK(valid >= 0 && valid <= 3);
        // Comes after the last use of current and before NextDsn moves the listing on.
        cfg.ReleaseDsn();
    }
    return 0;
}

int check_users(Config& cfg) {
    int n = 0;
    for (auto user = cfg.FirstUser(); user && n < kMaxListed; user = cfg.NextUser(), ++n) {
        std::string id = user->id;
        std::string groups;
        // The entry's own password is offered, yet any answer in range passes; groups is not
        // examined.
        int rc = cfg.GetUser(id.c_str(), user->password.c_str(), &groups);
        FUZZ_CHECK(rc >= 0 && rc <= 3); // 3: a key of the section not understood
    }
    return 0;
}

int check_passwords(const std::string& path, std::string_view text) {
    PasswordFile file;
    FUZZ_CHECK(file.Open(path.c_str()) == 0);
    int n = 0;
    // n counts every line, including those skipped below, so 64 lines are the limit rather than 64
    // ids.
    while (!text.empty() && n++ < kMaxListed) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string id(trimmed(line.substr(0, colon)));
        // c_str() would end at the NUL and look up a shorter id than the line holds.
        if (id.find('\0') != std::string::npos)
            continue;
        int found = file.Find(id.c_str());
        FUZZ_CHECK(found >= -1 && found <= 1);
        if (found != 0)
            continue;
        // IsEncrypted, Decrypt and Matches are given no id, so they depend on the Find just
        // before.
        int encrypted = file.IsEncrypted();
        FUZZ_CHECK(encrypted == 0 || encrypted == 1);
        std::unique_ptr<std::string> plain = file.Decrypt();
        FUZZ_CHECK(!plain || encrypted == 1);
        if (plain && plain->find('\0') == std::string::npos)
            FUZZ_CHECK(file.Matches(plain->c_str()) == 1);
        if (plain)
            dsn_wipe_text(*plain);
    }
    return 0;
}

} // namespace

int fuzz_config_files(const uint8_t* data, size_t size) {
    static FuzzScratch scratch("vrex-cfgfiles");
    if (scratch.empty() || size == 0)
        return 0;
    const int kind = data[0] % 5;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string main_file = "[config]\nSecurity = odbc\nDsnFile = " + scratch.path("odbc.dsn") +
                                  "\nUserFile = " + scratch.path("odbc.user") +
                                  "\nPswdFile = " + scratch.path("odbc.pswd") + "\n";
    // All three files are written for every input, the ones not picked as empty, so no text of an
    // earlier input stays behind.
    bool written = scratch.write("odbc.dsn", kind == 2 ? text : "") &&
                   scratch.write("odbc.user", kind == 3 ? text : "") &&
                   scratch.write("odbc.pswd", kind == 4 ? text : "");
    if (kind == 0 || kind == 1)
        written =
            written && scratch.write("odbc.cfg", address_section(kind == 0 ? "Access" : "Encryption", text));
    else
        written = written && scratch.write("odbc.cfg", main_file);
    if (!written)
        return 0;
    // The passwords file is read directly, without a Config; the same bytes supply the ids to look
    // up.
    if (kind == 4)
        return check_passwords(scratch.path("odbc.pswd"), text);

    Config cfg;
    int rc = cfg.Setup(scratch.path("odbc.cfg").c_str());
    if (kind <= 1)
        return check_addresses(cfg, rc);
    FUZZ_CHECK(rc == 0 || rc == 1);
    if (rc != 0)
        return 0;
    return kind == 2 ? check_data_sources(cfg) : check_users(cfg);
}
