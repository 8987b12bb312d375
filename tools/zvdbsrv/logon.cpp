// zvdbsrv's logon requests (see logon.h).
#include "zvdbsrv/logon.h"

#include <cstring>
#include <memory>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "dbproto/logon_response.h"
#include "dbproto/protocol.h"
#include "zvdbsrv/wire.h"

namespace {

// Compares without an early exit, so the time taken tells nothing about where bytes differ.
bool same_bytes(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i)
        diff |= x[i] ^ y[i];
    return diff == 0;
}

const char* challenge_of(const ZvRequestCtx& ctx) {
    return ctx.shared.options.challenge.c_str();
}

// Replies with the condition and records the outcome on the connection.
void answer(ZvRequestCtx& ctx, const char* name, int32_t condition) {
    // A refusal also ends an earlier logon of this connection: logged_on goes false and user is
    // cleared.
    ZvConnLogon& l = ctx.conn.logon;
    l.logged_on = condition == 0;
    l.user = condition == 0 ? std::string(name) : std::string();
    if (condition == 0)
        gdebug_printf('D', 1, "conn %u: logged on as \"%s\"", ctx.conn.id, name);
    else
        gdebug_printf('D', 1, "conn %u: logon of \"%s\" refused: %s", ctx.conn.id, name,
                      zv_logon_refusal_text(condition));
    zv_reply_condition(ctx, condition);
}

} // namespace

// An empty result tells zv_logon_step1 that no second step is needed; any other is sent to the
// client as it stands.
std::vector<uint8_t> zv_logon_form(const ZvUser& u) {
    switch (u.form) {
    case ZvUserForm::kOpen:
        return {};
    case ZvUserForm::kRaw:
        return u.raw_form;
    case ZvUserForm::kPassword:
    case ZvUserForm::kMd5:
        return {0};
    case ZvUserForm::kPbkdf2: {
        // Two lead bytes, the salt, then the iteration count with its high byte first: 1000
        // becomes 00 00 03 E8. An 8-byte salt makes up the 14 bytes.
        std::vector<uint8_t> f = {1, 20};
        f.insert(f.end(), u.salt, u.salt + sizeof u.salt);
        for (int shift = 24; shift >= 0; shift -= 8)
            f.push_back(static_cast<uint8_t>(u.iterations >> shift));
        return f;
    }
    }
    return {};
}

const char* zv_logon_refusal_text(int32_t condition) {
    switch (condition) {
    case 0:
        return nullptr;
    case IDB_LOGON_UNKNOWN_USER:
        return "User name not recognized";
    // Any other nonzero condition gets the password text, so answer() has a text to trace for each
    // refusal.
    default:
        return "Password does not match";
    }
}

// Works out the cipher text the client should have sent from the stored password and the
// challenge, then compares the two; the sent text is not deciphered.
int32_t zv_check_legacy(const ZvUserList& users, std::string_view name, const char* challenge,
                        std::string_view cipher_text) {
    const ZvUser* u = zv_find_user(users, name);
    if (u == nullptr)
        return IDB_LOGON_UNKNOWN_USER;
    if (u->form != ZvUserForm::kPassword)
        return IDB_LOGON_BAD_PASSWORD;
    std::unique_ptr<char[]> expected;
    if (idb__legacy_cipher(challenge, u->password.c_str(), &expected) != 0)
        return IDB_LOGON_BAD_PASSWORD;
    std::size_t n = std::strlen(expected.get());
    // The lengths are compared first, as same_bytes reads n bytes from both sides.
    bool ok = n == cipher_text.size() && same_bytes(expected.get(), cipher_text.data(), n);
    // The wipe has to come after the comparison and before unique_ptr frees the memory.
    passwd_wipe(expected.get(), n);
    return ok ? 0 : IDB_LOGON_BAD_PASSWORD;
}

