/*
 * Brings up a database server, a session host and a client data source in that order, because each
 * layer's configuration needs the address or port of the one before it. Start puts the database
 * address into the host's section and the host's port into the client's, and gives up at the first
 * server that fails. Connect logs in by the name Start left in dsn_, so it needs a successful
 * Start first.
 */
#include "driver/support/live_stack.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace vrex_test {

namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/server/";

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

} // namespace

::testing::AssertionResult LiveStack::Start(const std::string& dsn_prefix, const std::string& schema,
                                            const std::string& host_keys, const std::string& client_keys,
                                            bool encrypted) {
    std::filesystem::create_directories(root_.file("VALS"));
    root_.write("VALS/schema", schema);
    // Transactions, logons, scans, full-text words: the tests switch autocommit off.
    if (!db_.start(ZVDBSRV_PATH,
                   {"--root", root_.path(), "--capabilities", "0x401a", "--users", kFixtures + "db.users"}))
        return ::testing::AssertionFailure() << "the database server did not start";
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The remainder keeps the number between 0 and 99999, so it adds at most five digits to the
    // prefix.
    dsn_ = dsn_prefix + std::to_string(std::hash<std::string>{}(test) % 100000);
    const std::string dsn_text = "[" + dsn_ + "]\nDatabase = " + db_.address() +
                                 "/VALS\nLogin = dbuser\nPassword = dbpass\n" + host_keys;
    const std::vector<std::string> plain{"--no-crypto"};
    if (!host_.start(encrypted ? std::vector<std::string>{} : plain, dsn_text,
                     read_file(kFixtures + "odbc.user")))
        return ::testing::AssertionFailure() << "the session host did not start: " << host_.stderr_text();
    // The host must be running by now, since its port goes into the section. Encrypt = Yes is
    // written just when the host was started without --no-crypto, so both ends agree.
    setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n" +
                             client_keys + (encrypted ? "Encrypt = Yes\n" : ""));
    return ::testing::AssertionSuccess();
}

SQLRETURN LiveStack::Connect(SQLHDBC dbc) const {
    return SQLConnect(dbc, Sql(dsn_.c_str()), SQL_NTS, Sql("fred"), SQL_NTS, Sql("fredpw"), SQL_NTS);
}

} // namespace vrex_test
