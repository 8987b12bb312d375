// A session over the test database for catalog results, reading each result back through Fetch as
// texts (NUL checked and left out), SMALLINT and INTEGER values in decimal, "-" for NULL.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/proto/cql_error.h"
#include "server/session/statement.h"
#include "server/session/vrex_binding.h"
#include "server/statement/session_fixture.h"

namespace vrex_test {

// A row as texts: "-" for NULL, a text without its NUL (which is checked), a number in decimal.
using Row = std::vector<std::string>;

class CatalogSession : public vrex_test::ServerSession {
  protected:
    void SetUp() override {
        ServerSession::SetUp();
        savedFlags_ = conn_flags;
        conn_flags |= CONN_ODBC3_SCHEMA;
    }
    void TearDown() override {
        conn_flags = savedFlags_;
        vrex_set_default_qual(nullptr);
        ServerSession::TearDown();
    }
    static void Set(String& s, const char* text) { ASSERT_TRUE(s.SetString(text)); }
    // Every row, read with Fetch; the columns' types come from the description.
    std::vector<Row> Rows() {
        std::vector<uint16_t> all;
        std::vector<int32_t> types;
        for (ResultElementDescriptor* d = stmt_.Result()->First(); d; d = stmt_.Result()->Next())
            types.push_back(d->sqlType);
        for (uint16_t c = 1; c <= types.size(); ++c)
            all.push_back(c);
        std::vector<Row> rows;
        FetchDataSet* set = nullptr;
        int rc;
        while ((rc = stmt_.Fetch(set, all)) == 1) {
            Row row;
            size_t i = 0;
            for (FetchData* d = set->DataList()->First(); d; d = set->DataList()->Next(), ++i) {
                const char* p = reinterpret_cast<const char*>(d->Data());
                if (d->IsNull()) {
                    row.push_back("-");
                } else if (types[i] == 12 || types[i] == 1) {
                    EXPECT_GT(d->Length(), 0u);
                    EXPECT_EQ(p[d->Length() - 1], '\0'); // the NUL travels with the text
                    row.emplace_back(p, d->Length() - 1);
                } else if (types[i] == 5) {
                    EXPECT_EQ(d->Length(), 2u);
                    int16_t v;
                    std::memcpy(&v, p, 2);
                    row.push_back(std::to_string(v));
                } else {
                    EXPECT_EQ(d->Length(), 4u);
                    int32_t v;
                    std::memcpy(&v, p, 4);
                    row.push_back(std::to_string(v));
                }
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rc, 100);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
        return rows;
    }
    std::vector<Row> Tables(const char* q, const char* o, const char* t, const char* type) {
        String a, b, c, d;
        Set(a, q);
        Set(b, o);
        Set(c, t);
        Set(d, type);
        EXPECT_EQ(stmt_.Tables(a, b, c, d), 1);
        return Rows();
    }
    std::vector<Row> Columns(const char* t, const char* col) {
        String a, b, c, d;
        Set(c, t);
        Set(d, col);
        EXPECT_EQ(stmt_.Columns(a, b, c, d), 1);
        return Rows();
    }
    std::vector<Row> Privileges(const char* t) {
        String a, b, c;
        Set(c, t);
        EXPECT_EQ(stmt_.TablePrivileges(a, b, c), 1);
        return Rows();
    }
    static std::vector<std::string> Col(const std::vector<Row>& rows, size_t c) {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.at(c - 1));
        return out;
    }
    using V = std::vector<std::string>;

    int savedFlags_ = 0;
    Statement stmt_;
};

} // namespace vrex_test
