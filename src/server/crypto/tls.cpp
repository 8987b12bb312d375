// TLS server contexts and connections over the crypto layer's table.
#include "server/crypto/vrex_tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/socket.h>

#include <cerrno>
#include <new>
#include <string>

#include "common/gdebug.h"
#include "platform/text_file.h"
#include "server/crypto/enc_table.h"

struct TlsCtx {
    SSL_CTX* ctx = nullptr;
};
struct TlsConn {
    SSL* ssl = nullptr;
};

namespace {

// SSL_get_error results and library error codes that the layer tells apart.
constexpr int kSslErrorSsl = 1;
constexpr int kSslErrorSyscall = 5;
constexpr int kSslErrorZeroReturn = 6;
constexpr int kReasonUnexpectedEof = 294;
constexpr int kCtrlMode = 33;
constexpr long kModeAutoRetry = 4;
constexpr int kFiletypePem = 1;

// Whether a failed call means the peer went away: an empty error queue, an SSL error whose first
// queued error is an unexpected end of file, or a system-call error without a socket error.
bool peer_gone(int type, int saved_errno, unsigned long first) {
    if (first == 0 && type != kSslErrorSsl)
        return type == kSslErrorSyscall ? saved_errno == 0 : true;
    if (type == kSslErrorSsl)
        return first != 0 && ERR_GET_REASON(first) == kReasonUnexpectedEof;
    return false;
}

// Classifies a failed SSL call: 0 for the end of the stream (traced "%s: %s EOF"), -1 otherwise
// (reported). The error queue is empty afterwards.
int io_failure(TlsConn* conn, int rc, const char* op, const char* call, int site) {
    int saved_errno = errno;
    int type = enc_fn.SSL_get_error(conn->ssl, rc);
    unsigned long first = enc_fn.ERR_get_error();
    if (type == kSslErrorZeroReturn || peer_gone(type, saved_errno, first)) {
        enc_clear_errors();
        gdebug_printf('P', 2, "%s: %s EOF", op, call);
        return 0;
    }
    gdebug_printf('P', 2, "%s:%d: %s failed (%d)", op, site, call, type);
    if (type == kSslErrorSyscall)
        gdebug_syserr('P', 2, static_cast<unsigned>(saved_errno), call);
    if (first != 0)
        enc_report_from(2, op, site, call, first);
    return -1;
}

// Whether the file has a PEM block of a private key ("-----BEGIN ... PRIVATE KEY-----").
bool has_key_block(const char* file) {
    bool found = false;
    platform_read_lines(file, [&found](const std::string& line) {
        found = line.rfind("-----BEGIN ", 0) == 0 && line.find("PRIVATE KEY-----") != std::string::npos;
        return !found;
    });
    return found;
}

// Whether a failed key load means the file holds no PEM private key: the PEM reader's "no start
// line" as the first queued error; or, in OpenSSL 3, whose PEM reading goes through decoders, the
// decoders' "unsupported" for a file without a private-key block (the same error also stands for
// a damaged key block, which is a failure).
bool no_pem_key(unsigned long first, const char* file) {
    if (first == 0)
        return false;
    if (ERR_GET_LIB(first) == ERR_LIB_PEM && ERR_GET_REASON(first) == PEM_R_NO_START_LINE)
        return true;
    return ERR_GET_LIB(first) == ERR_LIB_OSSL_DECODER && ERR_GET_REASON(first) == ERR_R_UNSUPPORTED &&
           !has_key_block(file);
}

} // namespace

void TlsCtxDeleter::operator()(TlsCtx* ctx) const {
    if (ctx->ctx != nullptr && enc_fn.SSL_CTX_free != nullptr)
        enc_fn.SSL_CTX_free(ctx->ctx);
    delete ctx;
}

void TlsConnDeleter::operator()(TlsConn* conn) const {
    if (conn->ssl != nullptr && enc_fn.SSL_free != nullptr)
        enc_fn.SSL_free(conn->ssl);
    delete conn;
}

