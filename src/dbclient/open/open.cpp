// idb_open: connection attempts, the open request 3/1, the server's redirect and the schema root
// of the reply (see open.h).
#include "dbclient/idb.h"

#include <string>

#include "common/gdebug.h"
#include "dbclient/cache/cache_get.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/conn/server_name.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/control/settings.h"
#include "dbclient/open/context.h"
#include "dbclient/schema/root_unpack.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Redirects followed before the open gives up: a server pair redirecting to each other must not
// keep the caller forever.
constexpr int kMaxRedirects = 8;
// Bounds the position of the last slash, which equals the length of the server part: 255
// characters pass, 256 are refused.
constexpr size_t kMaxServerText = 256;

bool valid_open_mode(int mode) {
    return mode == 1 || mode == 3 || mode == 4 || mode == 8 || mode == 9 || mode == IDB_OPEN_INFO_ONLY;
}

void set_intrinsic(int32_t* status, int mode) {
    status[5] = IDB_OPEN_INTRINSIC;
    status[8] = mode;
}

// Frees the context and reports the recorded failure (or, with code != -1, that condition).
int give_up(idb_context* ctx, int32_t* status, int32_t code = -1) {
    // The context is gone after this call, so callers must return at once and not touch it or its
    // server again.
    idb__free_context(ctx);
    return idb__set_status(code, status);
}

} // namespace

int idb_open(const char* base, const char* password, int mode, int32_t* status) {
    set_intrinsic(status, mode);
    if (base == nullptr || *base == '\0')
        return idb__set_status(S_BADID, status);
    if (!valid_open_mode(mode))
        return idb__set_status(IDB_BAD_MODE, status);
    if (idb__init() != 0) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        return idb__set_status(-1, status);
    }
    std::string current = base;
    // Each round is a complete open on its own context. Attempt 0 uses the caller's text and later
    // rounds use the server's redirect text. Every path leaves the loop except a followed
    // redirect.
    for (int attempt = 0;; ++attempt) {
        // The last slash splits the text, so the server part may itself contain slashes: "a/b/c"
        // gives server "a/b" and name "c", while "a/" gives an empty name and is refused.
        const size_t slash = current.rfind('/');
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        if (name.empty())
            return idb__set_status(S_BADID, status);
        std::string host, service;
        if (slash != std::string::npos) {
            if (slash >= kMaxServerText)
                return idb__set_status(S_BADID, status);
            idb__parse_server(current.substr(0, slash).c_str(), nullptr, host, service);
        } else if (attempt == 0) {
            idb__parse_server(nullptr, nullptr, host, service); // the ZV_DBSERVER default
        } else {
            // A redirect without a server part does not go through the default used for the
            // caller's own text; it is resolved from the fixed arguments given here.
            idb__parse_server_default(0, "", nullptr, host, service);
        }
        if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_OPEN_INTRINSIC))) {
            gdebug_printf('P', 2, " host = \"%s\"", host.c_str());
            gdebug_printf('P', 2, " service = \"%s\"", service.c_str());
            gdebug_printf('P', 2, " db_name = \"%s\"", name.c_str());
            gdebug_printf('P', 2, " mode = %d", mode);
        }
        idb_context* ctx = idb__new_context(host.c_str(), service.c_str(), name.c_str(), status);
        // No context exists to free here. The failure has been recorded already, and code -1
        // copies it into the status array.
        if (ctx == nullptr)
            return idb__set_status(-1, status);
        set_intrinsic(status, mode); // the connection set-up may have used the status array
        idb_server* s = ctx->server;
        Buffer* b = ctx->client->buffer.get();
        idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_OPEN);
        Buffer_SetContext(b, idb__intrinsic_call(IDB_OPEN_INTRINSIC));
        Buffer_Put_str(b, name.c_str());
        // The capabilities are known only now that the connection exists. A server with the logon
        // capability gets an empty string in this field, as the connection logs on separately; the
        // field itself is always sent, which keeps the request layout the same.
        Buffer_Put_str(b, (s->capabilities & IDB_CAP_LOGON) || password == nullptr ? "" : password);
        Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
        if (idb__call_server(s) != 0)
            return give_up(ctx, status);
        // With this capability the reply starts with a redirect string, ahead of the status. It
        // must be read even when empty, or the status would be decoded from the wrong place.
        if (s->capabilities & IDB_CAP_REDIRECT) {
            const char* redirect = nullptr;
            if (Buffer_Get_cstr(b, &redirect) != 0) {
                IDB_REMOTE_FAIL(IDB_SUB_DECODE);
                return give_up(ctx, status);
            }
            if (*redirect != '\0') {
                std::string next;
                // The target is copied into a string of its own before the context is released and
                // the next round reuses the buffer. Running out of memory is turned into a
                // recorded failure, so the context is still freed and no exception leaves from
                // here.
                try {
                    next = redirect;
                } catch (const std::bad_alloc&) {
                    IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
                    return give_up(ctx, status);
                }
                idb__free_context(ctx);
                gdebug_printf('P', 2, "idb_open() redirected to \"%s\"", next.c_str());
                // Attempts 0 to 7 may each follow a redirect, which makes eight; a ninth, received
                // in attempt 8, fails. The context has been freed above, so the status is set
                // directly: give_up would free it a second time.
                if (attempt >= kMaxRedirects) {
                    IDB_REMOTE_FAIL(IDB_SUB_RECV);
                    return idb__set_status(-1, status);
                }
                current = std::move(next);
                continue;
            }
        }
        if (idb__get_status(b, status) != 0)
            return give_up(ctx, status);
        // The server refused the open. Its status array is handed on as received, since
        // idb__set_status would clear elements 4, 6, 7 and 9.
        if (status[0] != 0) {
            idb__last_status = status[0];
            idb__free_context(ctx);
            return -1;
        }
        // The schema root follows the status in the same buffer, so it has to be unpacked before
        // another request is built. On failure, freeing the context also releases the schema
        // reference.
        if (int sub = idb__unpack_root(b, &s->roots, &ctx->global); sub != 0) {
            IDB_REMOTE_FAIL(sub);
            return give_up(ctx, status);
        }
        ctx->server_dbid = status[9]; // kept in 32 bits; the requests carry it as i16
        ctx->open_mode = mode;
        gdebug_printf('P', 2, " dbid = %d (server dbid = %d)", static_cast<int>(ctx->dbid),
                      static_cast<int>(ctx->server_dbid));
        if (ctx->server->capabilities & IDB_CAP_BLOCK_READS)
            idb__cache_enable(ctx);
        idb__last_status = 0;
        // The caller gets the library's own number, which idb_close looks up; the server's number
        // is used only in requests.
        return static_cast<int>(ctx->dbid);
    }
}
