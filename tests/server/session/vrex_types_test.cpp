// Vrex: properties, the temporary data source's specification, engine results to SQLSTATEs and
// the type maps.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "server/config/config.h"
#include "server/login/login_fixture.h"
#include "server/proto/cql_error.h"
#include "server/proto/element_types.h"
#include "server/session/vrex_binding.h"
#include "support/trace_capture.h"

namespace {

// Checks the parts of Vrex that need no database server: setting properties, parsing a bracketed
// data source specification, turning engine failures into SQLSTATEs, and mapping type numbers. The
// tests call its static functions and read the outcome from the return value, the configuration
// and the shared pending CqlError. That error, like q_status, q_info and conn_flags, outlives a
// single call, so the tests clear or set it before the check that depends on it.
class VrexProps : public vrex_test::LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        Load("");
        Vrex::SetConfig(cfg_.get());
        CqlError::Pending().ClearCode();
    }
    // Vrex holds a bare pointer to the fixture's configuration, so it is detached here, before the
    // fixture and cfg_ are destroyed.
    void TearDown() override {
        CqlError::Pending().ClearCode();
        Vrex::SetConfig(nullptr);
    }
    // Data() can be null, and a std::string must not be built from a null pointer, so null is read
    // as "".
    static std::string State() {
        const char* s = CqlError::Pending().State().Data();
        return s != nullptr ? s : "";
    }
    static std::string Message() {
        const char* s = CqlError::Pending().Message().Data();
        return s != nullptr ? s : "";
    }
};

TEST_F(VrexProps, Properties) {
    StatementElement name, value; // any character-data element carries a property
    name.value = "TmpDsn_New";
    // Reading fails even for a name that SetProp accepts below.
    EXPECT_EQ(Vrex::GetProp(name, value), 0);
    EXPECT_EQ(State(), "01000");
    EXPECT_EQ(Message(), "property name unknown");
    CqlError::Pending().ClearCode();

    // Property names match in any letter case. The _new form starts a list and the _add form
    // appends to it, so these two calls leave two entries.
    name.value = "tmpdsn_new";
    value.value = "[srv/db1][u][p][a]";
    EXPECT_EQ(Vrex::SetProp(name, value), 1);
    name.value = "TMPDSN_ADD";
    value.value = "[db2][u2][][]";
    EXPECT_EQ(Vrex::SetProp(name, value), 1);
    ASSERT_EQ(cfg_->tmp_dsn_databases().size(), 2u);
    // The part before the slash is not kept in the database name: "srv/db1" is stored as "db1".
    EXPECT_EQ(cfg_->tmp_dsn_databases()[0].database, "db1");
    EXPECT_EQ(cfg_->tmp_dsn_databases()[1].password, "");
    name.value = "TmpDsn_New"; // starts a new list
    value.value = "[db3][u3][p3][a3]";
    EXPECT_EQ(Vrex::SetProp(name, value), 1);
    EXPECT_EQ(cfg_->tmp_dsn_databases().size(), 1u);
    // The value is still a valid specification, so the refusal can only come from the name.
    name.value = "Colour";
    EXPECT_EQ(Vrex::SetProp(name, value), 0);
    EXPECT_EQ(State(), "01000");
}