int32_t zv_check_salted(const ZvUserList& users, std::string_view name, const char* challenge,
                        const uint8_t* response, std::size_t size) {
    const ZvUser* u = zv_find_user(users, name);
    if (u == nullptr)
        return IDB_LOGON_UNKNOWN_USER;
    // With key_len 0 there is no derived key to compute a response from. The size test keeps
    // same_bytes within the response.
    if (u->key_len == 0 || size != IDB_LOGON_RESPONSE_SIZE)
        return IDB_LOGON_BAD_PASSWORD;
    uint8_t expected[IDB_LOGON_RESPONSE_SIZE];
    idb__logon_response(u->key, u->key_len, challenge, expected);
    bool ok = same_bytes(expected, response, sizeof expected);
    passwd_wipe(expected, sizeof expected);
    return ok ? 0 : IDB_LOGON_BAD_PASSWORD;
}

// Reads both strings before checking the request; one that fails the check returns false with the
// logon state left as it was.
bool zv_logon_legacy(ZvRequestCtx& ctx) {
    const char* name = "";
    const char* cipher = "";
    Buffer_Get_cstr(ctx.b, &name);
    Buffer_Get_cstr(ctx.b, &cipher);
    if (!zv_request_done(ctx.b))
        return false;
    answer(ctx, name, zv_check_legacy(ctx.shared.users, name, challenge_of(ctx), cipher));
    return true;
}

bool zv_logon_step1(ZvRequestCtx& ctx) {
    const char* name = "";
    Buffer_Get_cstr(ctx.b, &name);
    if (!zv_request_done(ctx.b))
        return false;
    ZvConnLogon& l = ctx.conn.logon;
    // Drops a step 1 still open for an earlier name, whatever becomes of this one.
    l.pending.clear();
    const ZvUser* u = zv_find_user(ctx.shared.users, name);
    if (u == nullptr) {
        answer(ctx, name, IDB_LOGON_UNKNOWN_USER);
        return true;
    }
    std::vector<uint8_t> form = zv_logon_form(*u);
    if (form.empty()) {
        answer(ctx, name, 0);
    } else {
        // Condition 0 here only invites step 2: the connection counts as logged off, even if it
        // was logged on before, until a logon succeeds.
        l.logged_on = false;
        l.user.clear();
        l.pending = name;
        gdebug_printf('D', 2, "conn %u: logon of \"%s\" asks for step 2 (form of %zu bytes)", ctx.conn.id,
                      name, form.size());
        zv_reply_condition(ctx, 0);
    }
    // The form follows the condition in the reply, so it is put after it; an open user gets an
    // object of length 0.
    if (uint8_t* p = Buffer_Put_obj(ctx.b, static_cast<uint32_t>(form.size())); p != nullptr && !form.empty())
        std::memcpy(p, form.data(), form.size());
    return true;
}

bool zv_logon_step2(ZvRequestCtx& ctx) {
    const char* name = "";
    const uint8_t* response = nullptr;
    uint32_t size = 0;
    Buffer_Get_cstr(ctx.b, &name);
    Buffer_Get_obj(ctx.b, &response, &size);
    // A response of the wrong size fails the request itself instead of drawing a condition, and
    // leaves pending untouched.
    if (!zv_request_done(ctx.b) || size != IDB_LOGON_RESPONSE_SIZE)
        return false;
    ZvConnLogon& l = ctx.conn.logon;
    int32_t condition = zv_find_user(ctx.shared.users, name) == nullptr ? IDB_LOGON_UNKNOWN_USER
                        : l.pending != name
                            ? IDB_LOGON_BAD_PASSWORD // no step 1 for this user
                            : zv_check_salted(ctx.shared.users, name, challenge_of(ctx), response, size);
    // Each step 1 is good for one checked step 2: after a wrong response the client must start
    // again at step 1.
    l.pending.clear();
    answer(ctx, name, condition);
    return true;
}

// The gate closes only with the capability set and nobody logged on; request classes other than
// database and scan pass even then.
bool zv_logon_allows(const ZvShared& shared, const ZvConn& conn, uint16_t req_class, uint16_t code) {
    if (!(shared.options.capabilities & IDB_CAP_LOGON) || conn.logon.logged_on)
        return true;
    if (req_class == IDB_CLASS_DATABASE)
        return code == IDB_REQ_LOGON_LEGACY || code == IDB_REQ_LOGON_STEP1 || code == IDB_REQ_LOGON_STEP2 ||
               code == IDB_REQ_AUDIT;
    return req_class != IDB_CLASS_SCAN;
}
