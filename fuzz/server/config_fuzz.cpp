// Fuzz entry of Config::Setup over random [config] sections.
#include "fuzz/server/config_fuzz.h"

#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/server/scratch.h"
#include "server/config/config.h"

namespace {

// The suffix runs from the first '/' to the end: "3050/46" needs CFG_FAMILY_BOTH, while "3050/4/6"
// matches no suffix and fails.
bool service_ok(const CfgService& s) {
    std::size_t slash = s.text.find('/');
    if (slash == std::string::npos)
        return s.family == CFG_FAMILY_ANY;
    std::string suffix = s.text.substr(slash);
    return (suffix == "/4" && s.family == CFG_FAMILY_IPV4) ||
           (suffix == "/6" && s.family == CFG_FAMILY_IPV6) ||
           (suffix == "/46" && s.family == CFG_FAMILY_BOTH);
}

} // namespace

int fuzz_config_file(const uint8_t* data, size_t size) {
    static FuzzScratch scratch("vrex-cfgfuzz");
    // Written once, as these two files stay empty; only odbc.cfg is replaced for each input.
    static const bool ready = scratch.write("odbc.dsn", "") && scratch.write("odbc.user", "");
    if (!ready)
        return 0;
    std::string text = "[config]\n";
    for (size_t i = 0; i < size; ++i)
        text += data[i] == '[' ? '(' : static_cast<char>(data[i]);
    std::string path = scratch.path("odbc.cfg");
    if (!scratch.write("odbc.cfg", text))
        return 0;

    Config cfg;
    int rc = cfg.Setup(path.c_str());
    FUZZ_CHECK(rc == 0 || rc == 1);
    // This and the other checks without an rc == 1 alternative have to hold for a refused
    // configuration too.
    FUZZ_CHECK(service_ok(cfg.service()) && service_ok(cfg.http_service()) &&
               service_ok(cfg.https_service()));
    FUZZ_CHECK(!cfg.service().text.empty());
    // Relies on CFG_SECURITY_ODBC being the lowest and CFG_SECURITY_LDAP the highest of the
    // security values.
    FUZZ_CHECK(cfg.security() >= CFG_SECURITY_ODBC && cfg.security() <= CFG_SECURITY_LDAP);
    FUZZ_CHECK(cfg.panic() == 0 || cfg.panic() == 1);
    FUZZ_CHECK(cfg.use_keep_alive() == 0 || cfg.use_keep_alive() == 1);
    FUZZ_CHECK(cfg.no_dns() == 0 || cfg.no_dns() == 1);
    FUZZ_CHECK(cfg.ldap_timeout() >= 0);
    // The late defaults come with a successful Finish (a missing user file stops it first).
    FUZZ_CHECK(rc == 1 || (!cfg.tmp_dir().empty() && !cfg.charset().empty() && !cfg.array_sep().empty()));
    FUZZ_CHECK(rc == 1 || !cfg.log_flags().empty());
    FUZZ_CHECK(!cfg.lang().empty() && !cfg.messages().empty());
    FUZZ_CHECK(!cfg.ldap_bind_dn().empty() && !cfg.ldap_user_match().empty() &&
               !cfg.ldap_group_attr().empty());
    FUZZ_CHECK(!cfg.log_file_mark() && !cfg.log_flags_mark());
    // No section besides [config] can open, so the sizes must be exactly 1024 and 128 and both
    // rule lists must stay null.
    FUZZ_CHECK(cfg.rsa_exchange_key_size() == 1024 && cfg.aes_session_key_size() == 128);
    FUZZ_CHECK(cfg.access() == nullptr && cfg.encryption() == nullptr);
    // The data-source file needs to be open only after a successful Setup; 0 passes as a handle.
    FUZZ_CHECK(rc == 1 || cfg.dsn_handle() >= 0);
    return 0;
}
