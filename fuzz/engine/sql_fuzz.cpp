// Fuzz entry of SQL text through prepare and through execute-and-fetch.
#include "fuzz/engine/sql_fuzz.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/standin.h"

namespace {

constexpr int kMaxRows = 64;

// A panic stops the process: tell the fuzzer which text it was.
void report_panic(const char* text, const char* source_path, int line) {
    fuzz_failed(text, source_path, line);
}

// The engine set up once per process with the stand-in's address; empty when it could not start.
const std::string& engine_database() {
    static const std::string path = [] {
        const std::string& address = fuzz_standin_address(VREX_SOURCE_DIR "/tests/fixtures/fuzz");
        if (address.empty())
            return std::string();
        vrex_init();
        nls_set_charset("ISO8859-1");
        vrex_hdlr(report_panic);
        return address + "/CASES";
    }();
    return path;
}

int check_refusal(int hdl) {
    FUZZ_CHECK(hdl == -1);
    FUZZ_CHECK(q_status > 0);
    FUZZ_CHECK(std::strlen(q_info) < static_cast<size_t>(Q_INFO_SIZE));
    return 0;
}

int execute_and_fetch(int hdl) {
    if (vrex_execute(hdl, nullptr) != 0) {
        FUZZ_CHECK(q_status != 0);
        return 0;
    }
    int columns = vrex_num_result_columns(hdl);
    FUZZ_CHECK(columns >= 0);
    for (int row = 0; row < kMaxRows; ++row) {
        if (vrex_fetch(hdl) != 0)
            break;
        for (int i = 0; i < columns; ++i) {
            ResultValue value;
            int rc = vrex_get_result(hdl, i, &value);
            FUZZ_CHECK(rc == 0 || rc == -1);
        }
    }
    vrex_close_stmt(hdl);
    return 0;
}

} // namespace

int fuzz_sql_text(const uint8_t* data, size_t size) {
    FUZZ_CHECK(!engine_database().empty()); // the stand-in did not start
    if (size == 0)
        return 0;
    // Opened afresh after a statement other than a query: closing drops what it may have defined
    // (views, FIELD definitions, settings of the session, transaction levels).
    static bool fresh = false;
    if (!fresh) {
        vrex_close_db();
        FUZZ_CHECK(vrex_open_db("IMAGE6", engine_database().c_str(), 0, 0, nullptr, nullptr, nullptr) == 0);
        fresh = true;
    }
    const bool run = (data[0] & 1) != 0;
    std::unique_ptr<char[]> text = fuzz_terminated_copy(data + 1, size - 1);
    int hdl = -2;
    int params = -2;
    if (vrex_prepare(text.get(), &hdl, &params) != 0)
        return check_refusal(hdl);
    FUZZ_CHECK(hdl >= 0);
    FUZZ_CHECK(params >= 0);
    FUZZ_CHECK(q_status == 0 || q_status == -100);
    fresh = q_status == 0;
    if (run)
        execute_and_fetch(hdl);
    FUZZ_CHECK(vrex_drop_stmt(hdl) == 0);
    return 0;
}
