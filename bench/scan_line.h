// What the ODBC scan programs share: their options, the statement, the checksum of a result and
// its one output line. The
// checksum is FNV-1a (64 bits) over every value in row and column order, each value fed as a tag
// byte (0 a value, 1 NULL), then for a value its length as four bytes, least significant first,
// and its bytes; so it depends on the order, and a NULL differs from an empty text. The line is
// key=value pairs separated by blanks; the timings come from the caller, the CPU time from the
// process's own getrusage, the peak resident size from its own high-water mark (peak_rss_kib), and
// the heap allocations per fetched row where the program counts them.
//
// Threads: the program's one thread.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class ScanChecksum {
  public:
    void value(const void* bytes, uint32_t length) {
        feed(0);
        for (int shift = 0; shift < 32; shift += 8)
            feed(static_cast<uint8_t>(length >> shift));
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (uint32_t i = 0; i < length; ++i)
            feed(p[i]);
    }
    void null() { feed(1); }
    uint64_t result() const { return hash_; }

  private:
    void feed(uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001b3ull; }
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ScanTimes {
    uint64_t rows = 0;
    int cols = 0;
    double connect_s = 0; // opening the session and logging in
    double execute_s = 0; // the statement's execution and its description
    double fetch_s = 0;   // every row to the end
    // Heap allocations per row while fetching (the program's whole image, the driver included);
    // negative where the program does not count them.
    double allocs_per_row = -1;
};

// The process's own peak resident size in KiB. getrusage's ru_maxrss keeps the peak of the image
// that ran before exec (the shell or script that started the program), so the kernel's high-water
// mark of this image (VmHWM) is read first; ru_maxrss only where that is not available.
inline long peak_rss_kib(const rusage& usage) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    if (status) {
        char line[256];
        while (kib < 0 && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(status);
    }
    return kib > 0 ? kib : usage.ru_maxrss;
}

inline void print_scan_line(const ScanTimes& t, const ScanChecksum& sum) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double busy = t.execute_s + t.fetch_s;
    const double rows = static_cast<double>(t.rows);
    std::printf(
        "rows=%llu cols=%d connect_s=%.6f execute_s=%.6f fetch_s=%.6f rows_per_s=%.0f us_per_row=%.4f "
        "client_cpu_s=%.3f peak_rss_mib=%.1f checksum=%016llx",
        static_cast<unsigned long long>(t.rows), t.cols, t.connect_s, t.execute_s, t.fetch_s,
        busy > 0 ? rows / busy : 0.0, rows > 0 ? busy * 1e6 / rows : 0.0, cpu,
        static_cast<double>(peak_rss_kib(usage)) / 1024.0, static_cast<unsigned long long>(sum.result()));
    if (t.allocs_per_row >= 0)
        std::printf(" allocs_per_row=%.3f", t.allocs_per_row);
    std::printf("\n");
}

// The statement both programs run: every column of T1 or T16, all rows or those whose first
// column (the key) is at most upto (0: all). Null for any other table name.
inline const char* scan_statement(const char* table, long long upto, char* text, size_t size) {
    const char* key = nullptr;
    if (table[0] == 'T' && table[1] == '1' && table[2] == '\0')
        key = "K";
    else if (table[0] == 'T' && table[1] == '1' && table[2] == '6' && table[3] == '\0')
        key = "L_ORDERKEY";
    if (!key)
        return nullptr;
    if (upto > 0)
        std::snprintf(text, size, "SELECT * FROM %s WHERE %s <= %lld", table, key, upto);
    else
        std::snprintf(text, size, "SELECT * FROM %s", table);
    return text;
}

// The options of both programs: --dsn NAME --user NAME --table T1|T16 [--upto N] [--mode bind|getdata]
// (mode only where with_mode); the password comes from VREX_BENCH_PASSWORD, never the command line.
struct ScanOptions {
    const char* dsn = nullptr;
    const char* user = "";
    const char* table = nullptr;
    const char* mode = "bind";
    const char* password = "";
    long long upto = 0;
};

// False, with the reason on standard error, for an unknown or incomplete option.
inline bool parse_scan_options(int argc, char** argv, bool with_mode, ScanOptions& out) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "%s: %s needs a value\n", argv[0], name);
            return false;
        }
        ++i;
        if (std::strcmp(name, "--dsn") == 0)
            out.dsn = value;
        else if (std::strcmp(name, "--user") == 0)
            out.user = value;
        else if (std::strcmp(name, "--table") == 0)
            out.table = value;
        else if (with_mode && std::strcmp(name, "--mode") == 0 &&
                 (std::strcmp(value, "bind") == 0 || std::strcmp(value, "getdata") == 0))
            out.mode = value;
        else if (std::strcmp(name, "--upto") == 0) {
            char* end = nullptr;
            out.upto = std::strtoll(value, &end, 10);
            if (*end != '\0' || out.upto < 1) {
                std::fprintf(stderr, "%s: --upto takes a positive key\n", argv[0]);
                return false;
            }
        } else {
            std::fprintf(stderr, "%s: unknown option %s %s\n", argv[0], name, value);
            return false;
        }
    }
    if (!out.dsn || !out.table) {
        std::fprintf(stderr, "usage: %s --dsn NAME --user NAME --table T1|T16 [--upto KEY]%s\n", argv[0],
                     with_mode ? " [--mode bind|getdata]" : "");
        return false;
    }
    const char* password = std::getenv("VREX_BENCH_PASSWORD");
    out.password = password ? password : "";
    return true;
}

// The whole of a scan program's main: the options and the statement (status 2 when they are
// wrong), prepare(), then scan(options, statement, times, sum) (status 1 when it fails) and the
// line (status 0).
template <class Prepare, class Scan>
int scan_main(int argc, char** argv, bool with_mode, Prepare prepare, Scan scan) {
    ScanOptions options;
    if (!parse_scan_options(argc, argv, with_mode, options))
        return 2;
    char text[128];
    const char* statement = scan_statement(options.table, options.upto, text, sizeof text);
    if (!statement) {
        std::fprintf(stderr, "%s: --table is T1 or T16\n", argv[0]);
        return 2;
    }
    prepare();
    ScanTimes times;
    ScanChecksum sum;
    if (!scan(options, statement, times, sum))
        return 1;
    print_scan_line(times, sum);
    return 0;
}
