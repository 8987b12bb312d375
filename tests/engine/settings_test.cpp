// Engine-wide settings and connection options through the engine interface.
#include <gtest/gtest.h>

#include <string>

#include "engine/mgmt/settings.h"
#include "engine/parser/scanner.h"
#include "engine/trace_capture.h"
#include "engine/util/nls_ctype.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

// Setters of the engine interface are called and their effect is read back through the settings
// getters, conn_flags, the captured trace or the scanner's tokens. These settings live outside the
// fixture and would carry over from test to test, so the connection flags, client version and
// stored option list are cleared both before and after each test. The quote character is put back
// before vrex_exit ends what vrex_init in SetUp began.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        vrex_init();
        conn_flags = 0;
        settings::set_client_version(nullptr);
        settings::set_stored_conn_options(nullptr);
    }
    void TearDown() override {
        conn_flags = 0;
        settings::set_client_version(nullptr);
        settings::set_stored_conn_options(nullptr);
        vrex_set_quote_char(0);
        vrex_exit();
    }
};

TEST_F(Settings, DefaultQualifier) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A leading digit, a blank, a hyphen and a non-ASCII byte each become an underscore: "9 db-1"
    // gives "__db_1", while the 2 inside "Sales_2" stays. Letter case is kept.
    const Case cases[] = {
        {"9 db-1", "__db_1"}, {"Sales_2", "Sales_2"}, {"a\xe9z", "a_z"},
        {"-x", "_x"},         {"", nullptr},          {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A known value goes in first, so the null result for empty and null input proves that
        // they clear the qualifier.
        vrex_set_default_qual("previous");
        vrex_set_default_qual(c.in);
        if (c.out)
            EXPECT_STREQ(vrex_get_default_qual(), c.out) << c.in;
        else
            EXPECT_EQ(vrex_get_default_qual(), nullptr);
    }
}

TEST_F(Settings, RecordNumberNameSeparatorDirectoryQuote) {
    EXPECT_STREQ(settings::rowid_name(), "ROWID");
    // The name is folded to upper case, and null brings the default back.
    EXPECT_EQ(vrex_set_rowid_name("recno"), 0);
    EXPECT_STREQ(settings::rowid_name(), "RECNO");
    vrex_set_rowid_name(nullptr);
    EXPECT_STREQ(settings::rowid_name(), "ROWID");

    EXPECT_STREQ(settings::arraysep(), "__");
    vrex_set_arraysep("_x");
    EXPECT_STREQ(settings::arraysep(), "_X");
    vrex_set_arraysep(nullptr);
    EXPECT_STREQ(settings::arraysep(), "__");

    EXPECT_EQ(settings::tmpdir(), nullptr);
    vrex_set_tmpdir("/var/tmp");
    EXPECT_STREQ(settings::tmpdir(), "/var/tmp");

    EXPECT_EQ(settings::quote_char(), '|');
    vrex_set_quote_char('"');
    EXPECT_EQ(settings::quote_char(), '"');
    vrex_set_quote_char(0);
    EXPECT_EQ(settings::quote_char(), '|');

    vrex_set_sign_ambiguity_workaround(1);
    EXPECT_EQ(settings::sign_ambiguity(), 1);

    vrex_set_default_qual("Q");
    // After exit the record number name is null, not back at "ROWID". TearDown calls vrex_exit
    // once more, so a repeated exit has to be tolerated.
    vrex_exit();
    EXPECT_EQ(settings::tmpdir(), nullptr);
    EXPECT_EQ(settings::rowid_name(), nullptr);
    EXPECT_EQ(vrex_get_default_qual(), nullptr);
}

void ignore_panic(const char*, const char*, int) {}

TEST_F(Settings, InitClearsThePanicCallbackAndTraces) {
    vrex_hdlr(ignore_panic);
    TraceCapture cap("K2");
    // SetUp has already initialised the engine, so this is a repeated init; it has to drop the
    // handler installed above, which the null on the next line shows.
    EXPECT_EQ(vrex_init(), 0);
    EXPECT_EQ(panic_set_handler(nullptr), nullptr);
    EXPECT_NE(cap.text().find("vrex_init()"), std::string::npos);
    EXPECT_EQ(vrex_exit(), 0);
    EXPECT_NE(cap.text().find("vrex_exit()"), std::string::npos);
}

