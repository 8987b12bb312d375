// The host's calls that the command and the report tests make again and again, each built into the
// block, called, and read back.
#include "zvcall/zvcall.h"

namespace zvcall {

namespace {

// The host formats heading and report lines in a buffer of this size.
constexpr uint32_t kLineCapacity = 4096;

// Calls what the block holds and reads the status argument and, when asked, a text argument.
CallOutcome finish(CallBlock& block, Host& host, int status_arg, int text_arg, std::string* text,
                   int timeout_ms) {
    CallOutcome out;
    out.status = host.call(block, timeout_ms);
    if (out.status != ZV_OK)
        return out;
    out.result = block.result();
    if (status_arg > 0 && block.get_int(status_arg, 0, &out.engine) != ZV_OK)
        out.status = ZV_ERR_ARGUMENT;
    if (text_arg > 0 && block.get_string(text_arg, 0, text) != ZV_OK)
        out.status = ZV_ERR_ARGUMENT;
    return out;
}

// The first failure of a row of block writes.
int first_failure(std::initializer_list<int> statuses) {
    for (int s : statuses)
        if (s != ZV_OK)
            return s;
    return ZV_OK;
}

} // namespace

CallOutcome zv_exec(CallBlock& block, Host& host, std::string_view statement, int timeout_ms) {
    int st = 0;
    int rc = first_failure({block.begin("Exec"),
                            block.add_string(statement, static_cast<uint32_t>(statement.size()), false),
                            block.add_int(0, true, &st)});
    if (rc != ZV_OK)
        return CallOutcome{rc, 0, 0};
    return finish(block, host, st, 0, nullptr, timeout_ms);
}

CallOutcome zv_hdrline(CallBlock& block, Host& host, int32_t line, std::string* text, int timeout_ms) {
    int tx = 0, st = 0;
    int rc = first_failure({block.begin("Hdrline"), block.add_int(line, false),
                            block.add_string("", kLineCapacity, true, &tx), block.add_int(0, true, &st)});
    if (rc != ZV_OK)
        return CallOutcome{rc, 0, 0};
    return finish(block, host, st, tx, text, timeout_ms);
}

CallOutcome zv_nextrow(CallBlock& block, Host& host, std::string* text, int timeout_ms) {
    int tx = 0, st = 0;
    int rc = first_failure({block.begin("Nextrow"), block.add_string("", kLineCapacity, true, &tx),
                            block.add_int(0, true, &st)});
    if (rc != ZV_OK)
        return CallOutcome{rc, 0, 0};
    return finish(block, host, st, tx, text, timeout_ms);
}

CallOutcome zv_explain(CallBlock& block, Host& host, uint32_t capacity, std::string* text, int timeout_ms) {
    int tx = 0;
    int rc = first_failure(
        {block.begin("Explain"), block.add_string("", capacity, true, &tx), block.add_int(0, false)});
    if (rc != ZV_OK)
        return CallOutcome{rc, 0, 0};
    return finish(block, host, 0, tx, text, timeout_ms);
}

} // namespace zvcall
