// The data of the ODBC scan: a zvdbsrv root holding the database BENCH with two detail sets of
// N records each, the same bytes for the same N on every machine (a fixed seed and our own
// generator, no library distributions):
// - T1: four 4-byte integers, K running from 1 to N, A, B and C drawn (B and C with either sign);
// - T16: the sixteen items of an order line: L_ORDERKEY (1 to N, so a key range selects a known
//   number of rows), L_PARTKEY, L_SUPPKEY, L_LINENUMBER, the packed decimals L_QUANTITY,
//   L_EXTENDEDPRICE, L_DISCOUNT and L_TAX with two places, the one-character L_RETURNFLAG and
//   L_LINESTATUS, the dates L_SHIPDATE, L_COMMITDATE and L_RECEIPTDATE, L_SHIPINSTRUCT (25
//   characters), L_SHIPMODE (10) and L_COMMENT (10 to 44 characters of words);
// - M1: the rows of T1 again in a manual master keyed by K, for the key lookups.
//
//   bench_odbc_data --root DIR [--rows N]      (N from 1 to 16,000,000; default 1,000,000)
//
// Writes DIR/BENCH/schema, T1.data, T16.data and M1.data (DIR is created when missing).
//
// Threads: one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kSchema =
    "# The ODBC scan benchmark's tables (written by bench_odbc_data).\n"
    "item K I2\n"
    "item A I2\n"
    "item B I2\n"
    "item C I2\n"
    "item L_ORDERKEY I2\n"
    "item L_PARTKEY I2\n"
    "item L_SUPPKEY I2\n"
    "item L_LINENUMBER I2\n"
    "item L_QUANTITY P12 scale 2\n"
    "item L_EXTENDEDPRICE P12 scale 2\n"
    "item L_DISCOUNT P12 scale 2\n"
    "item L_TAX P12 scale 2\n"
    "item L_RETURNFLAG X1\n"
    "item L_LINESTATUS X1\n"
    "item L_SHIPDATE I2 date\n"
    "item L_COMMITDATE I2 date\n"
    "item L_RECEIPTDATE I2 date\n"
    "item L_SHIPINSTRUCT X25\n"
    "item L_SHIPMODE X10\n"
    "item L_COMMENT X44\n"
    "set T1 detail\n"
    "  items K A B C\n"
    "set T16 detail\n"
    "  items L_ORDERKEY L_PARTKEY L_SUPPKEY L_LINENUMBER L_QUANTITY L_EXTENDEDPRICE\n"
    "  items L_DISCOUNT L_TAX L_RETURNFLAG L_LINESTATUS L_SHIPDATE L_COMMITDATE\n"
    "  items L_RECEIPTDATE L_SHIPINSTRUCT L_SHIPMODE L_COMMENT\n"
    "set M1 manual\n"
    "  items K A B C\n"
    "  key K\n";

constexpr long kMaxRows = 16000000;

// splitmix64: small, fast and fixed by its definition, so the data never depends on the library.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // A number from low to high, both included.
    long range(long low, long high) {
        return low + static_cast<long>(next() % static_cast<uint64_t>(high - low + 1));
    }

  private:
    uint64_t state_;
};

// The calendar date of a day counted from 1970-01-01 (day 0), for the proleptic Gregorian calendar.
void civil_date(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

void put_date(std::FILE* out, long days) {
    int y = 0, m = 0, d = 0;
    civil_date(days, y, m, d);
    std::fprintf(out, "%04d-%02d-%02d", y, m, d);
}

// Hundredths as a decimal text with two places.
void put_cents(std::FILE* out, long cents) {
    std::fprintf(out, "%ld.%02ld", cents / 100, cents % 100);
}

// Between 10 and 44 characters of words, cut at the length drawn, without a blank at the end.
std::string comment(Random& random) {
    static const char* const kWords[] = {
        "carefully", "final", "deposits", "furiously", "regular",  "packages",     "quickly", "ironic",
        "accounts",  "slyly", "express",  "requests",  "blithely", "pending",      "even",    "theodolites",
        "bold",      "foxes", "along",    "the",       "special",  "instructions", "boost",   "sleep",
        "across",    "pinto", "beans",    "unusual",   "silent",   "platelets"};
    constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
    const auto length = static_cast<size_t>(random.range(10, 44));
    std::string text;
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        text += kWords[random.range(0, kWordCount - 1)];
    }
    text.resize(length);
    while (text.back() == ' ')
        text.pop_back();
    return text;
}