TEST_F(VrexProps, TmpDsnSpecifications) {
    struct Case {
        const char* spec;
        bool ok;
    };
    // Four bracketed parts must follow each other without a gap. Database and login must be
    // filled, while password and alias may be empty. After the fourth part only text starting with
    // '[' is accepted: "[rest" passes, "x" does not.
    const Case cases[] = {
        {"[db][login][pw][alias]", true},
        {"[db][login][][]", true},
        {"[db][login][pw][alias][rest", true},
        {"[db][login]", false},
        {"[db][login][pw]", false},
        {"[db] [login][pw][alias]", false},
        {"db][login][pw][alias]", false},
        {"[db][login][pw][alias]x", false},
        {"[][login][pw][a]", false},
        {"[db][][pw][a]", false},
        {"", false},
        {"[db][login][pw][alias", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        CqlError::Pending().ClearCode();
        EXPECT_EQ(Vrex::AddTmpDsn(c.spec, true), c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_EQ(State(), "08004");
            EXPECT_EQ(Message(), "Incomplete database specification");
        }
    }
    // Long parts are cut: the database at 1023 characters, the others at 79.
    std::string spec = "[" + std::string(1100, 'd') + "][" + std::string(100, 'l') + "][" +
                       std::string(90, 'p') + "][" + std::string(80, 'a') + "]";
    // Overlong parts are shortened, not refused. The alias has 80 characters, one more than is
    // kept, so it tests the exact limit.
    ASSERT_EQ(Vrex::AddTmpDsn(spec.c_str(), true), 1);
    const DsnDatabase& d = cfg_->tmp_dsn_databases().back();
    EXPECT_EQ(d.database.size(), 1023u);
    EXPECT_EQ(d.login.size(), 79u);
    EXPECT_EQ(d.password.size(), 79u);
    EXPECT_EQ(d.alias.size(), 79u);
}

TEST_F(VrexProps, MapError) {
    // Results of zero or more count as success; a negative one is explained by q_status. Not found
    // gives 100, SQL's "no data" code, and leaves no error pending.
    EXPECT_EQ(Vrex::MapError(0), 1);
    EXPECT_EQ(Vrex::MapError(5), 1);
    q_status = Q_NOTFOUND;
    EXPECT_EQ(Vrex::MapError(-1), 100);
    EXPECT_EQ(CqlError::Pending().Code(), 0);

    struct Case {
        int status;
        const char* state;
    };
    const Case cases[] = {{1, "37000"},  {32, "37000"}, {87, "37000"}, {2, "S0022"},  {4, "S0022"},
                          {14, "S1001"}, {89, "22003"}, {97, "IM001"}, {98, "42000"}, {3, "S1000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CqlError::Pending().ClearCode();
        // An empty q_info keeps the info line out of the message, so only state, text and detail
        // are compared here.
        q_info[0] = '\0';
        qerr(c.status, "TEST", "/some/dir/place.cpp", 42);
        q_status = c.status;
        const char *message = nullptr, *detail = nullptr;
        // The expected text comes from the engine's own messages, so rewording one does not break
        // this test.
        qerr_message(c.status, &message, &detail, nullptr, nullptr, nullptr);
        std::string expected = std::string(c.state) + " - " + message;
        if (detail != nullptr && detail[0] != '\0')
            expected += std::string("\n\n") + detail;
        EXPECT_EQ(Vrex::MapError(-1), 0);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Message(), expected);
        // Only the directory is dropped from the recorded path; the trace line checked further
        // down loses the extension too.
        EXPECT_EQ(std::string(CqlError::Pending().File().Data()), "place.cpp");
        EXPECT_EQ(CqlError::Pending().Line(), 42);
    }
    // Info and detail lines.
    CqlError::Pending().ClearCode();
    vrex_test::TraceCapture trace("S1");
    // With info present the message runs: state and text, the info on the next line, then a blank
    // line and any detail.
    std::strcpy(q_info, "near \"FROM\"");
    qerr(1, "TEST", "/x/parser.cpp", 7);
    q_status = 1;
    const char *message = nullptr, *detail = nullptr;
    qerr_message(1, &message, &detail, nullptr, nullptr, nullptr);
    std::string expected = std::string("37000 - ") + message + "\nnear \"FROM\"";
    if (detail != nullptr && detail[0] != '\0')
        expected += std::string("\n\n") + detail;
    EXPECT_EQ(Vrex::MapError(-1), 0);
    EXPECT_EQ(Message(), expected);
    EXPECT_TRUE(trace.has_line(std::string("S1: STATUS [37000] ") + message));
    EXPECT_TRUE(trace.has_line("S1: INFO => near \"FROM\" [parser:7]"));
    // Both are engine globals, so they are reset to keep this failure out of later tests.
    q_info[0] = '\0';
    q_status = 0;
}

TEST_F(VrexProps, TypeMaps) {
    struct Col {
        int engine, odbc2, odbc3;
    };
    // Only engine types 10 to 12 depend on the connection flag: 10, for example, maps to 9 without
    // it and to 91 with it.
    const Col cols[] = {{1, 12, 12}, {2, -1, -1}, {3, 1, 1}, {4, -7, -7}, {5, -6, -6},  {6, 5, 5},
                        {7, 4, 4},   {8, 6, 6},   {9, 8, 8}, {10, 9, 91}, {11, 10, 92}, {12, 11, 93}};
    int saved = conn_flags;
    for (const Col& c : cols) {
        int sql = 0;
        conn_flags = 0;
        ASSERT_EQ(Vrex::MapColumnType(c.engine, &sql), 1);
        EXPECT_EQ(sql, c.odbc2) << c.engine;
        conn_flags = CONN_ODBC3_DATE_TIME;
        ASSERT_EQ(Vrex::MapColumnType(c.engine, &sql), 1);
        EXPECT_EQ(sql, c.odbc3) << c.engine;
    }
    conn_flags = saved;
    struct Sql {
        int sql, engine;
        const char* name;
    };
    // The reverse map takes both date and time numberings: 9 and 91 both give engine type 10.
    const Sql sqls[] = {{1, 3, "CHAR"},   {4, 7, "INTEGER"},     {5, 6, "SMALLINT"},    {6, 8, "FLOAT"},
                        {8, 9, "DOUBLE"}, {9, 10, "DATE"},       {91, 10, "DATE"},      {10, 11, "TIME"},
                        {92, 11, "TIME"}, {11, 12, "TIMESTAMP"}, {93, 12, "TIMESTAMP"}, {12, 1, "VARCHAR"},
                        {-7, 4, "BIT"},   {-6, 5, "TINYINT"},    {-1, 2, "LONGVARCHAR"}};
    for (const Sql& s : sqls) {
        int engine = 0;
        ASSERT_EQ(Vrex::MapSqlType(s.sql, &engine), 1);
        EXPECT_EQ(engine, s.engine) << s.sql;
        EXPECT_STREQ(Vrex::TypeName(s.sql), s.name);
    }
    // These values lie in the gaps and just past the ends of the accepted codes, such as 90 and 94
    // around 91 to 93.
    for (int bad : {0, 2, 3, 7, 13, 90, 94, -2, -8}) {
        SCOPED_TRACE(bad);
        CqlError::Pending().ClearCode();
        int out = 0;
        EXPECT_EQ(Vrex::MapSqlType(bad, &out), 0);
        EXPECT_EQ(Message(), "invalid argument value");
        // Cleared again so that the message checked next must come from TypeName, not from
        // MapSqlType.
        CqlError::Pending().ClearCode();
        EXPECT_EQ(Vrex::TypeName(bad), nullptr);
        EXPECT_EQ(Message(), "invalid argument value");
    }
    // Engine types run from 1 to 12, so 0 and 13 are the nearest invalid values.
    for (int bad : {0, 13, -1}) {
        CqlError::Pending().ClearCode();
        int out = 0;
        EXPECT_EQ(Vrex::MapColumnType(bad, &out), 0);
        EXPECT_EQ(Message(), "invalid argument value");
    }
}

} // namespace
