// Engine access for the language-runtime host: start and end, statement texts, the trace flags and
// log file, and the explanation of the last failure.

#include "report/mgmt/api.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "report/format/outdev.h"
#include "report/mgmt/api_current.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/errmgr.h"
#include "report/odbc/session.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Failure messages are explained line by line, each cut to what this buffer holds.
constexpr int kExplainLine = 256;

// The explanation as it grows: an append that does not fit makes room for itself and 81 bytes
// more, so a long list of items is not copied once per line.
struct MsgBuf {
    std::string text;
};

__attribute__((format(printf, 2, 3))) void msgbuf_append(MsgBuf& buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const std::size_t used = buf.text.size();
        const std::size_t need = used + static_cast<std::size_t>(n) + 1;
        if (need > buf.text.capacity())
            buf.text.reserve(need + 81);
        buf.text.resize(used + static_cast<std::size_t>(n));
        std::vsnprintf(buf.text.data() + used, static_cast<std::size_t>(n) + 1, fmt, again);
    }
    va_end(again);
}

void explain_item(MsgBuf& buf, const DbErrMgr& err, int idx) {
    if (err.HasSqlState(idx)) {
        msgbuf_append(buf, "SQL state         : %s\n", err.SqlState(idx));
        const int code = err.SqlCode(idx);
        if (const char* name = odbc_return_name(code))
            msgbuf_append(buf, "native error code : %d (%s)\n", code, name);
        else
            msgbuf_append(buf, "native error code : %d\n", code);
    }
    char line[kExplainLine];
    for (int i = 0; i < err.LineCount(idx); ++i) {
        if (err.GetLine(line, sizeof line, idx, i) != nullptr)
            msgbuf_append(buf, "%s\n", line);
    }
}

} // namespace

int api_fail(int status, const char* msg, const char* file, int line) {
    if (qsession == nullptr) {
        q_status = status;
        return status;
    }
    DbErrMgr& err = qsession->Err();
    err.SetFailure(status, file, line);
    if (msg != nullptr)
        err.Add(msg);
    return status;
}

int api_init() {
    q_status = 0;
    debug_init("*0", stderr);
    int rc = engine_init(nullptr, nullptr);
    // Without a session there are no devices; the caller gives up on a non-zero start.
    if (qsession != nullptr && qsession->Valid()) {
        qdev_out = std::make_unique<OutDev>();
        qdev_out->OpenAPI();
    }
    return rc;
}

void api_exit() {
    q_status = 0;
    engine_exit();
}

int api_exec(const char* text, int length) {
    RPT_ASSERT(qsession != nullptr);
    if (text == nullptr || length < 0)
        length = 0;
    exec_string(text, length);
    return exec_run();
}

int api_explain(char* buf, int size, int /*mode*/) {
    MsgBuf msg;
    const DbErrMgr* err = qsession != nullptr ? &qsession->Err() : nullptr;
    msgbuf_append(msg, "Vrex operation failed: Status %d\n", err != nullptr ? err->ErrCode() : q_status);
    for (int i = 0; err != nullptr && i < err->ItemCount(); ++i)
        explain_item(msg, *err, i);
    if (buf == nullptr || size <= 0)
        return 0;
    const std::size_t n = std::min(msg.text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buf, msg.text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

int api_set_debug(const char* flags) {
    debug_set_flags(flags != nullptr ? flags : "");
    return 0;
}

int api_set_logfile(const char* path) {
    q_status = 0;
    errno = 0;
    std::FILE* fp = path != nullptr && path[0] != '\0' ? std::fopen(path, "a") : nullptr;
    if (fp == nullptr) {
        const int err = errno;
        api_fail(API_FILE_ERROR, "Unable to open file:", __FILE__, __LINE__);
        if (qsession != nullptr) {
            qsession->Err().Add(path != nullptr ? path : "");
            if (err != 0)
                qsession->Err().Add(std::strerror(err));
        }
        return q_status;
    }
    debug_set_output(fp);
    return 0;
}

} // namespace rpt
