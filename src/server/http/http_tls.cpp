// The HTTPS context of the status page, made once at start from the configured certificate chain
// and key.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/http/http_state.h"

void http_tls_setup() {
    HttpSettings& st = http_settings();
    Config* config = st.config;
    // Each early return leaves tls_ctx null, which is how http_tls_ready knows that HTTPS is off.
    if (config == nullptr || config->tls_cert_chain_file().empty()) {
        gdebug_printf('H', 0, "TLS is not configured - HTTPS status disabled");
        return;
    }
    if (!vrex_enc__available()) {
        gdebug_printf('H', 0, "TLS is not supported - HTTPS status disabled");
        return;
    }
    const std::string chain = config->tls_cert_chain_file();
    // Without a key file of its own, the key is looked for in the chain file, which must then hold
    // both.
    const std::string key = config->tls_cert_key_file().empty() ? chain : config->tls_cert_key_file();
    // A file that cannot be read is named with its reason (the crypto library's codes name none).
    const std::pair<const char*, const std::string*> files[] = {{"TLSCertChainFile", &chain},
                                                                {"TLSCertKeyFile", &key}};
    for (const auto& [setting, path] : files) {
        if (access(path->c_str(), R_OK) != 0) {
            // Kept at once, since later calls may change errno.
            int err = errno;
            gdebug_printf('H', 0, "%s '%s': %s - HTTPS status disabled", setting, path->c_str(),
                          gdebug_syserr_text(static_cast<unsigned>(err)));
            return;
        }
    }
    st.tls_ctx = vrex_tls__ctx_setup();
    // The first step that fails skips the rest and drops the whole context, so a context with a
    // key but no chain never stays in use. The check below relies on the free leaving the pointer
    // null, so that this failure is logged too.
    if (st.tls_ctx && (vrex_tls__ctx_set_private_key(st.tls_ctx.get(), key.c_str()) != 0 ||
                       vrex_tls__ctx_set_cert_chain(st.tls_ctx.get(), chain.c_str()) != 0))
        vrex_tls__ctx_free(&st.tls_ctx);
    if (!st.tls_ctx)
        gdebug_printf('H', 0, "TLS initialization failed - HTTPS status disabled");
}

bool http_tls_ready() {
    return http_settings().tls_ctx != nullptr;
}

void http_tls_cleanup() {
    // The connection threads read this pointer without a lock, so they must have ended before this
    // runs.
    vrex_tls__ctx_free(&http_settings().tls_ctx);
}
