// The keyword table and the settings a connection string gives a connection.
#include "driver/connect/connect_string.h"

#include <string.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/connect/dsn_settings.h"
#include "driver/handles/connection.h"

namespace vrexdrv {
namespace {

// Turns a connection string into a connection's settings and back. ReadDataSource lays down the
// defaults and the data source's section, ParseConnectString puts the string's own keywords over
// them, CheckConnectInfo names what is still missing, and MakeConnectString writes the outcome as
// a completed string. The order matters: ReadDataSource resets the settings of a connection
// without an open session and would undo what the string had set. The state they share is the
// Connection itself.
constexpr const char* kTemporaryDsn = "~$";

// The limits count characters without the NUL. The largest, 1023, just fits Value's 1024 bytes
// with its NUL, so a higher limit needs a larger Value. A keyword passed to Read must be listed
// here, since Read uses the entry found without a null check.
constexpr ConnectKeyword kKeywords[] = {
    {"DSN", 255},      {"DRIVER", 63},    {"ServerDSN", 255}, {"Server", 255},     {"Service", 31},
    {"Charset", 31},   {"Audit", 511},    {"Quoting", 1023},  {"Bulkfetch", 1023}, {"Protocol", 1023},
    {"Options", 1023}, {"DbSpec", 1023},  {"UID", 31},        {"User", 31},        {"Password", 1023},
    {"PWD", 31},       {"Encrypt", 1023},
};

// A value read with its keyword's limit; present is false when the keyword is absent.
struct Value {
    char text[1024];
    bool present;
};

// Reads one keyword's value, with an empty text when it is absent. A keyword given with no value
// is still present, and the callers treat the two cases differently.
Value Read(const char* string, const char* keyword) {
    Value v;
    const ConnectKeyword* k = FindConnectKeyword(keyword);
    v.present = GetConnectStringValue(string, keyword, v.text, k->limit + 1) >= 0;
    if (!v.present)
        v.text[0] = '\0';
    return v;
}

// Copies a present value into a fixed field (the value already fits its keyword's limit).
void Take(const Value& v, char* field, size_t size) {
    // An absent keyword leaves the field alone, which is how a default or a data source setting
    // survives.
    if (!v.present || size == 0)
        return;
    const size_t n = strnlen(v.text, size - 1);
    std::memcpy(field, v.text, n);
    field[n] = '\0';
}

// Replaces the connection's options with a copy of text. An empty text changes nothing, and the
// old options stay in place if the memory for the copy cannot be had.
int32_t SetOptions(Connection& c, const char* text) {
    if (text[0] == '\0')
        return 0;
    const size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n]);
    if (!copy)
        return c.PostMemoryError(__FILE__, __LINE__);
    std::memcpy(copy.get(), text, n);
    c.options = std::move(copy);
    return 0;
}

// "yes" in any letter case sets the flag; any other text, an empty one included, clears it.
void SetPasswordRequired(Connection& c, const char* text) {
    if (strcasecmp(text, "yes") == 0)
        c.flags |= Connection::kPasswordRequired;
    else
        c.flags &= ~Connection::kPasswordRequired;
}

// A connection under this name has no section to read; it takes a DbSpec from the string instead
// of a user and password.
bool IsTemporary(const Connection& c) {
    return std::strcmp(c.data_source_name.Text(), kTemporaryDsn) == 0;
}

int32_t SetNames(Connection& c, const char* name) {
    if (!c.data_source_name.SetString(name) || !c.server_dsn.SetString(name))
        return c.PostMemoryError(__FILE__, __LINE__);
    return 0;
}

// Fills the settings from the data source's section, with the third argument of ReadDsnKey as the
// value for a missing key. Password here is a yes or no about needing one, not the password
// itself.
int32_t ReadSection(Connection& c, const char* dsn) {
    char value[1024];
    ReadDsnKey(dsn, "Server", "localhost", c.server, sizeof c.server);
    ReadDsnKey(dsn, "Service", "vrexodbc", c.service, sizeof c.service);
    ReadDsnKey(dsn, "User", "public", c.user, sizeof c.user);
    ReadDsnKey(dsn, "Charset", "ISO8859-1", c.charset, sizeof c.charset);
    ReadDsnKey(dsn, "Password", "no", value, sizeof value);
    SetPasswordRequired(c, value);
    ReadDsnKey(dsn, "Quoting", "0", value, sizeof value);
    c.quoting = ParseQuoting(value);
    ReadDsnKey(dsn, "Bulkfetch", "1", value, sizeof value);
    c.bulk_fetch = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    ReadDsnKey(dsn, "Protocol", GetDefaultProtocol(), value, sizeof value);
    c.protocol = ParseProtocol(value, "ODBC.INI: ");
    ReadDsnKey(dsn, "Options", "", value, sizeof value);
    return SetOptions(c, value);
}

