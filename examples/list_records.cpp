// list_records: opens a database through the client library and prints the records of every set
// the user may read, item by item, as an application of the library would.
//
//   list_records SERVER/DATABASE [RECORDS]     e.g. list_records 127.0.0.1:8470/ORDERS 5
//
// It asks the schema through DBINFO (sets 203, set description -202, set items 104, items 102),
// reads each set serially (get mode 2) and closes the database. Exit code 0, or 1 on a failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dbclient/idb.h"
#include "record_text.h"
#include "set_layout.h"

namespace {

int fail(const char* what, const int32_t* status) {
    std::fprintf(stderr, "list_records: %s failed: condition %d (sub-code %d)\n", what, status[0], status[9]);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: list_records SERVER/DATABASE [RECORDS]\n");
        return 1;
    }
    const long limit = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10;
    int32_t st[10] = {};
    const int db = idb_open(argv[1], "", 9, st); // read only
    if (db < 0)
        return fail("open", st);
    std::vector<uint8_t> buf(8192);
    if (idb_info(db, nullptr, 203, st, buf.data()) != 0)
        return fail("DBINFO 203", st);
    std::vector<int32_t> sets;
    for (int32_t i = 0, n = example::int_at(buf.data()); i < n; ++i)
        sets.push_back(std::abs(example::int_at(buf.data() + 4 + 4 * i)));
    for (int32_t setno : sets) {
        example::SetLayout layout;
        if (!example::load_set_layout(db, &setno, layout, st))
            return fail("DBINFO", st);
        std::printf("%s (%s, %d bytes)\n", layout.name.c_str(), example::set_kind(layout.type),
                    layout.rec_len);
        std::vector<uint8_t> rec(static_cast<size_t>(layout.rec_len) + 8);
        long shown = 0;
        while (shown < limit && idb_get(db, &setno, 2, st, "@", rec.data(), nullptr) == 0) {
            std::printf("  %s\n",
                        example::record_line(layout, static_cast<uint32_t>(st[3]), rec.data()).c_str());
            ++shown;
        }
        if (shown < limit && st[0] != 11)
            return fail("get", st);
    }
    if (idb_close(db, nullptr, 1, st) != 0)
        return fail("close", st);
    return 0;
}