bool write_t1(std::FILE* out, long rows) {
    Random random(0x7431);
    for (long k = 1; k <= rows; ++k)
        std::fprintf(out, "%ld|%ld|%ld|%ld\n", k, random.range(0, 999999), random.range(-1000000, 1000000),
                     random.range(-2147483647, 2147483647));
    return std::ferror(out) == 0;
}

bool write_t16(std::FILE* out, long rows) {
    static const char* const kInstructions[] = {"DELIVER IN PERSON", "COLLECT COD", "NONE",
                                                "TAKE BACK RETURN"};
    static const char* const kModes[] = {"REG AIR", "AIR", "RAIL", "SHIP", "TRUCK", "MAIL", "FOB"};
    static const char kFlags[] = {'R', 'A', 'N'};
    constexpr long kFirstShip = 8036; // 1992-01-02
    constexpr long kCurrent = 9298;   // 1995-06-17: lines shipped after it are still open
    Random random(0x7416);
    for (long key = 1; key <= rows; ++key) {
        const long quantity = random.range(1, 50);
        const long price = random.range(90000, 209900); // hundredths
        const long ship = kFirstShip + random.range(0, 2525);
        const long commit = ship + random.range(-60, 30);
        const long receipt = ship + random.range(1, 30);
        std::fprintf(out, "%ld|%ld|%ld|%ld|%ld.00|", key, random.range(1, 200000), random.range(1, 10000),
                     random.range(1, 7), quantity);
        put_cents(out, quantity * price);
        std::fputc('|', out);
        put_cents(out, random.range(0, 10));
        std::fputc('|', out);
        put_cents(out, random.range(0, 8));
        std::fprintf(out, "|%c|%c|", receipt <= kCurrent ? kFlags[random.range(0, 2)] : 'N',
                     ship > kCurrent ? 'O' : 'F');
        put_date(out, ship);
        std::fputc('|', out);
        put_date(out, commit);
        std::fputc('|', out);
        put_date(out, receipt);
        std::fprintf(out, "|%s|%s|%s\n", kInstructions[random.range(0, 3)], kModes[random.range(0, 6)],
                     comment(random).c_str());
    }
    return std::ferror(out) == 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes one file through a large buffer; false with the reason on standard error.
bool write_file(const std::filesystem::path& path, long rows, bool (*body)(std::FILE*, long)) {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "w"));
    if (!out) {
        std::fprintf(stderr, "bench_odbc_data: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 20);
    const bool ok = body(out.get(), rows);
    if (!ok || std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "bench_odbc_data: %s: write failed\n", path.c_str());
        return false;
    }
    return true;
}

bool write_schema(std::FILE* out, long) {
    std::fputs(kSchema, out);
    return std::ferror(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* root = nullptr;
    long rows = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--root") == 0) {
            root = argv[i + 1];
        } else if (std::strcmp(argv[i], "--rows") == 0) {
            char* end = nullptr;
            rows = std::strtol(argv[i + 1], &end, 10);
            if (*end != '\0' || rows < 1 || rows > kMaxRows) {
                std::fprintf(stderr, "bench_odbc_data: --rows takes 1 to %ld\n", kMaxRows);
                return 2;
            }
        } else {
            root = nullptr;
            break;
        }
    }
    if (!root || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_odbc_data --root DIR [--rows N]\n");
        return 2;
    }
    const std::filesystem::path database = std::filesystem::path(root) / "BENCH";
    std::error_code error;
    std::filesystem::create_directories(database, error);
    if (error) {
        std::fprintf(stderr, "bench_odbc_data: %s: %s\n", database.c_str(), error.message().c_str());
        return 1;
    }
    if (!write_file(database / "schema", rows, write_schema) ||
        !write_file(database / "T1.data", rows, write_t1) ||
        !write_file(database / "T16.data", rows, write_t16) ||
        !write_file(database / "M1.data", rows, write_t1))
        return 1;
    std::printf("BENCH with %ld rows in T1, T16 and M1 under %s\n", rows, root);
    return 0;
}