// The reader skips white space before a value and ends an unbraced one at ";" or a double quote.
bool IsBlank(char ch) {
    // The cast matters: isspace is undefined for a negative char, which a character above 127 can
    // be.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

} // namespace

// Finds a keyword in any letter case, or gives null. The pointer leads into the static table, so
// nobody frees it.
const ConnectKeyword* FindConnectKeyword(const char* name) {
    for (const auto& k : kKeywords)
        if (strcasecmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

int32_t ReadDataSource(Connection& c, const char* string) {
    // A handle without an open session connects afresh, whatever it reached before.
    if (c.IsSessionOpen())
        return 0;
    c.ResetLoginSettings();
    c.driver_name[0] = '\0';
    // These defaults match the ones in ReadSection, so a string without a DSN starts from the same
    // server, service, user and character set.
    std::snprintf(c.server, sizeof c.server, "localhost");
    std::snprintf(c.service, sizeof c.service, "vrexodbc");
    std::snprintf(c.user, sizeof c.user, "public");
    std::snprintf(c.charset, sizeof c.charset, "ISO8859-1");
    c.flags &= ~Connection::kPasswordRequired;
    c.data_source_name.Clear();
    c.server_dsn.Clear();
    c.database_spec.Clear();
    const Value dsn = Read(string, "DSN");
    if (!dsn.present)
        return 0;
    if (SetNames(c, dsn.text) != 0)
        return -1;
    // The temporary name stands for no section, so the defaults above stay.
    if (IsTemporary(c))
        return 0;
    return ReadSection(c, c.data_source_name.Text());
}

// Applies the keywords that are present; the rest of the connection keeps what ReadDataSource gave
// it. Returns 0, or nonzero when memory runs out, with the settings applied up to then left in
// place.
int32_t ParseConnectString(Connection& c, const char* string) {
    const Value driver = Read(string, "DRIVER");
    if (driver.present) {
        Take(driver, c.driver_name, sizeof c.driver_name);
        // ServerDSN counts only beside DRIVER, where it replaces the names taken from DSN.
        const Value server_dsn = Read(string, "ServerDSN");
        if (server_dsn.present && SetNames(c, server_dsn.text) != 0)
            return -1;
    }
    Take(Read(string, "Server"), c.server, sizeof c.server);
    Take(Read(string, "Service"), c.service, sizeof c.service);
    Take(Read(string, "Charset"), c.charset, sizeof c.charset);
    Take(Read(string, "Audit"), c.audit, sizeof c.audit);
    const Value quoting = Read(string, "Quoting");
    if (quoting.present)
        c.quoting = ParseQuoting(quoting.text);
    const Value bulk = Read(string, "Bulkfetch");
    if (bulk.present)
        c.bulk_fetch = static_cast<int32_t>(std::strtol(bulk.text, nullptr, 10));
    const Value protocol = Read(string, "Protocol");
    if (protocol.present)
        c.protocol = ParseProtocol(protocol.text, "");
    const Value encrypt = Read(string, "Encrypt");
    if (encrypt.present)
        c.encrypt = strcasecmp(encrypt.text, "yes") == 0 ? 1 : 0;
    if (SetOptions(c, Read(string, "Options").text) != 0)
        return -1;
    c.database_spec.Clear();
    // A temporary data source ends here: UID, User, Password and PWD in the string are not looked
    // at.
    if (IsTemporary(c)) {
        const Value spec = Read(string, "DbSpec");
        if (spec.text[0] != '\0' && !c.database_spec.SetString(spec.text))
            return c.PostMemoryError(__FILE__, __LINE__);
        return 0;
    }
    const Value uid = Read(string, "UID");
    // UID wins over User when both are given: "UID=ann;User=bob" connects as ann.
    Take(uid.present ? uid : Read(string, "User"), c.user, sizeof c.user);
    const Value required = Read(string, "Password");
    // An absent or empty value keeps the data source's choice, hence the test of the text;
    // SetPasswordRequired would take an empty one as a no.
    if (required.text[0] != '\0')
        SetPasswordRequired(c, required.text);
    Value pwd = Read(string, "PWD");
    Take(pwd, c.password, sizeof c.password);
    // The local copy is wiped once the connection holds the password.
    explicit_bzero(pwd.text, sizeof pwd.text);
    return 0;
}

// Posts one error, for the first item missing in the order tested, and returns -1; returns 0 when
// the login can be tried. An empty password is an error just when one is required.
int32_t CheckConnectInfo(Connection& c) {
    const char* missing = nullptr;
    const bool required = (c.flags & Connection::kPasswordRequired) != 0;
    if (c.data_source_name.Length() == 0)
        missing = "missing data source name";
    else if (c.server[0] == '\0')
        missing = "missing server name";
    else if (c.service[0] == '\0')
        missing = "missing protocol service name";
    else if (c.user[0] == '\0')
        missing = "missing user name";
    else if (c.password[0] == '\0' && required)
        missing = "missing password";
    if (missing != nullptr) {
        c.PostError(SQL_ERROR, 3047, "IM007", missing, __FILE__, __LINE__);
        return -1;
    }
    // A password given without being required turns the flag on; MakeConnectString writes PWD
    // under that flag and would otherwise leave it out.
    if (c.password[0] != '\0')
        c.flags |= Connection::kPasswordRequired;
    return 0;
}

namespace {

// The value in braces, each "}" doubled: read back, it is exactly the text.
std::string BracedValue(const char* text) {
    // For example, a}b becomes {a}}b}.
    std::string out = "{";
    for (const char* p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '}')
            out += '}';
    }
    out += '}';
    return out;
}

// The value as the completed string writes it: braced when the reader would otherwise cut it,
// change it or read a further keyword out of it.
std::string ValueText(const char* text) {
    const size_t n = std::strlen(text);
    // The length test guards text[n - 1] against an empty text, which is returned unbraced. " ab"
    // becomes "{ ab}", since the reader would skip its leading blank.
    const bool blank_end = n != 0 && (IsBlank(text[0]) || IsBlank(text[n - 1]));
    if (blank_end || std::strpbrk(text, ";{}=\"") != nullptr)
        return BracedValue(text);
    return text;
}

} // namespace

int32_t MakeConnectString(Connection& c, String& out) {
    char number[16];
    bool ok = true;
    out.Clear();
    // After a failed append the later ones are skipped, and the single test at the end reports it.
    auto add = [&](const char* text) { ok = ok && out.Concatenate(text) != 0; };
    // A value goes in one piece, so that the braces keep its trailing blanks.
    auto add_value = [&](const char* text) { add(ValueText(text).c_str()); };
    // With a driver name the data source goes out as ServerDSN, the keyword ParseConnectString
    // reads beside DRIVER; without one it goes out as DSN.
    if (c.driver_name[0] != '\0') {
        add("DRIVER=");
        add(BracedValue(c.driver_name).c_str());
        add(";ServerDSN=");
    } else {
        add("DSN=");
    }
    add_value(c.data_source_name.Text());
    add(";Server=");
    add_value(c.server);
    add(";Service=");
    add_value(c.service);
    add(";Charset=");
    add_value(c.charset);
    if (c.audit[0] != '\0') {
        add(";Audit=");
        add_value(c.audit);
    }
    std::snprintf(number, sizeof number, "%d", c.quoting);
    add(";Quoting=");
    add(number);
    // Any value other than 0 is written as 1.
    add(c.bulk_fetch != 0 ? ";Bulkfetch=1" : ";Bulkfetch=0");
    // A protocol no setting named yet is the one the login will use.
    const int32_t protocol = c.protocol != -1 ? c.protocol : ParseProtocol(GetDefaultProtocol(), "");
    add(protocol == Connection::kProtocolA03 ? ";Protocol=A03" : ";Protocol=A02");
    if (c.options) {
        add(";Options=");
        add_value(c.options.get());
    }
    if (c.encrypt == 1)
        add(";Encrypt=Yes");
    // A temporary data source gets no user or password keywords, matching the early return in
    // ParseConnectString.
    if (c.data_source_name.Length() != 0 && !IsTemporary(c)) {
        const bool required = (c.flags & Connection::kPasswordRequired) != 0;
        add(";UID=");
        add_value(c.user);
        add(required ? ";Password=Yes" : ";Password=No");
        if (required) {
            add(";PWD=");
            std::string pwd = c.password[0] != '\0' ? ValueText(c.password) : ";";
            add(pwd.c_str());
            // The string built for the password is wiped before its memory is given back.
            explicit_bzero(pwd.data(), pwd.size());
        }
    }
    return ok ? 0 : c.PostMemoryError(__FILE__, __LINE__);
}

} // namespace vrexdrv
