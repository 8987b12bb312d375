// Loading query columns from records of a live IMAGE database: each column type from the item
// bytes, array elements, the record number, offset tables, columns of another FROM entry left
// alone, and a column whose FIELD definition changed its type.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/idb.h"
#include "engine/image/image_live.h"
#include "engine/util/xtime.h"
#include "expr/field_value.h"

namespace image_test {
namespace {

xtime_t date(int y, int m, int d) {
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return tm_to_time(&tm);
}

class RecordFields : public ImageLive {
  protected:
    // A column reference to a column of table t (a plain column unless element is given), with
    // the database's description or, when type is given, that type instead.
    FIELD_VALUE* Column(int t, const char* name, int element = -1, FieldType type = FldType_Invalid,
                        int occ = 0) {
        int field = db_->FindField(t, name, element < 0 ? 0 : 1);
        EXPECT_GE(field, 0) << name;
        FieldHdl hdl{0, t, field, element};
        FieldInfo info;
        EXPECT_EQ(db_->GetFieldInfo(hdl, &info), 0) << name;
        if (type != FldType_Invalid)
            info.type = type;
        auto f = std::make_unique<FIELD_VALUE>();
        f->SetInfo(info);
        f->SetFieldId(hdl);
        f->SetOccIdx(IdxHdl{occ});
        columns_.push_back(std::move(f));
        fields_.push_back(columns_.back().get());
        return columns_.back().get();
    }

    // Record recno of set into record_.
    void Read(const char* set, int32_t recno) {
        record_.assign(4096, '\0');
        int32_t status[10] = {};
        ASSERT_EQ(idb_get(static_cast<uint32_t>(db_->dbid()), set, 4, status, "@", record_.data(), &recno), 0)
            << status[0];
    }

    static std::string Text(FIELD_VALUE* f) {
        EXPECT_EQ(f->result->null_flag, 0);
        return static_cast<STRING_VAL_ENTRY*>(f->result.get())->Text();
    }
    static int Int(FIELD_VALUE* f) {
        int32_t v = -1;
        EXPECT_EQ(f->result->GetInt(&v), 0);
        return v;
    }
    static double Double(FIELD_VALUE* f) {
        double v = -1;
        EXPECT_EQ(f->result->GetDouble(&v), 0);
        return v;
    }
    static xtime_t Date(FIELD_VALUE* f) {
        xtime_t v = -1;
        EXPECT_EQ(f->result->GetDate(&v), 0);
        return v;
    }

