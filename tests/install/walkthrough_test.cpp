// The installation and the README's "Running the server" walk-through: this build installed with
// cmake --install into a temporary prefix (the server, the sample configuration under share/, the
// systemd unit, the drivers), the unit compared with what the installed program's -install writes,
// then the README's own example files (settings store, odbc.cfg, odbc.dsn, odbc.user, the
// passwords entries written by its openssl recipe, a client's odbc.ini) in a temporary folder, the
// installed server started by the README's console command, and isql connecting through the
// installed driver and a relay that shows the session is encrypted, then writing through the
// README's data source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/tcp_relay.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The README's fenced block whose first line begins with first_line (that line included), or "".
std::string readme_block(const std::string& first_line) {
    std::istringstream in(vrex_test::read_file(VREX_SOURCE_DIR "/README.md"));
    std::string block;
    bool fenced = false, wanted = false, first = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            if (fenced && wanted)
                return block;
            fenced = !fenced;
            first = fenced;
            continue;
        }
        if (fenced && first) {
            wanted = line.rfind(first_line, 0) == 0;
            first = false;
        }
        if (fenced && wanted)
            block += line + "\n";
    }
    return "";
}

// Runs shell commands (bash, from a script file in folder) to their end: their output and error,
// and whether they ended with 0.
bool run(const vrex_test::TempDir& folder, const std::string& commands, std::string* output) {
    std::string script = folder.write("step.sh", commands + "\n");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("bash " + script + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return false;
    output->clear();
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        output->append(chunk, n);
    int status = pclose(pipe.release());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class InstallWalkthrough : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::canonical(dir_.path()).string();
        prefix_ = root_ + "/prefix";
        std::string out;
        ASSERT_TRUE(run(dir_,
                        std::string("\"") + CMAKE_COMMAND_PATH +
                            "\" --install \"" VREX_BINARY_DIR "\" --prefix \"" + prefix_ + "\"",
                        &out))
            << out;
    }

    std::string in_prefix(const std::string& path) const { return prefix_ + "/" + path; }

    vrex_test::TempDir dir_{"install"};
    vrex_test::EnvGuard env_;
    std::string root_;
    std::string prefix_;
};

TEST_F(InstallWalkthrough, PrefixHoldsServerSamplesUnitAndDrivers) {
    for (const std::string& path :
         {std::string("bin/vrexodbcd"), std::string("bin/vrex-register-driver"), std::string("bin/vrexexec"),
          std::string(INSTALL_LIBDIR) + "/libvrex3o64.so", std::string(INSTALL_LIBDIR) + "/libvrexo64.so"})
        EXPECT_TRUE(fs::is_regular_file(in_prefix(path))) << path;
    // The samples are etc/'s files, under share/ only: nothing lands where a configuration lives.
    for (const char* name : {"odbc.cfg", "odbc.dsn", "odbc.user", "odbc.pswd"})
        EXPECT_EQ(vrex_test::read_file(in_prefix(std::string("share/vrex/samples/") + name)),
                  vrex_test::read_file(std::string(VREX_SOURCE_DIR "/etc/") + name))
            << name;
    EXPECT_FALSE(fs::exists(in_prefix("etc")));

    // The installed unit is the one the installed program's -install writes, for the default
    // service name and the build's service user.
    std::string unit = vrex_test::read_file(in_prefix(SYSTEMD_UNIT_DIR "/VREXODBC.service"));
    ASSERT_TRUE(has(unit, "User=" SERVICE_USER "\n")) << unit;
    ASSERT_EQ(mkdir(dir_.file("units").c_str(), 0700), 0);
    env_.set("VREX_SYSTEMD_DIR", dir_.file("units").c_str());
    env_.set("VREX_REGISTRY_USER", dir_.file("no-user-settings").c_str());
    env_.set("VREX_REGISTRY_MACHINE",
             dir_.write("machine", "[SOFTWARE\\Brannholt\\VREX\\4.2\\Service]\nUser = " SERVICE_USER "\n")
                 .c_str());
    std::string out;
    ASSERT_TRUE(run(dir_, "\"" + in_prefix("bin/vrexodbcd") + "\" -install", &out)) << out;
    EXPECT_EQ(out, "VREXODBC successfully installed at " + in_prefix("bin/vrexodbcd") + "\n");
    EXPECT_EQ(vrex_test::read_file(dir_.file("units/VREXODBC.service")), unit);
}

