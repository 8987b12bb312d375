// vrex_tls: the server side of TLS for the HTTPS status page, through the crypto layer's table
// (vrex_enc.h must be initialised and available). Contexts and connections are opaque handles
// owned by the caller; free them before the layer is cleaned up. The library's default protocol
// range and security level are kept. Trace lines are letter P.
//
// Threads: one context is set up by one thread; each connection is used by one thread at a time
// (the listener serves HTTPS on its poll thread).
#pragma once

#include <memory>

struct TlsCtx;
struct TlsConn;
struct TlsCtxDeleter {
    void operator()(TlsCtx* ctx) const;
};
struct TlsConnDeleter {
    void operator()(TlsConn* conn) const;
};
using TlsCtxPtr = std::unique_ptr<TlsCtx, TlsCtxDeleter>;
using TlsConnPtr = std::unique_ptr<TlsConn, TlsConnDeleter>;

// A server context (auto-retry mode), or null.
TlsCtxPtr vrex_tls__ctx_setup();
// Frees the context and sets the pointer to null.
void vrex_tls__ctx_free(TlsCtxPtr* ctx);
// Loads the certificate chain (PEM): 0, -1 failed (reported), 1 when ctx or file is missing.
int vrex_tls__ctx_set_cert_chain(TlsCtx* ctx, const char* file);
// Loads the private key (PEM): 0, -1 failed (reported), 1 when ctx or file is missing or the file
// holds no PEM private key.
int vrex_tls__ctx_set_private_key(TlsCtx* ctx, const char* file);
// Runs the TLS accept on a connected socket: 0 and the connection, or -1 (a peer that went away is
// traced quietly).
int vrex_tls__connect(TlsCtx* ctx, TlsConnPtr* conn, int socket);
// Frees the connection (the socket stays open) and sets the pointer to null.
void vrex_tls__conn_free(TlsConnPtr* conn);
// Reads or writes up to n bytes: the count (> 0), 0 at the end of the stream, -1 on failure.
int vrex_tls__recv(TlsConn* conn, void* buf, int n);
int vrex_tls__send(TlsConn* conn, const void* buf, int n);
