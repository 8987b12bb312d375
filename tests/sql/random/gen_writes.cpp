// The generator of the random writes (see writes.h). The oracle's side writes each stored value
// as the item holds it: a text cut to the item's size without trailing blanks (NULL as the empty
// text), a number cut toward zero and refused beyond the item's range (NULL as 0), a float as a
// 4-byte float, and a date item's value through store_date (rules in write_rules.cpp).
#include <algorithm>
#include <cstdlib>

#include "random/writes.h"

namespace sql_random {

// A column as the writes see it. type: 'X' a text of size bytes, 'N' a whole number within
// lo .. hi (integer, packed and zoned items, the scaled ones as stored), 'E' a 4-byte float, 'D'
// a date item. key: the master's key (never changed); the search items of details name their
// master's set in master.
struct WriteGenerator::Col {
    const char* name;
    char type;
    long long lo = 0, hi = 0;
    int size = 0;
    bool key = false;
    const char* master = nullptr;
};

namespace {

constexpr long long kInt32 = 2147483647LL;

// Texts that are neither quoted nor escaped by the engine's scanner.
bool plain_text(const std::string& v) {
    return v.find('\'') == std::string::npos && v.find('\\') == std::string::npos;
}

const char* const kNewTexts[] = {
    "new", "Zed", "x", "Oslo", "oslo", "lamp shade", "a much longer text than fits"};

const std::map<std::string, std::vector<WriteGenerator::Col>>& write_columns() {
    using C = WriteGenerator::Col;
    static const std::map<std::string, std::vector<C>> all = {
        {"customers",
         {C{"cust_no", 'X', 0, 0, 4, true, nullptr}, C{"name", 'X', 0, 0, 14}, C{"city", 'X', 0, 0, 8},
          C{"since", 'D'}, C{"rating", 'N', -32768, 32767}, C{"credit", 'N', -9999999, 9999999}}},
        {"products",
         {C{"prod_no", 'X', 0, 0, 4, true, nullptr}, C{"descr", 'X', 0, 0, 24},
          C{"price", 'N', -999999, 999999}, C{"stock", 'N', -kInt32 - 1, kInt32}, C{"weight", 'E'}}},
        {"orders",
         {C{"order_no", 'N', -kInt32 - 1, kInt32, 0, false, "ordno"},
          C{"cust_no", 'X', 0, 0, 4, false, "customers"}, C{"order_date", 'D'},
          C{"amount", 'N', -9999999, 9999999}, C{"status", 'X', 0, 0, 6}}},
        {"lines",
         {C{"order_no", 'N', -kInt32 - 1, kInt32, 0, false, "ordno"}, C{"line_no", 'N', -32768, 32767},
          C{"prod_no", 'X', 0, 0, 4, false, "products"}, C{"qty", 'N', -32768, 32767}}},
    };
    return all;
}

const char* const kWriteTables[] = {"customers", "products", "orders", "lines"};

} // namespace

Sql WriteGenerator::lit(const std::string& engine, const std::string& oracle, char letter,
                        const std::string& bound) {
    Literal l;
    l.engine = engine;
    l.oracle = oracle;
    if (letter != 0)
        l.binds.push_back({letter, bound});
    step_->literals.push_back(l);
    std::string mark = "\x01" + std::to_string(step_->literals.size() - 1) + "\x02";
    return same(mark);
}

Sql WriteGenerator::text_value(const std::string& table, const Col& c) {
    std::string v;
    // A search item names its master's keys (and sometimes one that is missing); a key one of
    // its set's own or a new one.
    const char* pool_of = c.master != nullptr ? c.master : c.key ? table.c_str() : nullptr;
    if (pool_of != nullptr && chance(85)) {
        std::string key = std::string(pool_of) == "customers" ? "cust_no" : "prod_no";
        const auto& pool = samples_.at(std::string(pool_of) + "." + key);
        v = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
        if (chance(20))
            v = key == "cust_no" ? "C1" + std::to_string(pick(4)) : "P" + std::to_string(8 + pick(3));
    } else if (chance(60)) {
        const auto& pool = samples_.at(table + "." + c.name);
        v = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
    } else {
        v = kNewTexts[pick(7)];
    }
    if (v == "(empty)" || v == "NULL")
        v = "";
    if (!plain_text(v))
        v = "plain";
    if (chance(4))
        return Sql{"NULL", "''"};
    Sql l = lit("'" + v + "'", "'" + v + "'", 'T', v);
    return Sql{l.engine, "rtrim(substr(" + l.oracle + ", 1, " + std::to_string(c.size) + "))"};
}

Sql WriteGenerator::number_value(const Col& c) {
    std::string range = ", " + std::to_string(c.lo) + ", " + std::to_string(c.hi) + ")";
    auto fit = [&](const Sql& v) { return Sql{v.engine, "fit(" + v.oracle + range}; };
    // The edge and one past it; bound only as an integer (beyond 32 bits they stay literals).
    char edge_letter = c.hi + 1 <= kInt32 ? 'I' : 0;
    switch (pick(10)) {
    case 0:
        return fit(lit(std::to_string(c.hi), std::to_string(c.hi), edge_letter, std::to_string(c.hi)));
    case 1: {
        std::string past = std::to_string(c.hi + 1);
        return fit(lit(past, past, edge_letter, past));
    }
    case 2: { // a fraction, cut toward zero
        std::string d = std::to_string(pick(200) - 100) + ".5";
        return fit(lit(d, d, 'R', d));
    }
    case 3: { // a text that reads as a number
        std::string n = std::to_string(pick(50) - 10);
        return fit(lit("'" + n + "'", n, 'T', n));
    }
    case 4: { // the column's own value changed (an INSERT has none: a plain number)
        if (!own_column_)
            return fit(lit("7", "7", 'I', "7"));
        std::string k = std::to_string(pick(5) + 1);
        return fit(same(std::string(c.name) + " + ") + lit(k, k, 'I', k));
    }
    case 5:
        return Sql{"NULL", "0"};
    default: {
        std::string n = std::to_string(pick(40) - 5);
        return fit(lit(n, n, 'I', n));
    }
    }
}

Sql WriteGenerator::date_value(const Col& c) {
    auto store = [](const Sql& v) { return Sql{v.engine, "store_date(" + v.oracle + ")"}; };
    static const char* const kDates[] = {"2024-03-05", "2019-03-01", "1999-12-31", "1971-12-31",
                                         "1970-01-01", "2024-02-29", "1960-06-15", "2030-01-01"};
    static const char* const kCounts[] = {"0", "19058", "729", "20240101", "-1", "1", "730", "-3650"};
    switch (pick(9)) {
    case 0:
    case 1: {
        std::string d = kDates[pick(8)];
        return store(lit("{d '" + d + "'}", "'" + d + "'", 'D', d));
    }
    case 2:
    case 3: {
        std::string n = kCounts[pick(8)];
        return store(lit(n, n, 'I', n));
    }
    case 4: { // the no-date value written otherwise
        static const char* const kZeros[] = {"0.0", "1 - 1", "'0'"};
        return Sql{kZeros[pick(3)], "store_date(0)"};
    }
    case 5: { // a text that reads as a number, or as a date
        std::string n = chance(50) ? kCounts[pick(8)] : kDates[pick(8)];
        std::string oracle = n.find('-', 1) != std::string::npos ? "'" + n + "'" : n;
        return store(lit("'" + n + "'", oracle, 'T', n));
    }
    case 6: { // days added to the column's own date (an INSERT has none: a plain count)
        if (!own_column_)
            return store(lit("19000", "19000", 'I', "19000"));
        std::string k = std::to_string(pick(800) - 400);
        return store(
            Sql{std::string(c.name) + " + " + k, "date(" + std::string(c.name) + ", '" + k + " days')"});
    }
    case 7: {
        std::string d = std::to_string(pick(30000) - 5000) + ".5";
        return store(lit(d, d, 'R', d));
    }
    default:
        return Sql{"NULL", "NULL"};
    }
}

Sql WriteGenerator::value(const std::string& table, const Col& c) {
    switch (c.type) {
    case 'X':
        return text_value(table, c);
    case 'N':
        if (c.master != nullptr && chance(70)) {
            // An order number: one of the fixture's, or a new one.
            std::string n = std::to_string(1001 + pick(20));
            return lit(n, n, 'I', n);
        }
        return number_value(c);
    case 'E': {
        static const char* const kFloats[] = {"0", "1.5", "-2.25", "7.5", "0.1", "1e39", "3.14159"};
        std::string x = kFloats[pick(7)];
        if (chance(5))
            return Sql{"NULL", "0"};
        Sql l = lit(x, x, 'R', x);
        return Sql{l.engine, "f32(" + l.oracle + ")"};
    }
    default:
        return date_value(c);
    }
}

Sql WriteGenerator::condition(const std::string& table) {
    const auto& cols = write_columns().at(table);
    std::vector<Sql> parts;
    int n = 1 + pick(2);
    for (int i = 0; i < n; ++i) {
        const Col& c = cols[static_cast<size_t>(pick(static_cast<int>(cols.size())))];
        std::string col = c.name;
        const auto& pool = samples_.at(table + "." + col);
        std::string v = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
        if (c.type == 'X') {
            if (v == "NULL" || v == "(empty)")
                v = "";
            if (!plain_text(v))
                v = "plain";
            if (chance(70)) {
                parts.push_back(same(col + " = ") + lit("'" + v + "'", "'" + v + "'", 'T', v));
            } else {
                std::string w = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
                if (!plain_text(w) || w == "NULL" || w == "(empty)")
                    w = "C05";
                parts.push_back(same(col + " IN (") + lit("'" + v + "'", "'" + v + "'", 'T', v) + ", " +
                                lit("'" + w + "'", "'" + w + "'", 'T', w) + ")");
            }
        } else if (c.type == 'D') {
            if (v == "NULL" || chance(25)) {
                parts.push_back(same(col + (chance(50) ? " IS NULL" : " IS NOT NULL")));
            } else {
                static const char* const kOps[] = {"<", ">=", "="};
                parts.push_back(same(col + " " + kOps[pick(3)] + " ") +
                                lit("{d '" + v + "'}", "'" + v + "'", 'D', v));
            }
        } else if (c.type == 'E') {
            parts.push_back(same(col + " > ") + lit("1", "1", 'I', "1"));
        } else {
            if (v == "NULL")
                v = "0";
            if (chance(50)) {
                parts.push_back(same(col + " = ") + lit(v, v, 'I', v));
            } else if (chance(50)) {
                static const char* const kOps[] = {"<", "<=", ">", ">="};
                parts.push_back(same(col + " " + kOps[pick(4)] + " ") + lit(v, v, 'I', v));
            } else {
                std::string w = std::to_string(std::atoll(v.c_str()) + pick(6));
                parts.push_back(same(col + " BETWEEN ") + lit(v, v, 'I', v) + " AND " + lit(w, w, 'I', w));
            }
        }
    }
    return join(parts, " AND ");
}

WriteStatement WriteGenerator::insert(const std::string& table) {
    const auto& cols = write_columns().at(table);
    // Some columns are left out: the engine stores blanks, zeros and the no-date value there.
    std::vector<Sql> names, values;
    std::vector<Sql> oracle_values;
    for (const Col& c : cols) {
        bool named = c.key || c.master != nullptr || chance(75);
        if (named) {
            Sql v = value(table, c);
            names.push_back(same(c.name));
            values.push_back(v);
            oracle_values.push_back(v);
        } else {
            oracle_values.push_back(same(c.type == 'X' ? "''" : c.type == 'D' ? "NULL" : "0"));
        }
    }
    std::string all;
    for (const Col& c : cols)
        all += (all.empty() ? "" : ", ") + std::string(c.name);
    Sql text;
    text.engine = "INSERT INTO " + table + " (" + join(names, ", ").engine + ") VALUES (" +
                  join(values, ", ").engine + ")";
    text.oracle = "INSERT INTO " + table + " (" + all + ") VALUES (" + join(oracle_values, ", ").oracle + ")";
    return WriteStatement{text, {table}};
}

WriteStatement WriteGenerator::insert_select(const std::string& table) {
    // Rows copied within their own set (the copies must not be read again by the query), one
    // number moved on, and refused where it leaves its item's range.
    Sql where = condition(table);
    std::string k = std::to_string(1 + pick(3));
    bool lines = table == "lines";
    std::string moved = lines ? "line_no" : "order_no";
    std::string range = lines ? ", -32768, 32767)" : ", -2147483648, 2147483647)";
    Sql step = lit(k, k, 'I', k);
    Sql value = Sql{moved + " + " + step.engine, "fit(" + moved + " + " + step.oracle + range};
    Sql head = lines ? same("INSERT INTO lines (order_no, line_no, prod_no, qty) SELECT order_no, ") + value +
                           ", prod_no, qty FROM lines WHERE "
                     : same("INSERT INTO orders (order_no, cust_no, order_date, amount, status) SELECT ") +
                           value + ", cust_no, order_date, amount, status FROM orders WHERE ";
    return WriteStatement{head + where, {table}};
}

WriteStatement WriteGenerator::update(const std::string& table) {
    const auto& cols = write_columns().at(table);
    own_column_ = true;
    std::vector<Sql> sets;
    std::vector<size_t> chosen;
    int n = 1 + pick(2);
    for (int i = 0; i < n; ++i) {
        size_t at = static_cast<size_t>(pick(static_cast<int>(cols.size())));
        // A master's key is refused when it changes; now and then the statement tries.
        if (cols[at].key && chance(70))
            continue;
        if (std::find(chosen.begin(), chosen.end(), at) != chosen.end())
            continue;
        chosen.push_back(at);
        sets.push_back(same(std::string(cols[at].name) + " = ") + value(table, cols[at]));
    }
    if (sets.empty())
        sets.push_back(same(std::string(cols.back().name) + " = ") + value(table, cols.back()));
    own_column_ = false;
    Sql text = same("UPDATE " + table + " SET ") + join(sets, ", ");
    if (chance(92))
        text = text + " WHERE " + condition(table);
    return WriteStatement{text, {table}};
}

WriteStatement WriteGenerator::erase(const std::string& table) {
    return WriteStatement{same("DELETE FROM " + table + " WHERE ") + condition(table), {table}};
}

WriteStatement WriteGenerator::any_write() {
    std::string table = kWriteTables[pick(4)];
    int form = pick(10);
    if (form < 3)
        return insert(table);
    if (form == 3 && (table == "lines" || table == "orders"))
        return insert_select(table);
    if (form < 8)
        return update(table);
    return erase(table);
}

WriteStep WriteGenerator::make(unsigned seed, int index) {
    rng_.seed(seed * 1000003u + static_cast<unsigned>(index) * 7919u + 17u);
    WriteStep step;
    step_ = &step;
    if (chance(25)) {
        step.statements.push_back(WriteStatement{same("BEGIN WORK"), {}, WriteStatement::Begin});
        int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            step.statements.push_back(any_write());
        bool commit = chance(50);
        step.statements.push_back(WriteStatement{same(commit ? "COMMIT WORK" : "ROLLBACK WORK"),
                                                 {},
                                                 commit ? WriteStatement::Commit : WriteStatement::Rollback});
    } else {
        step.statements.push_back(any_write());
    }
    step_ = nullptr;
    return step;
}

} // namespace sql_random
