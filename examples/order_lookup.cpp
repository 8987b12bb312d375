// order_lookup: looks things up in the order-entry demo database the way an order desk would,
// through the client library's intrinsics, and prints what it finds:
//
//   1. a customer read by key (get mode 7) and its orders along the chain (get mode 5), which the
//      database keeps in order-date order;
//   2. customers found by a name prefix typed in lower case, through the case-insensitive index
//      CUST-NAME (idb_scan_key);
//   3. products found by words of their description (idb_scan_fts), with OR and a truncated word;
//   4. an order line added inside a transaction and rolled back (idb_begin, idb_put,
//      idb_rollback), with the set's record count from the server before, during and after.
//
//   order_lookup SERVER/DATABASE [CUSTOMER]      e.g. order_lookup 127.0.0.1:8470/ORDERS C1001
//
// A step whose intrinsic is refused (for example a server without scans or transactions) prints
// why and the next step goes on. Exit code 0, or 1 when the database cannot be opened or read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbclient/idb.h"
#include "record_text.h"
#include "set_layout.h"

namespace {

using example::SetLayout;

constexpr uint32_t kArea = 8192; // result area of one scan batch

// "  (<what> failed: <status text>)" for an intrinsic that fills a status array.
void skipped(const char* what, const int32_t* status) {
    char text[IDB_STATUS_TEXT_AREA];
    int32_t len = 0;
    idb_status_text(status, text, &len);
    std::printf("  (%s failed: %s)\n", what, text);
}

// The same for the scan calls, which leave their condition in the library's last status.
void scan_skipped(const char* what) {
    std::printf("  (%s failed: condition %d, sub-code %d)\n", what, idb__last_status, idb__last_subcode);
}

// A scan context on the server, deleted when it goes out of scope.
struct Scan {
    idb_scan_ctx* ctx = nullptr;
    Scan(uint32_t db, int setno, int leading_elements)
        : ctx(idb_scan_new_context(db, 0, setno, 0, leading_elements, bits(leading_elements).data())) {}
    ~Scan() {
        if (ctx != nullptr)
            idb_scan_del_context(ctx);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    // The selection bitmap of the first n elements.
    static std::vector<uint8_t> bits(int n) {
        std::vector<uint8_t> b(static_cast<size_t>(n + 7) / 8 + 1, 0);
        for (int i = 0; i < n; ++i)
            b[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        return b;
    }
};

// Prints the entries of a scan's result area and calls more() for the next batch while the area
// says more follow. Entries carry the set's leading items named in names. Returns the entries
// shown, or -1 when a batch failed.
int print_scan(const Scan& scan, const SetLayout& layout, const std::vector<std::string>& names,
               std::vector<uint8_t>& area, const std::function<int()>& more) {
    int shown = 0;
    for (;;) {
        const int32_t count = example::int_at(area.data() + 4);
        size_t at = IDB_SCAN_HEADER;
        for (int32_t i = 0; i < count; ++i) {
            const auto recno = static_cast<uint32_t>(example::int_at(area.data() + at));
            at += 4;
            if (recno == 0)
                continue;
            std::printf("    %s\n", example::record_line(layout, recno, area.data() + at, names).c_str());
            at += idb_scan_record_size(scan.ctx);
            ++shown;
        }
        if (example::int_at(area.data()) == 0)
            return shown;
        if (more() != 0)
            return -1;
    }
}

// 1. A customer by key, then its orders along the chain.
void customer_and_orders(uint32_t db, const SetLayout& customers, const SetLayout& orders,
                         const char* cust_no) {
    std::printf("== customer %s by key (get mode 7), its orders along the chain (get mode 5)\n", cust_no);
    std::vector<uint8_t> rec(static_cast<size_t>(customers.rec_len));
    const example::Item* key_item = nullptr;
    example::item_offset(customers, "CUST-NO", &key_item);
    std::string key(cust_no);
    key.resize(key_item != nullptr ? static_cast<size_t>(key_item->size) : key.size(), ' ');
    int32_t st[10] = {};
    if (idb_get(db, "CUSTOMERS", 7, st, "@", rec.data(), key.data()) != 0)
        return skipped("key read", st);
    std::printf("  %s\n", example::record_line(customers, static_cast<uint32_t>(st[3]), rec.data()).c_str());
    std::printf("  %d orders on its chain, by ORDER-DATE:\n", st[5]);
    rec.assign(static_cast<size_t>(orders.rec_len), 0);
    while (idb_get(db, "ORDERS", 5, st, "@", rec.data(), nullptr) == 0)
        std::printf("    %s\n",
                    example::record_line(orders, static_cast<uint32_t>(st[3]), rec.data(),
                                         {"ORDER-NO", "ORDER-DATE", "SHIP-DATE", "STATUS", "NOTE"})
                        .c_str());
    if (st[0] != 15)
        skipped("chained read", st);
}

// 2. Customers whose name starts with each prefix, through the case-insensitive name index.
void customers_by_name(uint32_t db, int32_t setno, const SetLayout& customers,
                       const std::vector<std::string>& prefixes) {
    std::printf(
        "== customers by name prefix in lower case (idb_scan_key on index CUST-NAME, ignores case)\n");
    int32_t st[10] = {}, index = 0;
    std::vector<uint8_t> buf(64);
    if (idb_info(db, "CUST-NAME", 501, st, buf.data()) != 0)
        return skipped("DBINFO 501", st);
    index = example::int_at(buf.data());
    const std::vector<std::string> shown = {"CUST-NO", "NAME", "CITY"};
    Scan scan(db, setno, static_cast<int>(shown.size()));
    if (scan.ctx == nullptr)
        return scan_skipped("idb_scan_new_context");
    std::vector<uint8_t> area(kArea);
    for (const std::string& prefix : prefixes) {
        std::printf("  name starts with \"%s\":\n", prefix.c_str());
        if (idb_scan_key(scan.ctx, 0, IDB_RELOP_EQ, index, static_cast<uint32_t>(prefix.size()),
                         prefix.data(), kArea, area.data()) != 0) {
            scan_skipped("idb_scan_key");
            continue;
        }
        const int n = print_scan(scan, customers, shown, area,
                                 [&] { return idb_scan_next(scan.ctx, kArea, area.data()); });
        if (n < 0)
            scan_skipped("idb_scan_next");
        if (n == 0)
            std::printf("    (none)\n");
    }
}

// 3. Products found by words of their description.
void products_by_words(uint32_t db, int32_t setno, const SetLayout& products,
                       const std::vector<std::string>& queries) {
    std::printf("== products by description words (idb_scan_fts on PRODUCTS' DESCRIPTION)\n");
    // 511 takes the set's name in the first 16 bytes and the field's name after them.
    char qualifier[40];
    std::snprintf(qualifier, sizeof qualifier, "%-16s%s", "PRODUCTS", "DESCRIPTION");
    int32_t st[10] = {};
    std::vector<uint8_t> buf(64);
    if (idb_info(db, qualifier, 511, st, buf.data()) != 0)
        return skipped("DBINFO 511", st);
    const int32_t field = example::int_at(buf.data());
    const std::vector<std::string> shown = {"PROD-NO", "DESCRIPTION"};
    Scan scan(db, setno, static_cast<int>(shown.size()));
    if (scan.ctx == nullptr)
        return scan_skipped("idb_scan_new_context");
    std::vector<uint8_t> area(kArea);
    for (const std::string& text : queries) {
        std::printf("  \"%s\":\n", text.c_str());
        std::vector<uint8_t> query(sizeof(idb_fts_query_head) + text.size());
        const idb_fts_query_head head{field, static_cast<int32_t>(text.size())};
        std::memcpy(query.data(), &head, sizeof head);
        std::memcpy(query.data() + sizeof head, text.data(), text.size());
        const void* one[] = {query.data()};
        if (idb_scan_fts(scan.ctx, 0, 1, one, kArea, area.data()) != 0) {
            scan_skipped("idb_scan_fts");
            continue;
        }
        const int n = print_scan(scan, products, shown, area,
                                 [&] { return idb_scan_fts(scan.ctx, 1, 0, nullptr, kArea, area.data()); });
        if (n < 0)
            scan_skipped("idb_scan_fts (next batch)");
        if (n == 0)
            std::printf("    (none)\n");
    }
}

// The set's number (DBINFO 201, without its access mark), or -1 when refused.
int32_t set_number(uint32_t db, const char* set) {
    uint8_t buf[4];
    int32_t st[10] = {};
    if (idb_info(db, set, 201, st, buf) != 0) {
        skipped("DBINFO 201", st);
        return -1;
    }
    const int32_t n = example::int_at(buf);
    return n < 0 ? -n : n;
}

// Records held by the set, as the server counts them (DBINFO 202: after the record length come
// the capacity and the count); -1 when refused.
int32_t record_count(uint32_t db, const char* set) {
    uint8_t buf[32];
    int32_t st[10] = {};
    if (idb_info(db, set, 202, st, buf) != 0) {
        skipped("DBINFO 202", st);
        return -1;
    }
    return example::int_at(buf + 28);
}

// 4. An order line put inside a transaction, then rolled back.
void rolled_back_line(uint32_t db, const SetLayout& lines) {
    std::printf(
        "== an order line put inside a transaction, then rolled back (idb_begin, idb_put, idb_rollback)\n");
    const int32_t before = record_count(db, "ORDER-LINES");
    std::printf("  before:   ORDER-LINES holds %d records\n", before);
    std::vector<uint8_t> rec(static_cast<size_t>(lines.rec_len), 0);
    const std::pair<const char*, const char*> values[] = {
        {"ORDER-NO", "5003"}, {"LINE-NO", "2"}, {"PROD-NO", "P-300"}, {"QTY", "2"}, {"AMOUNT", "68.00"}};
    for (const auto& [item, text] : values) {
        if (!example::set_element(lines, rec.data(), item, text)) {
            std::printf("  (cannot store %s=%s in an ORDER-LINES record)\n", item, text);
            return;
        }
    }
    int32_t st[10] = {};
    if (idb_begin("order_lookup demo", 1, st) != 0)
        return skipped("idb_begin", st);
    uint32_t added = 0;
    if (idb_put(db, "ORDER-LINES", 1, st, "@", rec.data()) != 0) {
        skipped("idb_put", st);
    } else {
        added = static_cast<uint32_t>(st[3]);
        std::printf("  put:      %s\n", example::record_line(lines, added, rec.data()).c_str());
        std::printf("  during:   ORDER-LINES holds %d records\n", record_count(db, "ORDER-LINES"));
    }
    if (idb_rollback(0, 1, st) != 0)
        return skipped("idb_rollback", st);
    const int32_t after = record_count(db, "ORDER-LINES");
    std::printf("  after:    ORDER-LINES holds %d records\n", after);
    // A connection without the transaction capability takes no part: its writes stay.
    if (added != 0 && after != before) {
        std::printf("  (the count did not come back: the server took no part in the transaction)\n");
        return;
    }
    if (added == 0)
        return;
    // The record the put added is gone again: reading it by number finds no entry.
    const int cond = idb_get(db, "ORDER-LINES", 4, st, "@", rec.data(), &added);
    const char* meaning = cond == 17   ? " (a free slot: the put was taken back)"
                          : cond == 13 ? " (beyond the set: the put was taken back)"
                                       : "";
    std::printf("  record #%u read by number (get mode 4): condition %d%s\n", added, cond, meaning);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: order_lookup SERVER/DATABASE [CUSTOMER]\n");
        return 1;
    }
    const char* customer = argc > 2 ? argv[2] : "C1001";
    int32_t st[10] = {};
    const int db = idb_open(argv[1], "", 1, st); // shared modify: step 4 writes
    if (db < 0) {
        skipped("open", st);
        return 1;
    }
    SetLayout customers, orders, products, lines;
    const std::pair<const char*, SetLayout*> layouts[] = {
        {"CUSTOMERS", &customers}, {"ORDERS", &orders}, {"PRODUCTS", &products}, {"ORDER-LINES", &lines}};
    for (const auto& [name, layout] : layouts) {
        if (!example::load_set_layout(db, name, *layout, st)) {
            skipped("DBINFO", st);
            return 1;
        }
    }
    const int32_t customers_no = set_number(db, "CUSTOMERS"), products_no = set_number(db, "PRODUCTS");
    if (customers_no < 0 || products_no < 0)
        return 1;

    customer_and_orders(db, customers, orders, customer);
    customers_by_name(db, customers_no, customers, {"k", "ma"});
    products_by_words(db, products_no, products, {"wool OR kettle", "camp@"});
    rolled_back_line(db, lines);

    if (idb_close(db, nullptr, 1, st) != 0) {
        skipped("close", st);
        return 1;
    }
    return 0;
}
