// The report tests' live stack (see report_stack.h).
#include "report/support/report_stack.h"

#include <filesystem>

#include "support/vrexodbcd_process.h"

namespace rpt_test {
namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/";

std::string with_value(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    return text;
}

} // namespace

// The driver's settings file exists (empty): the driver reads its own settings from it, never from
// the machine's.
ReportStack::ReportStack() : setup_("[Debug]\n") {}

::testing::AssertionResult ReportStack::Start(const std::string& client_keys, const std::string& dsn_prefix) {
    namespace fs = std::filesystem;
    // Copies: a test may write (the server keeps changes in memory, but the folder stays ours).
    for (const char* name : {"REPSHOP", "REPSHOP2"})
        fs::copy(kFixtures + "repshop/REPSHOP", root_.file(name), fs::copy_options::recursive);
    // Capabilities: 0x2 transactions, 0x8 logons, 0x10 scans.
    if (!db_.start(ZVDBSRV_PATH, {"--root", root_.path(), "--capabilities", "0x1a", "--users",
                                  kFixtures + "server/db.users"}))
        return ::testing::AssertionFailure() << "the database server did not start";
    // A section of its own each time: the installer caches keys by section for the process. The
    // driver asks the server for the data source of the client's name.
    static int count = 0;
    dsn_ = dsn_prefix + std::to_string(++count);
    vrex_test::VrexodbcdSetup setup;
    setup.binary = VREXODBCD_PATH;
    setup.config =
        "[config]\nService = 0/4\nHttpService = 0/4\nNoDns = 1\nLogFile = " + dir_.file("server.log") +
        "\nLogFlags = S2C3\n";
    setup.dsn =
        with_value(with_value(vrex_test::read_file(kFixtures + "repshop/odbc.dsn"), "@DB@", db_.address()),
                   "@DSN@", dsn_);
    setup.users = vrex_test::read_file(kFixtures + "repshop/odbc.user");
    if (!vrex_test::start_vrexodbcd(dir_, setup, server_, &port_, &http_port_))
        return ::testing::AssertionFailure() << "vrexodbcd did not start";
    setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + port_text() + "\n" + client_keys);
    env_.set("VREX_SERVER", ("127.0.0.1:" + port_text()).c_str());
    return ::testing::AssertionSuccess();
}

std::string ReportStack::db_name(const char* db, bool with_host) const {
    return (with_host ? "127.0.0.1:" : ":") + std::to_string(db_.port()) + "/" + db;
}

} // namespace rpt_test