TEST_F(Settings, QuoteCharacterReachesTheScanner) {
    nls_set_charset("ISO8859-1");
    vrex_set_quote_char('`');
    // The quoted text must come back as one identifier, with its inner blank kept and its letters
    // folded to upper case.
    ASSERT_EQ(scan_tokens("`a b`"), 0);
    ASSERT_FALSE(scan_token_list().empty());
    EXPECT_EQ(scan_token_list()[0].type, SCAN_IDENT);
    EXPECT_EQ(scan_token_list()[0].text, "A B");
    vrex_set_quote_char(0);
    ASSERT_EQ(scan_tokens("|x|"), 0);
    EXPECT_EQ(scan_token_list()[0].type, SCAN_IDENT);
}

TEST_F(Settings, SettersTrace) {
    TraceCapture cap("K2");
    vrex_set_tmpdir(nullptr);
    vrex_set_arraysep("_");
    vrex_set_rowid_name("r");
    vrex_set_default_qual(nullptr);
    vrex_set_sign_ambiguity_workaround(7);
    std::string t = cap.text();
    // Each line is searched for in the whole trace, so their order is not checked.
    for (const char* line : {"vrex_set_tmpdir(NULL)", "vrex_set_arraysep(_)", "vrex_set_rowid_name(r)",
                             "vrex_set_default_qual(NULL)", "vrex_set_sign_ambiguity_workaround(7)"})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}

TEST_F(Settings, ConnectionOptionsIgnoreCaseAndBlanks) {
    std::string t;
    {
        TraceCapture cap("C3");
        // The empty items after the last comma must be skipped without an "Unknown" line.
        vrex_conn_options(" o3sc , SI_PRI ,,");
        t = cap.text();
    }
    EXPECT_EQ(conn_flags, CONN_ODBC3_SCHEMA | CONN_STAT_IDX_PRI);
    EXPECT_NE(t.find("Connection option ODBC3_SCHEMA set"), std::string::npos) << t;
    EXPECT_NE(t.find("Connection option STAT_IDX_PRI set"), std::string::npos) << t;
    EXPECT_EQ(t.find("Unknown"), std::string::npos) << t;

    // Flags carry over between calls: ODBC3_SCHEMA survives from the first list, while this one,
    // ending in SI_ALL, leaves neither index flag set.
    vrex_conn_options("si_sec,SI_ALL");
    EXPECT_EQ(conn_flags, CONN_ODBC3_SCHEMA);
    // "O2 SC" must match neither O2SC nor O2, since either would clear the schema flag.
    vrex_conn_options("O3SC2, O2 SC");
    EXPECT_EQ(conn_flags, CONN_ODBC3_SCHEMA);
    vrex_conn_options("o2");
    EXPECT_EQ(conn_flags, 0);
}

TEST_F(Settings, VersionGatedOptions) {
    struct Case {
        const char* version;
        int flags;
    };
    // A.03.13 is the first version listed that gets the option; the shorter "B" ranks above it,
    // and no version at all counts as too old.
    const Case cases[] = {{nullptr, 0},
                          {"A.03.12", 0},
                          {"A.03.13", CONN_ODBC3_DATE_TIME},
                          {"A.03.20", CONN_ODBC3_DATE_TIME},
                          {"B", CONN_ODBC3_DATE_TIME}};
    for (const Case& c : cases) {
        // Without this reset a flag set in one round would still be there in the next.
        conn_flags = 0;
        vrex_set_client_version(c.version);
        TraceCapture cap("C1");
        vrex_conn_options("O3DT");
        EXPECT_EQ(conn_flags, c.flags) << (c.version ? c.version : "none");
        bool unknown = cap.text().find("Unknown connection option 'O3DT' - ignored") != std::string::npos;
        EXPECT_EQ(unknown, c.flags == 0) << (c.version ? c.version : "none");
    }
}

TEST_F(Settings, StoredClientListIsAppliedLastAndOnce) {
    // The first call sets ODBC3_SCHEMA from O3SC, then the stored list clears it and adds
    // STAT_IDX_SEC. That uses the list up, so the second O3SC sticks.
    vrex_set_conn_options("O2SC,SI_SEC");
    vrex_conn_options("O3SC");
    EXPECT_EQ(conn_flags, CONN_STAT_IDX_SEC); // the client's O2SC wins over the data source's O3SC
    EXPECT_EQ(settings::stored_conn_options(), nullptr);
    vrex_conn_options("O3SC");
    EXPECT_EQ(conn_flags, CONN_STAT_IDX_SEC | CONN_ODBC3_SCHEMA);
    vrex_set_conn_options("SI_PRI");
    // A null option string still applies the stored list.
    vrex_conn_options(nullptr);
    EXPECT_EQ(conn_flags, CONN_STAT_IDX_SEC | CONN_ODBC3_SCHEMA | CONN_STAT_IDX_PRI);
}

} // namespace
} // namespace engine_test