TEST_F(InstallWalkthrough, ReadmeStepsGiveADataSourceThatConnects) {
    // The database server of the README's data source, with the login the passwords file will
    // hold for it.
    vrex_test::ZvdbsrvProcess database;
    std::string users = dir_.write("db.users", "orders password orders-secret\n");
    // Capabilities: 0x2 transactions, 0x8 logons, 0x10 scans, 0x4000 full-text words.
    ASSERT_TRUE(database.start(
        ZVDBSRV_PATH, {"--root", VREX_SOURCE_DIR "/demo", "--users", users, "--capabilities", "0x401a"}));

    // The README's files, with its folders moved into the temporary folder and the servers on
    // their free ports.
    std::string etc = root_ + "/etc";
    ASSERT_EQ(mkdir(etc.c_str(), 0700), 0);
    auto from_readme = [&](const std::string& marker) {
        std::string text = readme_block(marker);
        EXPECT_FALSE(text.empty()) << marker;
        replace_all(text, "/etc/vrex", etc);
        replace_all(text, "/usr/local", prefix_);
        return text;
    };
    std::string registry = dir_.write("registry", from_readme("# /etc/vrex/registry"));
    std::string config = from_readme("# /etc/vrex/odbc.cfg");
    ASSERT_TRUE(has(config, "Service = vrexodbc\n")) << config;
    replace_all(config, "Service = vrexodbc\n", "Service = 0/4\n");
    std::string dsn = from_readme("# /etc/vrex/odbc.dsn");
    ASSERT_TRUE(has(dsn, "dbhost:zelvdb/")) << dsn;
    replace_all(dsn, "dbhost:zelvdb/", database.address() + "/");
    for (auto [name, text] : {std::pair{"odbc.cfg", config}, std::pair{"odbc.dsn", dsn},
                              std::pair{"odbc.user", from_readme("# /etc/vrex/odbc.user")}})
        ASSERT_EQ(chmod(dir_.write(std::string("etc/") + name, text).c_str(), 0600), 0);

    // The key file and the two passwords entries by the README's recipe.
    std::string out;
    std::string make_key = from_readme("sh -c 'umask 077");
    make_key.erase(make_key.find('\n'));
    ASSERT_TRUE(run(dir_, make_key, &out)) << make_key << out;
    std::string recipe = from_readme("# one line of odbc.pswd");
    ASSERT_TRUE(has(recipe, "id=orders_db\n")) << recipe;
    std::string recipe_file = dir_.write("entry.sh", recipe);
    std::string joe_file = recipe;
    replace_all(joe_file, "id=orders_db\n", "id=joe_user\n");
    joe_file = dir_.write("joe.sh", joe_file);
    ASSERT_TRUE(run(
        dir_, "echo orders-secret | bash " + recipe_file + " && echo joe-secret | bash " + joe_file, &out))
        << out;
    std::string passwords = vrex_test::read_file(etc + "/odbc.pswd");
    EXPECT_TRUE(has(passwords, "orders_db: $b1|")) << passwords;
    EXPECT_TRUE(has(passwords, "joe_user: $b1|")) << passwords;

    // The installed server started by the README's console command (the key file in its
    // environment, no -f), found through the settings store alone (no -c). The test is not root:
    // it runs the command without changing to the service user.
    std::string start = from_readme("# the console start");
    start.erase(0, start.find('\n') + 1);
    const std::string as_service_user = "runuser -u vrex -- ";
    ASSERT_EQ(start.rfind(as_service_user, 0), 0u) << start;
    start.erase(0, as_service_user.size());
    ASSERT_EQ(start, "env ZV_DBKEYFILE=" + etc + "/db.key " + in_prefix("bin/vrexodbcd") + "\n");
    vrex_test::ChildProcess server;
    std::string ports = dir_.file("ports");
    ASSERT_TRUE(server.start("/bin/sh", {"-c", "exec " + start}, dir_.file("server.out"),
                             {"VREX_REGISTRY_USER=" + registry, "VREX_REGISTRY_MACHINE=" + dir_.file("none"),
                              "VREXODBCD_PORT_FILE=" + ports}));
    ASSERT_TRUE(server.wait_for_file(ports)) << vrex_test::read_file(dir_.file("server.out"));
    int port = 0;
    std::ifstream(ports) >> port;
    ASSERT_GT(port, 0);
    // The README's set leaves the server nothing to warn about (an [Encryption] list, a key file).
    EXPECT_FALSE(has(vrex_test::read_file(dir_.file("server.out")), "Warning"))
        << vrex_test::read_file(dir_.file("server.out"));

    // The client reaches the server through a relay that sees what crosses the network.
    vrex_test::TcpRelay relay;
    ASSERT_TRUE(relay.start(port));

    // The client: the installed driver registered privately, the README's odbc.ini, isql.
    std::string odbc = root_ + "/odbc";
    ASSERT_TRUE(
        run(dir_, "\"" + in_prefix("bin/vrex-register-driver") + "\" --ini-dir \"" + odbc + "\"", &out))
        << out;
    std::string client = from_readme("# ~/.odbc.ini");
    ASSERT_TRUE(has(client, "Server = dbserver.example.com\nService = vrexodbc\n")) << client;
    replace_all(client, "Server = dbserver.example.com\nService = vrexodbc\n",
                "Server = 127.0.0.1\nService = " + std::to_string(relay.port()) + "\n");
    env_.set("ODBCSYSINI", odbc.c_str());
    env_.set("ODBCINI", dir_.write("odbc/odbc.ini", client).c_str());
    // Both roads of the README: the odbc.ini section, and a connection string naming the server's
    // data source.
    std::string query = from_readme("echo \"SELECT");
    ASSERT_TRUE(has(query, "'joe-password'")) << query;
    ASSERT_TRUE(has(query, ";Server=dbserver.example.com;Service=vrexodbc;")) << query;
    replace_all(query, "'joe-password'", "joe-secret");
    replace_all(query, "PWD=joe-password", "PWD=joe-secret");
    replace_all(query, ";Server=dbserver.example.com;Service=vrexodbc;",
                ";Server=127.0.0.1;Service=" + std::to_string(relay.port()) + ";");
    // The README's data source writes: a row inserted through it, then read back.
    query += "echo \"INSERT INTO customers (cust_no, name, city, country) VALUES ('C9001', 'Walked Through', "
             "'Oslo', 'NO')\" | isql -b Orders joe joe-secret\n"
             "echo \"SELECT name FROM customers WHERE cust_no = 'C9001'\" | isql -b Orders joe joe-secret\n";
#if defined(__SANITIZE_ADDRESS__)
    // The instrumented driver needs its runtime loaded first in a program that is not instrumented.
    replace_all(query, "isql ",
                "LD_PRELOAD=\"$(gcc -print-file-name=libasan.so)\" ASAN_OPTIONS=detect_leaks=0 isql ");
#endif
    std::string query_file = dir_.write("query.sh", "set -e\n" + query);
    bool ok = run(dir_, "bash " + query_file, &out);
    EXPECT_TRUE(ok) << out << vrex_test::read_file(dir_.file("server.out"));
    size_t first = out.find("Fjordline Outfitters");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Fjordline Outfitters", first + 1), std::string::npos) << out;
    EXPECT_TRUE(has(out, "Walked Through")) << out;
    EXPECT_FALSE(has(out, "ERROR")) << out;

    // Every session went through the relay encrypted: neither the password nor a row in clear.
    EXPECT_EQ(relay.connections(), 4);
    const std::string wire_before = relay.bytes();
    const std::string wire = wire_before;
    EXPECT_GT(wire.size(), 1000u);
    for (const char* secret : {"joe-secret", "Fjordline", "Walked Through", "C1001"})
        EXPECT_FALSE(has(wire, secret)) << secret;

    // Concurrent writers through the README's data source (its UseLocks = set): a few clients each
    // commit their increments of one record at once; not one increment is lost.
    ASSERT_TRUE(has(dsn, "UseLocks = set\n")) << dsn;
    constexpr int kClients = 4;
    constexpr int kIncrements = 60;
    std::string isql = "isql -b Orders joe joe-secret";
#if defined(__SANITIZE_ADDRESS__)
    isql = "LD_PRELOAD=\"$(gcc -print-file-name=libasan.so)\" ASAN_OPTIONS=detect_leaks=0 " + isql;
#endif
    std::string statements;
    for (int i = 0; i < kIncrements; ++i)
        statements += "UPDATE products SET stock = stock + 1 WHERE prod_no = 'P-100'\n";
    std::string increments = dir_.write("increments.sql", statements);
    std::string writers = "set -e\npids=\n";
    for (int c = 0; c < kClients; ++c)
        writers += isql + " < " + increments + " > " + dir_.file("writer" + std::to_string(c)) +
                   " 2>&1 & pids=\"$pids $!\"\n";
    writers += "for p in $pids; do wait $p; done\n"
               "echo \"SELECT stock FROM products WHERE prod_no = 'P-100'\" | " +
               isql + "\n";
    ok = run(dir_, writers, &out);
    std::string writer_out;
    for (int c = 0; c < kClients; ++c)
        writer_out += vrex_test::read_file(dir_.file("writer" + std::to_string(c)));
    EXPECT_TRUE(ok) << out << writer_out;
    EXPECT_FALSE(has(writer_out, "ERROR")) << writer_out;
    // The demo's P-100 starts with 140 in stock.
    EXPECT_TRUE(has(out, std::to_string(140 + kClients * kIncrements))) << out;
}

} // namespace
