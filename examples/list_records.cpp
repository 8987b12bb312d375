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
#include <cstring>
#include <string>
#include <vector>

#include "dbclient/info.h"
#include "dbclient/open.h"
#include "dbclient/record.h"

namespace {

struct Item {
  std::string name;
  char type = 'X';
  int size = 0, count = 0;
  uint32_t flags = 0;  // the flag word: 4 | (scale + 1) << 4 for scaled numbers
};

std::string trimmed(const char* p, size_t n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(p, n);
}

int32_t int_at(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A whole number with the item's scale applied: "12345" with scale 2 is "123.45".
std::string scaled(long long v, uint32_t flags) {
  const int scale = (flags & 4u) ? static_cast<int>((flags >> 4) & 7u) - 1 : 0;
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.end() - scale, '.');
  }
  if (v < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::string element_text(const Item& it, const uint8_t* p) {
  char buf[64];
  switch (it.type) {
    case 'X': case 'U':
    {
      std::string text = trimmed(reinterpret_cast<const char*>(p), static_cast<size_t>(it.size));
      text.insert(text.begin(), '"');
      text.push_back('"');
      return text;
    }
    case 'I': case 'J': case 'D': case 'K': {
      long long v = 0;
      if (it.size == 2) { int16_t x; std::memcpy(&x, p, 2); v = it.type == 'K' ? static_cast<uint16_t>(x) : x; }
      else if (it.size == 4) { int32_t x; std::memcpy(&x, p, 4); v = it.type == 'K' ? static_cast<uint32_t>(x) : x; }
      else if (it.size == 8) { std::memcpy(&v, p, 8); }
      return scaled(v, it.flags);
    }
    case 'E': case 'S': case 'L':
      if (it.size == 4) { float f; std::memcpy(&f, p, 4); std::snprintf(buf, sizeof buf, "%g", f); }
      else { double d; std::memcpy(&d, p, 8); std::snprintf(buf, sizeof buf, "%g", d); }
      return buf;
    case 'P': {  // packed decimal: digits in nibbles, the last nibble the sign
      long long v = 0;
      for (int n = 0; n < 2 * it.size - 1; ++n) v = v * 10 + ((n % 2) ? p[n / 2] & 15 : p[n / 2] >> 4);
      return scaled((p[it.size - 1] & 15) == 0xD ? -v : v, it.flags);
    }
    case 'Z': {
      long long v = 0;
      for (int i = 0; i < it.size; ++i) v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
      return scaled(v, it.flags);
    }
    default: {
      std::string hex;
      for (int i = 0; i < it.size; ++i) { std::snprintf(buf, sizeof buf, "%02x", p[i]); hex += buf; }
      return hex;
    }
  }
}

int fail(const char* what, const int32_t* status) {
  std::fprintf(stderr, "list_records: %s failed: condition %d (sub-code %d)\n", what, status[0], status[9]);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_records SERVER/DATABASE [RECORDS]\n");
    return 1;
  }
  const long limit = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10;
  int32_t st[10] = {};
  const int db = idb_open(argv[1], "", 9, st);  // read only
  if (db < 0) return fail("open", st);
  std::vector<uint8_t> buf(8192);
  if (idb_info(db, nullptr, 203, st, buf.data()) != 0) return fail("DBINFO 203", st);
  std::vector<int32_t> sets;
  for (int32_t i = 0, n = int_at(buf.data()); i < n; ++i) sets.push_back(std::abs(int_at(buf.data() + 4 + 4 * i)));
  for (int32_t setno : sets) {
    if (idb_info(db, &setno, -202, st, buf.data()) != 0) return fail("DBINFO -202", st);
    const std::string set_name = trimmed(reinterpret_cast<const char*>(buf.data()), 16);
    const char set_type = static_cast<char>(buf[16]);
    const int32_t rec_len = int_at(buf.data() + 20);
    if (idb_info(db, &setno, 104, st, buf.data()) != 0) return fail("DBINFO 104", st);
    std::vector<int32_t> item_numbers;
    for (int32_t i = 0, n = int_at(buf.data()); i < n; ++i) item_numbers.push_back(std::abs(int_at(buf.data() + 4 + 4 * i)));
    std::vector<Item> items;
    for (int32_t number : item_numbers) {
      if (idb_info(db, &number, 102, st, buf.data()) != 0) return fail("DBINFO 102", st);
      Item it;
      it.name = trimmed(reinterpret_cast<const char*>(buf.data()), 16);
      it.type = static_cast<char>(buf[16]);
      it.size = int_at(buf.data() + 20);
      it.count = int_at(buf.data() + 24);
      it.flags = static_cast<uint32_t>(int_at(buf.data() + 28));
      items.push_back(it);
    }
    std::printf("%s (%s, %d bytes)\n", set_name.c_str(),
                set_type == 'D' ? "detail" : set_type == 'A' ? "automatic master" : "manual master", rec_len);
    std::vector<uint8_t> rec(static_cast<size_t>(rec_len) + 8);
    long shown = 0;
    int rc;
    while (shown < limit && (rc = idb_get(db, &setno, 2, st, "@", rec.data(), nullptr)) == 0) {
      std::string line("  #");
      line.append(std::to_string(st[3]));
      const uint8_t* p = rec.data();
      for (const Item& it : items) {
        line.append("  ").append(it.name).append("=");
        for (int e = 0; e < it.count; ++e, p += it.size) {
          if (e > 0) line += ",";
          line += element_text(it, p);
        }
      }
      std::printf("%s\n", line.c_str());
      ++shown;
    }
    if (shown < limit && st[0] != 11) return fail("get", st);
  }
  if (idb_close(db, nullptr, 1, st) != 0) return fail("close", st);
  return 0;
}
