// Logon of one connection (legacy and salted) and the public idb_logon.
#include "dbclient/logon/logon.h"

#include <cstring>
#include <memory>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/status/intrinsics.h"
#include "dbproto/logon_response.h"

namespace {

// Logs a server connection on with the user and password held by its client. idb__logon skips
// servers without the capability and otherwise chooses between the single legacy request and the
// two-step salted exchange of idb_logon2a. Requests and replies go through the client's one
// buffer, so data from a reply must be used before the next request is built. Frames that carried
// password material are overwritten after the exchange. idb_logon itself only stores new
// credentials and marks the client for a new logon.
Buffer* buffer_of(const idb_server* s) {
    return s->client->buffer.get();
}

// An exchange failed: the last status goes into the caller's array.
int exchange_failed(int32_t* status) {
    status[0] = idb__last_status;
    status[9] = idb__last_subcode;
    return -1;
}

// Reports the failure both in the last status and in the caller's array, so the two agree.
int system_failure(int32_t* status) {
    idb__last_status = S_SYSTEM;
    idb__last_subcode = 12;
    gdebug_printf('I', 2, "S_SYSTEM (%d,%d), file %s:%d", S_SYSTEM, 12, idb__basename(__FILE__), __LINE__);
    status[0] = S_SYSTEM;
    status[9] = 12;
    return -1;
}

// Overwrites the frame just exchanged: it held a password text or a challenge response.
void wipe_sent_frame(idb_server* s) {
    Buffer* b = buffer_of(s);
    passwd_wipe(const_cast<uint8_t*>(Buffer_SendData(b)), Buffer_SendLength(b));
}

// Sends the request built in the buffer and reads the status block. 0 or -1 (status filled
// from the last status).
int exchange(idb_server* s, int32_t* status, bool secret) {
    // A result of 0 means only that a status block arrived; the server's verdict is in status[0],
    // which the callers look at next.
    int rc = idb__call_server(s);
    if (rc == 0)
        rc = idb__get_status(buffer_of(s), status);
    // Runs whether or not the call succeeded, so a failed exchange leaves no secret in the frame
    // either.
    if (secret)
        wipe_sent_frame(s);
    return rc == 0 ? 0 : exchange_failed(status);
}

int refuse_form(const idb_server* s, const uint8_t* form, uint32_t size, int32_t* status) {
    const char* user = s->client->user.c_str();
    // A form of one byte has no second byte to print, so form[1] is read only for longer ones.
    if (size == 1)
        gdebug_printf('P', 1, "idb__logon(%s) password has unsupported form %x", user, form[0]);
    else
        gdebug_printf('P', 1, "idb__logon(%s) password has unsupported form %x.%02d", user, form[0], form[1]);
    status[0] = IDB_LOGON_BAD_PASSWORD;
    idb__last_status = IDB_LOGON_BAD_PASSWORD;
    return IDB_LOGON_BAD_PASSWORD;
}

} // namespace

int idb__logon_legacy(idb_server* s, int32_t* status) {
    idb_client* c = s->client;
    std::unique_ptr<char[]> cipher;
    // Done before the request is started, so a failure here leaves no half-built request.
    if (idb__legacy_cipher(s->challenge.c_str(), c->password.c_str(), &cipher) != 0)
        return system_failure(status);
    Buffer* b = buffer_of(s);
    idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_LOGON_LEGACY);
    Buffer_SetContext(b, idb__intrinsic_call(IDB_LOGON_INTRINSIC));
    Buffer_Put_str(b, c->user.c_str());
    Buffer_Put_str(b, cipher.get());
    // The request holds its own copy by now, which exchange wipes later; this one must be
    // overwritten before its memory is released.
    passwd_wipe(cipher.get(), std::strlen(cipher.get()));
    cipher.reset();
    if (exchange(s, status, true) != 0)
        return -1;
    idb__last_status = status[0];
    return status[0];
}

int idb_logon2a(idb_server* s, int32_t* status) {
    idb_client* c = s->client;
    Buffer* b = buffer_of(s);
    idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_LOGON_STEP1);
    Buffer_SetContext(b, "idb_logon2a()");
    Buffer_Put_str(b, c->user.c_str());
    // The first step carries only the user name, so its frame needs no wiping.
    if (exchange(s, status, false) != 0)
        return -1;
    if (status[0] != 0)
        return status[0];

    const uint8_t* form = nullptr;
    uint32_t size = 0;
    // After the status block, the reply to the first step carries the form that says how to derive
    // the key from the password.
    if (Buffer_Get_obj(b, &form, &size) != 0) {
        IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        return exchange_failed(status);
    }
    LogonForm kind = idb__logon_form_kind(form, size);
    // No second step is wanted; status[0] is 0 here, so the logon counts as done.
    if (kind == LogonForm::kNone)
        return status[0];
    if (kind == LogonForm::kUnsupported)
        return refuse_form(s, form, size, status);

    // The form lies in the shared area: use it up before the next request is built there.
    uint8_t key[IDB_LOGON_KEY_MAX];
    uint8_t response[IDB_LOGON_RESPONSE_SIZE];
    int key_len = idb__logon_derive_key(form, size, c->password.c_str(), key);
    // The password itself is not sent: the response is computed from the derived key and this
    // connection's challenge.
    idb__logon_response(key, static_cast<std::size_t>(key_len), s->challenge.c_str(), response);
    // Clears the whole array, not just the key_len bytes in use.
    passwd_wipe(key, sizeof key);

    idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_LOGON_STEP2);
    Buffer_SetContext(b, "idb_logon2b()");
    Buffer_Put_str(b, c->user.c_str());
    if (uint8_t* obj = Buffer_Put_obj(b, IDB_LOGON_RESPONSE_SIZE))
        std::memcpy(obj, response, sizeof response);
    passwd_wipe(response, sizeof response);
    if (exchange(s, status, true) != 0)
        return -1;
    idb__last_status = status[0];
    return status[0];
}

int idb__logon(idb_server* s, int32_t* status) {
    if (!(s->capabilities & IDB_CAP_LOGON)) {
        gdebug_printf('P', 1, "idb__logon() note: server does not have logon capabilities, server_id=%d",
                      static_cast<int>(s->server_id));
        // The caller's status array must have room for ten elements.
        for (int i = 0; i < 10; ++i)
            status[i] = 0;
        idb__last_status = 0;
        return 0;
    }
    if (idb__trace_call('P', 2, "idb__logon()"))
        gdebug_printf('P', 2, " user = \"%s\"", s->client->user.c_str());
    // Filled in ahead of the request because the failure paths in this code write only elements 0
    // and 9.
    status[5] = IDB_LOGON_INTRINSIC;
    status[8] = 0;
    // Revision 20 still uses the legacy logon; 21 is the first to use the salted one.
    return s->protocol_revision > 20 ? idb_logon2a(s, status) : idb__logon_legacy(s, status);
}

int idb_logon(const char* user, const char* password) {
    if (idb__init() != 0)
        return -1;
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_LOGON_INTRINSIC)))
        gdebug_printf('P', 2, " user = \"%s\"", user != nullptr ? user : "");
    idb_client* c = idb__get_client(true);
    // The credentials are stored before the client is marked, so a failure here returns without
    // asking for a new logon.
    if (c == nullptr || idb__set_credentials(c, user, password) != 0)
        return -1;
    idb__mark_relogon(c);
    return 0;
}
