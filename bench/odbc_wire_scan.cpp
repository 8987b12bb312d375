// The floor of the ODBC scan: the statement of odbc_scan through the driver's own connection,
// session and message classes, with no driver manager, no handles and no conversion. A connection
// object opens the session and logs in exactly as the driver does (its data source read from
// odbc.ini), then one statement is allocated, executed with ExecDirect and bulk-fetched to the
// end; every received value's bytes go into the checksum as they arrived. Prints the line that
// odbc_scan prints (scan_line.h); the checksum is over wire bytes, so it is compared only between
// runs of this program.
//
//   VREX_BENCH_PASSWORD=... bench_odbc_wire_scan --dsn NAME --user NAME --table T1|T16 [--upto KEY]
//
// Threads: one.
#include <chrono>
#include <cstdio>
#include <memory>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/messages.h"
#include "driver/session/enc_layer.h"
#include "scan_line.h"

namespace {

using namespace vrexdrv;
using Clock = std::chrono::steady_clock;

// The newest diagnostic of the connection on standard error; always false.
bool report(Connection& c, const char* what) {
    auto record = c.TakeNewest();
    if (record)
        std::fprintf(stderr, "%s failed: %s (%d) %s\n", what, record->sqlstate.Text(),
                     static_cast<int>(record->native), record->text.Text());
    else
        std::fprintf(stderr, "%s failed\n", what);
    return false;
}

// Runs one message on the session; false with the server's or the driver's diagnostic reported.
// A return code of 100 counts as done when no_data_ok.
bool exchange(Connection& c, SqlAbstractMessage& m, uint32_t statement, const char* what, int32_t* code,
              bool no_data_ok = false) {
    if (m.constructionFailed) {
        std::fprintf(stderr, "%s failed: out of memory\n", what);
        return false;
    }
    int32_t kind = FK_COMMUNICATION;
    *code = m.Execute(kind, c.session);
    if (*code == 0 || (no_data_ok && *code == 100 && kind == FK_REPLY))
        return true;
    HandleExchangeError(c, c.session, statement, *code, kind, true);
    return report(c, what);
}

// Every row of the executed statement, batch after batch, into the checksum; false on a failure.
bool fetch_all(Connection& c, uint32_t statement, ScanTimes& times, ScanChecksum& sum) {
    for (;;) {
        BulkFetchMessage bulk;
        bulk.SetStatementId(statement);
        int32_t code = 0;
        if (!exchange(c, bulk, statement, "BulkFetch", &code, true))
            return false;
        if (code == 100)
            return true;
        auto* reply = SqlAbstractMessage::At<FetchDataBulk>(bulk.replyBody, 0);
        if (!reply->rows || reply->rows->Count() == 0) {
            std::fprintf(stderr, "BulkFetch failed: a batch without rows\n");
            return false;
        }
        for (FetchDataSet* row = reply->rows->First(); row; row = reply->rows->Next()) {
            if (!row->row || row->row->Count() != times.cols) {
                std::fprintf(stderr, "BulkFetch failed: a row without %d values\n", times.cols);
                return false;
            }
            for (FetchData* v = row->row->First(); v; v = row->row->Next()) {
                if (v->nullFlag)
                    sum.null();
                else
                    sum.value(v->data.get(), v->length);
            }
            ++times.rows;
        }
        if (reply->contStatus == 100)
            return true;
    }
}

bool scan(const ScanOptions& options, const char* statement_text, ScanTimes& times, ScanChecksum& sum) {
    Connection c(nullptr);
    if (!c.data_source_name.SetString(options.dsn) || !c.server_dsn.SetString(options.dsn) ||
        !c.login_user.SetString(options.user)) {
        std::fprintf(stderr, "out of memory\n");
        return false;
    }
    auto start = Clock::now();
    if (c.Connect(options.password) != 0)
        return report(c, "login");
    times.connect_s = seconds_since(start);

    start = Clock::now();
    int32_t code = 0;
    AllocStmtMessage alloc;
    if (!exchange(c, alloc, 0, "AllocStmt", &code))
        return false;
    const uint32_t statement = SqlAbstractMessage::At<StatementId>(alloc.replyBody, 0)->value;
    ExecDirectMessage exec;
    exec.SetStatementId(statement);
    if (!SqlAbstractMessage::At<StatementElement>(exec.requestBody, 0)->SetValue(statement_text) ||
        !exchange(c, exec, statement, "ExecDirect", &code))
        return false;
    const auto* description = SqlAbstractMessage::At<ResultSetDescription>(exec.replyBody, 0);
    times.cols = description->descriptors ? description->descriptors->Count() : 0;
    times.execute_s = seconds_since(start);

    start = Clock::now();
    if (!fetch_all(c, statement, times, sum))
        return false;
    times.fetch_s = seconds_since(start);
    c.Disconnect();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // As the driver sets itself up when it is loaded: its trace settings, then the session cipher.
    return scan_main(
        argc, argv, false,
        [] {
            dbg_init();
            enc::vrex_enc__init();
        },
        scan);
}
