// vrexodbcd as a process (see vrexodbcd_process.h).
#include "support/vrexodbcd_process.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace vrex_test {

namespace {

// Where no lease tells whether a writer holds a file, an edit counts once it has stood still this
// long: a short time keeps the tests quick.
constexpr int kTestSettleMs = 50;

} // namespace

bool start_vrexodbcd(const TempDir& dir, const VrexodbcdSetup& setup, ChildProcess& process, int* port,
                     int* http_port) {
    std::string etc = dir.file("etc");
    mkdir(etc.c_str(), 0700);
    mkdir(dir.file("lib").c_str(), 0700);
    // Private like real ones: the server warns about files that every user may read.
    for (auto [name, text] : {std::pair{"etc/odbc.dsn", setup.dsn}, std::pair{"etc/odbc.user", setup.users},
                              std::pair{"etc/odbc.pswd", std::string()}})
        chmod(dir.write(name, text).c_str(), 0600);
    std::string config = dir.write("etc/odbc.cfg", setup.config);
    chmod(config.c_str(), 0600);
    std::string registry =
        dir.write("registry", "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = " + etc +
                                  "\nlib = " + dir.file("lib") + "\n");
    std::string ports = dir.file("ports");
    if (setup.before_start)
        setup.before_start();
    std::vector<std::string> args = {"-c", config};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    std::string program = setup.binary;
    if (!setup.launcher.empty()) {
        args.insert(args.begin(), setup.binary);
        args.insert(args.begin(), setup.launcher.begin() + 1, setup.launcher.end());
        program = setup.launcher.front();
    }
    if (!process.start(
            program, args, dir.file("stderr"),
            {"VREXODBCD_PORT_FILE=" + ports, "VREXODBCD_SETTLE_MS=" + std::to_string(kTestSettleMs),
             "VREX_REGISTRY_USER=" + registry, "VREX_REGISTRY_MACHINE=" + dir.file("no-machine-registry")}) ||
        !process.wait_for_file(ports)) {
        std::fprintf(stderr, "vrexodbcd did not start:\n%s\n", read_file(dir.file("stderr")).c_str());
        return false;
    }
    std::ifstream in(ports);
    in >> *port >> *http_port;
    return *port > 0;
}

} // namespace vrex_test
