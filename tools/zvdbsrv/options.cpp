// zvdbsrv command-line settings (see options.h): one table row per option.
#include "zvdbsrv/options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Turns the command line into a ZvOptions, driven by a table whose rows pair an option name with
// its help text, its value kind and an accessor to the target member. Parsing looks each name up
// in the table, then apply converts the argument after it by kind and stores it through the
// accessor. Range checks on the protocol values and the listen default come after the loop, and
// the caller's struct is replaced only once everything has passed. The usage text is built from
// the same rows.
enum class Kind { Text, List, U32, Hex32, Order, Fault };

// The accessor returns an untyped address that apply casts back by kind, so kind must match the
// member's real type: std::string for Text, uint32_t for U32, Hex32 and Order, a vector for List
// and Fault. The compiler cannot catch a mismatch.
struct OptionRow {
    const char* name;
    Kind kind;
    const char* help;
    void* (*field)(ZvOptions&);
};

#define FIELD(member) [](ZvOptions& o) -> void* { return &o.member; }

const OptionRow kOptions[] = {
    {"--listen", Kind::List, "ADDR    address to listen on, repeatable (default 127.0.0.1)", FIELD(listen)},
    {"--port", Kind::Text, "PORT      port or service name; 0 binds a free port (default zelvdb)",
     FIELD(port)},
    {"--port-file", Kind::Text, "F    write the bound port to F once listening", FIELD(port_file)},
    {"--root", Kind::Text, "DIR       database root: one folder with a schema file per database",
     FIELD(root)},
    {"--users", Kind::Text, "FILE     user list for logons (format in users.h)", FIELD(users_file)},
    {"--revision", Kind::U32, "N     protocol revision announced (default 21)", FIELD(revision)},
    {"--byte-order", Kind::Order, "N   1234 or 4321 (default 1234)", FIELD(byte_order)},
    {"--platform", Kind::Text, "NAME  platform name announced (default LINUX)", FIELD(platform)},
    {"--charset", Kind::Text, "NAME   charset name announced (default ISO8859-1)", FIELD(charset)},
    {"--capabilities", Kind::Hex32, "X capability bits, 0x... or decimal (default 0x10)",
     FIELD(capabilities)},
    {"--suggested-size", Kind::U32, "N suggested buffer size announced (default 32768)",
     FIELD(suggested_size)},
    {"--max-size", Kind::U32, "N     largest reply body announced; 0 means 1 MiB (default 1048576)",
     FIELD(max_size)},
    {"--challenge", Kind::Text, "TEXT logon challenge announced (default zvdbsrv)", FIELD(challenge)},
    {"--max-request", Kind::U32, "N  largest request body accepted (default 4194304)", FIELD(max_request)},
    {"--max-buffered", Kind::U32, "N request bytes held for all connections together (default 67108864)",
     FIELD(max_buffered)},
    {"--max-slots", Kind::U32, "N    record slots of one database, all sets together (default 16777216)",
     FIELD(max_slots)},
    {"--max-memory", Kind::U32,
     "N   MiB the record slots of one database may take; bounds the slots further (default 512)",
     FIELD(max_memory)},
    {"--max-scans", Kind::U32, "N    scan contexts one connection may hold at once (default 4096)",
     FIELD(max_scans)},
    {"--fault", Kind::Fault, "REQ=ACTION  inject a fault, repeatable (see README)", FIELD(faults)},
    {"--trace", Kind::Text, "FLAGS    trace flag string (default *0)", FIELD(trace_flags)},
    {"--log", Kind::Text, "FILE       trace output (default standard error)", FIELD(log_file)},
    {"--capture", Kind::Text, "FILE   append every received frame to FILE as a hex line",
     FIELD(capture_file)},
    {"--redirect", Kind::Text, "BASE  with capability 0x80, answer every open with this base to open instead",
     FIELD(redirect)},
    {"--root-major", Kind::U32, "N  root layout sent with opens, 5 to 12; references from 11 (default 12)",
     FIELD(root_major)},
};

#undef FIELD

bool parse_u32(const std::string& s, int base, uint32_t& out) {
    // strtoull accepts a minus sign and wraps the value, so a leading one is refused here; an
    // empty string would otherwise pass as 0.
    if (s.empty() || s[0] == '-')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so a stale value would
    // fail a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, base);
    // The whole text must be used and fit 32 bits: "80x" stops at x, and 4294967296 is one too
    // large. On failure out keeps its old value.
    if (errno != 0 || *end != '\0' || v > UINT32_MAX)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool apply(const OptionRow& row, const std::string& value, ZvOptions& o, std::string& err) {
    void* field = row.field(o);
    switch (row.kind) {
    case Kind::Text:
        *static_cast<std::string*>(field) = value;
        return true;
    case Kind::List:
        static_cast<std::vector<std::string>*>(field)->push_back(value);
        return true;
    case Kind::U32:
    case Kind::Hex32:
        // Base 0 lets the prefix choose: "0x10" and "16" both give 16, while "010" is octal and
        // gives 8. In base 10, "0x10" stops at x and is refused.
        if (parse_u32(value, row.kind == Kind::Hex32 ? 0 : 10, *static_cast<uint32_t*>(field)))
            return true;
        break;
    case Kind::Order:
        if (value == "1234" || value == "4321") {
            *static_cast<uint32_t*>(field) = value == "1234" ? 1234 : 4321;
            return true;
        }
        break;
    case Kind::Fault: {
        ZvFault f;
        // Returning here keeps err as zv_parse_fault left it; a break would replace it with the
        // general message below.
        if (!zv_parse_fault(value, f, err))
            return false;
        static_cast<std::vector<ZvFault>*>(field)->push_back(f);
        return true;
    }
    }
    err = std::string("bad value for ") + row.name + ": \"" + value + "\"";
    return false;
}

} // namespace

std::string zv_usage() {
    std::string u = "usage: zvdbsrv [options]\n";
    for (const auto& row : kOptions)
        u += std::string("  ") + row.name + " " + row.help + "\n";
    return u;
}

bool zv_parse_options(int argc, const char* const* argv, ZvOptions& out, std::string& err) {
    // Values gather in a local copy, so a failure halfway leaves out as the caller had it.
    ZvOptions o;
    err.clear();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return false;
        const OptionRow* row = nullptr;
        for (const auto& r : kOptions)
            if (arg == r.name)
                row = &r;
        if (row == nullptr) {
            err = "unknown option \"" + arg + "\"";
            return false;
        }
        if (i + 1 >= argc) {
            err = std::string("missing value for ") + row->name;
            return false;
        }
        // The next argument is the value whatever it looks like: "--log --help" names a file
        // --help. Repeating an option overwrites its value, except for the two vector kinds, which
        // append.
        if (!apply(*row, argv[++i], o, err))
            return false;
    }
    if (o.revision > 65535) { // values of 256 and more are allowed: clients must refuse them
        err = "bad value for --revision: must fit 16 bits";
        return false;
    }
    if (o.root_major < 5 || o.root_major > 12) {
        err = "bad value for --root-major: must be 5 to 12";
        return false;
    }
    // The default waits until now because List values append: preset in ZvOptions, it would stay
    // beside the addresses given.
    if (o.listen.empty())
        o.listen.push_back("127.0.0.1");
    out = std::move(o);
    return true;
}