    std::unique_ptr<ImageDb6> db_;
    std::vector<std::unique_ptr<FIELD_VALUE>> columns_;
    FieldList fields_;
    std::vector<char> record_;
};

TEST_F(RecordFields, EveryColumnOfARecordFromItsBytes) {
    ASSERT_TRUE(Start());
    db_ = OpenDirect("ORDERS");
    int orders = TableIdx(*db_, "ORDERS");
    FIELD_VALUE* order_no = Column(orders, "ORDER_NO");
    FIELD_VALUE* cust_no = Column(orders, "CUST_NO");
    FIELD_VALUE* order_date = Column(orders, "ORDER_DATE");
    FIELD_VALUE* ship_date = Column(orders, "SHIP_DATE");
    FIELD_VALUE* status = Column(orders, "STATUS");
    FIELD_VALUE* rowid = Column(orders, "ROWID");
    FIELD_VALUE* other = Column(orders, "NOTE", -1, FldType_Invalid, 1); // another FROM entry
    Read("ORDERS", 2);
    db_->LoadFields(fields_, IdxHdl{0}, 2, record_.data(), nullptr);
    EXPECT_EQ(Int(order_no), 5002);
    EXPECT_EQ(Text(cust_no), "C1003");
    EXPECT_EQ(Date(order_date), date(2024, 1, 15)); // a J2 date item (day number)
    EXPECT_EQ(Date(ship_date), date(2024, 1, 22));  // a Z8 date item
    EXPECT_EQ(Text(status), "S");                   // a U item holds upper case
    EXPECT_EQ(Int(rowid), 2);
    for (FIELD_VALUE* f : {order_no, cust_no, order_date, ship_date, status, rowid})
        EXPECT_TRUE(f->value_loaded);
    EXPECT_FALSE(other->value_loaded);
}

TEST_F(RecordFields, ArrayElementsPackedScaledAndRetypedColumns) {
    ASSERT_TRUE(Start());
    db_ = OpenDirect("ORDERS");
    int products = TableIdx(*db_, "PRODUCTS");
    int customers = TableIdx(*db_, "CUSTOMERS");
    FIELD_VALUE* second_month = Column(products, "MONTHLY_QTY", 1);
    FIELD_VALUE* last_month = Column(products, "MONTHLY_QTY", 11);
    FIELD_VALUE* stock_text = Column(products, "STOCK", -1, FldType_String); // a number as text
    FIELD_VALUE* prod_int = Column(products, "PROD_NO", -1, FldType_Int);    // text without a number
    Read("PRODUCTS", 1);
    db_->LoadFields(fields_, IdxHdl{0}, 1, record_.data(), nullptr);
    std::string line;
    std::FILE* data = std::fopen(VREX_SOURCE_DIR "/demo/ORDERS/PRODUCTS.data", "r");
    ASSERT_NE(data, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, data) != nullptr && (buf[0] == '#' || buf[0] == '\n')) {
    }
    std::fclose(data);
    line = buf;
    // PROD-NO | DESCRIPTION | PRICE | STOCK | WEIGHT | MONTHLY-QTY (12 elements)
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        parts.push_back(line.substr(at, bar - at));
    parts.push_back(line.substr(at, line.find('\n', at) - at));
    ASSERT_EQ(parts.size(), 6u) << line;
    std::vector<int> months;
    for (size_t p = 0; p <= parts[5].size(); p = parts[5].find(',', p) + 1) {
        months.push_back(std::stoi(parts[5].substr(p)));
        if (parts[5].find(',', p) == std::string::npos)
            break;
    }
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(Int(second_month), months[1]);
    EXPECT_EQ(Int(last_month), months[11]);
    EXPECT_EQ(Text(stock_text), std::to_string(std::stoi(parts[3])));
    EXPECT_EQ(prod_int->result->null_flag, 1);
    // A plain item read as an element is an engine fault.
    FieldList plain_as_element = {Column(products, "STOCK")};
    plain_as_element[0]->SetFieldId(FieldHdl{0, products, db_->FindField(products, "STOCK", 0), 0});
    EXPECT_DEATH(db_->LoadFields(plain_as_element, IdxHdl{0}, 1, record_.data(), nullptr),
                 "fld_hdl->element_idx == -1");

    // A packed scaled item is read as stored: the scale only describes the column.
    fields_.clear();
    FIELD_VALUE* credit = Column(customers, "CREDIT_LIMIT");
    Read("CUSTOMERS", 1);
    db_->LoadFields(fields_, IdxHdl{0}, 1, record_.data(), nullptr);
    EXPECT_EQ(Double(credit), 2500000.0);
}

TEST_F(RecordFields, AnOffsetTableNamesWhereEachColumnLies) {
    ASSERT_TRUE(Start());
    db_ = OpenDirect("ORDERS");
    int orders = TableIdx(*db_, "ORDERS");
    FIELD_VALUE* cust_no = Column(orders, "CUST_NO");
    FIELD_VALUE* rowid = Column(orders, "ROWID");
    FIELD_VALUE* order_no = Column(orders, "ORDER_NO");
    // A record holding only the selected items, in list order: CUST_NO (8 bytes), then ORDER_NO.
    char packed[12];
    std::memcpy(packed, "C2002   ", 8);
    int32_t number = 7001;
    std::memcpy(packed + 8, &number, 4);
    const int offsets[] = {0, 0, 8}; // the record number's entry is not used
    db_->LoadFields(fields_, IdxHdl{0}, 42, packed, offsets);
    EXPECT_EQ(Text(cust_no), "C2002");
    EXPECT_EQ(Int(rowid), 42);
    EXPECT_EQ(Int(order_no), 7001);
}

} // namespace
} // namespace image_test
