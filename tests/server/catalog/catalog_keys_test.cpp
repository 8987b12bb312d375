// Catalog results for one table named exactly: statistics, the primary key and the foreign keys,
// over the test database with a master CUST (key CNO) and its detail ORD on a path along CNO
// with an additional index QIDX on QTY and an index CQ of two parts.
#include <gtest/gtest.h>

#include "server/catalog/catalog_fixture.h"

namespace {

using vrex_test::Row;

class CatalogKeysTest : public vrex_test::CatalogSession {
  protected:
    const char* ExtraSchema() const override {
        return "item CNO I2\nitem QTY I2\nset CUST manual\n  items CNO\n  key CNO\n"
               "set ORD detail\n  items CNO QTY\n  path CNO to CUST\n  index QIDX on QTY\n  index CQ on CNO "
               "QTY\n";
    }
    std::vector<Row> Statistics(const char* owner, const char* table, int32_t unique, int32_t accuracy) {
        String q, o, t;
        Set(o, owner);
        Set(t, table);
        EXPECT_EQ(stmt_.Statistics(q, o, t, unique, accuracy), 1);
        return Rows();
    }
    std::vector<Row> PrimaryKeys(const char* qualifier, const char* table) {
        String q, o, t;
        Set(q, qualifier);
        Set(t, table);
        EXPECT_EQ(stmt_.PrimaryKeys(q, o, t), 1);
        return Rows();
    }
    std::vector<Row> ForeignKeys(const char* pkTable, const char* fkOwner, const char* fkTable) {
        String e, pt, fo, ft;
        Set(pt, pkTable);
        Set(fo, fkOwner);
        Set(ft, fkTable);
        EXPECT_EQ(stmt_.ForeignKeys(e, e, pt, e, fo, ft), 1);
        return Rows();
    }
};

TEST_F(CatalogKeysTest, StatisticsWithIndexFilters) {
    const Row table{"Cur", "CUR", "ORD", "-", "-", "-", "0", "-", "-", "-", "-", "-", "-"};
    const Row rowid{"Cur", "CUR", "ORD", "0", "-", "ROWID", "2", "1", "ROWID", "-", "-", "-", "-"};
    const Row qidx{"Cur", "CUR", "ORD", "1", "-", "QIDX", "1", "1", "QTY", "-", "-", "-", "-"};
    const Row cq{"Cur", "CUR", "ORD", "1", "-", "CQ", "1", "1", "CNO", "-", "-", "-", "-"};
    EXPECT_EQ(Statistics("", "ORD", 1, 0), (std::vector<Row>{table, rowid, qidx, cq}));
    // The secondary-only option drops the index of several parts.
    conn_flags |= CONN_STAT_IDX_SEC;
    EXPECT_EQ(Statistics("", "ORD", 1, 0), (std::vector<Row>{table, rowid, qidx}));
    conn_flags &= ~CONN_STAT_IDX_SEC;
    // Unique indexes only: the additional index goes; so it does with the primary-only option.
    EXPECT_EQ(Statistics("", "ORD", 0, 0), (std::vector<Row>{table, rowid}));
    conn_flags |= CONN_STAT_IDX_PRI;
    EXPECT_EQ(Statistics("CUR", "ORD", 1, 0), (std::vector<Row>{table, rowid}));
    conn_flags &= ~CONN_STAT_IDX_PRI;
    // The master's key item is a key entry (type 1); no rows for a name that is not exact.
    auto cust = Statistics("", "CUST", 1, 1);
    ASSERT_EQ(cust.size(), 3u);
    EXPECT_EQ(cust[1], (Row{"Cur", "CUR", "CUST", "0", "-", "CNO", "1", "1", "CNO", "-", "-", "-", "-"}));
    EXPECT_TRUE(Statistics("", "cust", 1, 0).empty());
    EXPECT_TRUE(Statistics("", "", 1, 0).empty());
    EXPECT_TRUE(Statistics("OTHER", "CUST", 1, 0).empty());
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "STATISTICS");
}

TEST_F(CatalogKeysTest, PrimaryKeysTheFirstUniqueIndex) {
    EXPECT_EQ(PrimaryKeys("", "CUST"), (std::vector<Row>{{"Cur", "CUR", "CUST", "CNO", "1", "-"}}));
    EXPECT_EQ(PrimaryKeys("Cur", "ORD"), (std::vector<Row>{{"Cur", "CUR", "ORD", "ROWID", "1", "-"}}));
    EXPECT_TRUE(PrimaryKeys("", "").empty());
    EXPECT_TRUE(PrimaryKeys("cur", "CUST").empty()); // the qualifier compares byte for byte
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "PRIMARYKEYS");

    // A data source with PrimaryKeys off: described, no rows.
    Vrex::Disconnect();
    Load("[NoPk]\nDatabase = " + server_.address() +
             "/CUR\nLogin = dbuser\nPassword = dbpass\nPrimaryKeys = no\n",
         "[fred]\nPassword = fredpw\n");
    Vrex::SetConfig(cfg_.get());
    ASSERT_EQ(Vrex::Connect("NoPk", "fred", "fredpw", false), 1);
    EXPECT_TRUE(PrimaryKeys("", "CUST").empty());
    ASSERT_NE(stmt_.Result(), nullptr);
}

TEST_F(CatalogKeysTest, ForeignKeysAlongThePaths) {
    const Row path{"Cur", "CUR", "CUST", "CNO", "Cur", "CUR", "ORD", "CNO", "1", "-", "-", "-", "-", "7"};
    EXPECT_EQ(ForeignKeys("", "", ""), (std::vector<Row>{path}));
    EXPECT_EQ(ForeignKeys("CUST", "CUR", "ORD"), (std::vector<Row>{path}));
    EXPECT_TRUE(ForeignKeys("ORD", "", "").empty());
    EXPECT_TRUE(ForeignKeys("CUST", "OTHER", "").empty());
    EXPECT_TRUE(ForeignKeys("", "", "ITEMS").empty());
    EXPECT_STREQ(stmt_.Result()->First()->columnName.Data(), "PKTABLE_CAT");
    EXPECT_EQ(stmt_.Result()->ListSize(), 14u);
}

} // namespace
