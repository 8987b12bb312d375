// Fuzz entry of the connection-string reader and the completed string.
#include "fuzz/driver/connect_fuzz.h"

#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/base/counted_string.h"
#include "driver/connect/connect_string.h"
#include "driver/connect/dsn_settings.h"
#include "driver/handles/connection.h"
#include "fuzz/fuzz_check.h"

namespace {

using vrexdrv::Connection;

constexpr const char* kKeywords[] = {"DSN",   "DRIVER",  "ServerDSN", "Server",   "Service", "Charset",
                                     "Audit", "Quoting", "Bulkfetch", "Protocol", "Options", "DbSpec",
                                     "UID",   "User",    "Password",  "PWD",      "Encrypt"};

// An empty installer folder for the process, removed at exit.
struct Scratch {
    // Stays empty when the folder could not be made; the fuzz entry and the destructor both test
    // for that.
    std::string dir;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vrex-connfuzz-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so tmpl holds the real path afterwards.
        if (mkdtemp(tmpl.data()) == nullptr)
            return;
        dir = tmpl;
        // Must be set before the first data source is read. The two ini paths name files that are
        // not created here, so no section is found.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
        setenv("VREXODBC_INI", (dir + "/vrexodbc.ini").c_str(), 1);
    }
    ~Scratch() {
        if (!dir.empty())
            rmdir(dir.c_str());
    }
};

// A null pointer and an empty string count as the same text.
bool same_text(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// A protocol of -1 stands for none chosen and takes the default, so a connection that names the
// default protocol equals one that leaves it out.
int resolved_protocol(const Connection& c) {
    return c.protocol != -1 ? c.protocol : vrexdrv::ParseProtocol(vrexdrv::GetDefaultProtocol(), "");
}

// Empty when the string could not be made, which the caller checks for.
std::string completed(Connection& c) {
    vrexdrv::String out;
    if (vrexdrv::MakeConnectString(c, out) != 0)
        return {};
    return out.Text();
}

int check_keyword_values(const char* string) {
    // Larger than the longest value accepted below, so the limit of 1023 is tested on its own and
    // not imposed by the buffer.
    char value[1100];
    for (const char* keyword : kKeywords) {
        int32_t n = vrexdrv::GetConnectStringValue(string, keyword, value, sizeof value);
        FUZZ_CHECK(n >= -1 && n <= 1023);
        // With -1 there is no value to measure. Otherwise the length must match the answer, which
        // a NUL inside the value would break.
        if (n >= 0)
            FUZZ_CHECK(std::strlen(value) == static_cast<size_t>(n));
    }
    return 0;
}

} // namespace

std::string connect_settings_difference(const Connection& a, const Connection& b) {
    const struct {
        const char* name;
        const char* a;
        const char* b;
    } texts[] = {
        {"driver name", a.driver_name, b.driver_name},
        {"data source name", a.data_source_name.Text(), b.data_source_name.Text()},
        {"server data source name", a.server_dsn.Text(), b.server_dsn.Text()},
        {"server", a.server, b.server},
        {"service", a.service, b.service},
        {"user", a.user, b.user},
        {"password", a.password, b.password},
        {"character set", a.charset, b.charset},
        {"audit", a.audit, b.audit},
        {"options", a.options.get(), b.options.get()},
    };
    for (const auto& t : texts)
        if (!same_text(t.a, t.b))
            return std::string(t.name) + ": \"" + (t.a != nullptr ? t.a : "") + "\" against \"" +
                   (t.b != nullptr ? t.b : "") + "\"";
    // same_text cannot tell null options from empty ones, so their presence is compared
    // separately.
    if ((a.options == nullptr) != (b.options == nullptr))
        return "options given in one only";
    if (a.quoting != b.quoting)
        return "quoting " + std::to_string(a.quoting) + " against " + std::to_string(b.quoting);
    // Only zero against nonzero counts: 1 and 50 are equal here, 0 and 50 differ.
    if ((a.bulk_fetch != 0) != (b.bulk_fetch != 0))
        return "bulk fetch";
    if (resolved_protocol(a) != resolved_protocol(b))
        return "protocol";
    // Only a required encryption is written back; without it the data source decides again.
    if ((a.encrypt == 1) != (b.encrypt == 1))
        return "encrypt " + std::to_string(a.encrypt) + " against " + std::to_string(b.encrypt);
    if ((a.flags & Connection::kPasswordRequired) != (b.flags & Connection::kPasswordRequired))
        return "password-required flag";
    return {};
}

int connect_apply_string(Connection& c, const char* string) {
    // The string is passed to both steps, first to find the data source and then for its own
    // keywords; a failure in the first skips the second.
    if (vrexdrv::ReadDataSource(c, string) != 0)
        return -1;
    return vrexdrv::ParseConnectString(c, string);
}

int fuzz_connect_string(const uint8_t* data, size_t size) {
    // Built on the first call and kept until exit, so all inputs share one folder and the
    // environment is set before any connection reads it.
    static Scratch scratch;
    if (scratch.dir.empty())
        return 0;
    std::unique_ptr<char[]> string = fuzz_terminated_copy(data, size);
    // Runs on every input, before the filter below drops strings whose settings are incomplete.
    if (check_keyword_values(string.get()) != 0)
        return 0;

    // As SQLDriverConnect without a dialog: only a complete set of settings is completed.
    Connection first(nullptr);
    // A string that cannot be applied or lacks settings is an ordinary outcome for arbitrary
    // input, so it ends the run without a finding.
    if (connect_apply_string(first, string.get()) != 0 || vrexdrv::CheckConnectInfo(first) != 0)
        return 0;
    const std::string out = completed(first);
    FUZZ_CHECK(!out.empty());
    // A new connection, so that nothing carries over from first and each setting must come from
    // the completed string or the data source.
    Connection again(nullptr);
    FUZZ_CHECK(connect_apply_string(again, out.c_str()) == 0);
    FUZZ_CHECK(vrexdrv::CheckConnectInfo(again) == 0);
    // Catches a setting lost on the way: a password missing from out would be absent in again and
    // reported by name.
    FUZZ_CHECK(connect_settings_difference(first, again).empty());
    // Comparing the strings as well catches a difference in form that leaves the settings equal,
    // such as another order of keywords.
    FUZZ_CHECK(completed(again) == out);
    return 0;
}
