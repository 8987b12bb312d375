// zvcall: runs a report script through vrexdll the way a program of the language runtime does,
// and prints the heading and report lines of its REPORT and SELECT statements.
//
//   zvcall [-x VREXDLL] [-l 32|64] [-t SECONDS] (-e TEXT | FILE)
//
// Exit codes: 0 done; 1 a statement failed (explained on standard error); 2 bad usage or an
// unreadable script; 3 the host could not be started or called; the host's own start failures
// come back as "vrexdll ended with N".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/getopt.h"
#include "zvcall/script.h"
#include "zvcall/zvcall.h"

using namespace zvcall;

namespace {

constexpr int kUsage = 2;

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [-x VREXDLL] [-l 32|64] [-t SECONDS] (-e TEXT | FILE)\n", program);
    return kUsage;
}

// vrexdll of the same build: <build>/tools/zvcall/zvcall -> <build>/src/report/host/vrexdll.
std::string default_host() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "vrexdll";
    std::string path(self, static_cast<size_t>(n));
    size_t cut = path.rfind("/tools/zvcall/");
    if (cut == std::string::npos)
        return "vrexdll";
    return path.substr(0, cut) + "/src/report/host/vrexdll";
}

} // namespace

int main(int argc, char** argv) {
    HostOptions options;
    options.program = default_host();
    Layout layout = Layout::Bits32;
    std::string text;
    bool have_text = false;
    int timeout_ms = ZV_CALL_TIMEOUT_MS;
    OptionScanner scan;
    for (int c; (c = scan.Next(argc, argv, "x:l:t:e:")) != -1;) {
        std::string value = scan.value != nullptr ? scan.value : "";
        if (c == 'x') {
            options.program = value;
        } else if (c == 'l' && (value == "32" || value == "64")) {
            layout = value == "64" ? Layout::Bits64 : Layout::Bits32;
        } else if (c == 't' && std::atoi(value.c_str()) > 0 && std::atoi(value.c_str()) <= 3600) {
            timeout_ms = std::atoi(value.c_str()) * 1000;
        } else if (c == 'e') {
            text = value;
            have_text = true;
        } else {
            return usage(argv[0]);
        }
    }
    if (have_text == (scan.index < argc) || argc - scan.index > 1)
        return usage(argv[0]);
    if (!have_text) {
        std::ifstream in(argv[scan.index], std::ios::binary);
        std::ostringstream all;
        if (!in || !(all << in.rdbuf())) {
            std::fprintf(stderr, "zvcall: cannot read %s\n", argv[scan.index]);
            return kUsage;
        }
        text = all.str();
    }

    CallBlock block;
    Host host;
    if (block.create(layout) != ZV_OK) {
        std::fprintf(stderr, "zvcall: call block: %s\n", block.error().c_str());
        return ZV_RUN_HOST_FAILED;
    }
    if (host.start(block, options) != ZV_OK) {
        std::fprintf(stderr, "zvcall: %s\n", host.error().c_str());
        return ZV_RUN_HOST_FAILED;
    }
    int rc = run_script(block, host, split_statements(text), stdout, stderr, timeout_ms);
    if (host.running() && host.end(block) != ZV_OK)
        std::fprintf(stderr, "zvcall: ending the host: %s\n", host.error().c_str());
    if (host.exit_code() != 0) {
        std::fprintf(stderr, "zvcall: vrexdll ended with %d\n", host.exit_code());
        if (rc == ZV_RUN_OK)
            rc = ZV_RUN_HOST_FAILED;
    }
    return rc;
}
