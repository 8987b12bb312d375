// zvdbsrv's logon requests, checked against the user list: 3/14 (legacy: the DES password text
// under the connection's challenge), 3/30 (salted, step 1: the user's logon form) and 3/31 (step
// 2: the MD5 challenge response over the user's derived key). Refusals are the conditions -3
// "User name not recognized" and -4 "Password does not match" in the status block, traced with
// their texts. The requests' password texts and responses are never written to the trace.
//
// Threads: single-threaded; called by the poll loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dbproto/conditions.h"
#include "zvdbsrv/requests.h"
#include "zvdbsrv/users.h"

// The logon form a 3/30 reply carries for the user: empty (open), {0} (MD5) or the 14-byte
// PBKDF2 form {1, 20, salt, count big-endian}.
std::vector<uint8_t> zv_logon_form(const ZvUser& user);

// Checks a legacy logon: 0, -3 or -4 (also for users without a plain password).
int32_t zv_check_legacy(const ZvUserList& users, std::string_view name, const char* challenge,
                        std::string_view cipher_text);

// Checks a salted logon's response: 0, -3 or -4.
int32_t zv_check_salted(const ZvUserList& users, std::string_view name, const char* challenge,
                        const uint8_t* response, std::size_t size);

// The refusal text of a condition, or null for 0.
const char* zv_logon_refusal_text(int32_t condition);

bool zv_logon_legacy(ZvRequestCtx& ctx);
bool zv_logon_step1(ZvRequestCtx& ctx);
bool zv_logon_step2(ZvRequestCtx& ctx);

// With the logon capability announced, a connection must log on before any database or scan
// request other than the logon and audit requests (audit records arrive before the logon).
bool zv_logon_allows(const ZvShared& shared, const ZvConn& conn, uint16_t req_class, uint16_t code);