TlsCtxPtr vrex_tls__ctx_setup() {
    if (enc_fn.SSL_CTX_new == nullptr)
        return nullptr;
    const char* method_name =
        enc_fn.TLS_server_method != nullptr ? "TLS_server_method" : "SSLv23_server_method";
    auto method_fn =
        enc_fn.TLS_server_method != nullptr ? enc_fn.TLS_server_method : enc_fn.SSLv23_server_method;
    const SSL_METHOD* method = method_fn != nullptr ? method_fn() : nullptr;
    if (method == nullptr) {
        enc_report(0, "vrex_tls__ctx_setup", 1, method_name);
        return nullptr;
    }
    TlsCtxPtr handle(new (std::nothrow) TlsCtx);
    if (!handle)
        enc_panic_memory("vrex_tls__ctx_setup", 2);
    handle->ctx = enc_fn.SSL_CTX_new(method);
    if (handle->ctx == nullptr) {
        enc_report(0, "vrex_tls__ctx_setup", 3, "SSL_CTX_new");
        return nullptr;
    }
    enc_fn.SSL_CTX_ctrl(handle->ctx, kCtrlMode, kModeAutoRetry, nullptr);
    return handle;
}

void vrex_tls__ctx_free(TlsCtxPtr* ctx) {
    if (ctx != nullptr)
        ctx->reset();
}

int vrex_tls__ctx_set_cert_chain(TlsCtx* ctx, const char* file) {
    if (ctx == nullptr || file == nullptr || file[0] == '\0')
        return 1;
    if (enc_fn.SSL_CTX_use_certificate_chain_file(ctx->ctx, file) == 1)
        return 0;
    enc_report(0, "vrex_tls__ctx_set_cert_chain", 1, "SSL_CTX_use_certificate_chain_file");
    return -1;
}

int vrex_tls__ctx_set_private_key(TlsCtx* ctx, const char* file) {
    if (ctx == nullptr || file == nullptr || file[0] == '\0')
        return 1;
    if (enc_fn.SSL_CTX_use_PrivateKey_file(ctx->ctx, file, kFiletypePem) == 1)
        return 0;
    unsigned long first = enc_fn.ERR_get_error();
    if (no_pem_key(first, file)) {
        enc_clear_errors();
        return 1;
    }
    enc_report_from(0, "vrex_tls__ctx_set_private_key", 1, "SSL_CTX_use_PrivateKey_file", first);
    return -1;
}

int vrex_tls__connect(TlsCtx* ctx, TlsConnPtr* conn, int socket) {
    if (ctx == nullptr || conn == nullptr || enc_fn.SSL_new == nullptr)
        return -1;
    TlsConnPtr handle(new (std::nothrow) TlsConn);
    if (!handle)
        enc_panic_memory("vrex_tls__connect", 1);
    handle->ssl = enc_fn.SSL_new(ctx->ctx);
    if (handle->ssl == nullptr) {
        enc_report(2, "vrex_tls__connect", 2, "SSL_new");
        return -1;
    }
    if (enc_fn.SSL_set_fd(handle->ssl, socket) != 1) {
        enc_report(2, "vrex_tls__connect", 3, "SSL_set_fd");
        return -1;
    }
    errno = 0;
    int rc = enc_fn.SSL_accept(handle->ssl);
    if (rc != 1) {
        io_failure(handle.get(), rc, "vrex_tls__connect", "SSL_accept", 4);
        return -1;
    }
    *conn = std::move(handle);
    return 0;
}

void vrex_tls__conn_free(TlsConnPtr* conn) {
    if (conn != nullptr)
        conn->reset();
}

int vrex_tls__recv(TlsConn* conn, void* buf, int n) {
    if (conn == nullptr || buf == nullptr || n < 0)
        return -1;
    errno = 0;
    int rc = enc_fn.SSL_read(conn->ssl, buf, n);
    return rc > 0 ? rc : io_failure(conn, rc, "vrex_tls__recv", "SSL_read", 1);
}

int vrex_tls__send(TlsConn* conn, const void* buf, int n) {
    if (conn == nullptr || buf == nullptr || n < 0)
        return -1;
    errno = 0;
    int rc = enc_fn.SSL_write(conn->ssl, buf, n);
    return rc > 0 ? rc : io_failure(conn, rc, "vrex_tls__send", "SSL_write", 1);
}
