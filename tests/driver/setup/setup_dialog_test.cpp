// The setup dialog on the scripted host, reached through ConfigDSN with a parent window: how it is
// filled from the attribute list and the data source's section, when OK is enabled, what it reads
// back and writes into the private odbc.ini, the "Default" data source, a rename and a change of
// case only, and the warning box of a refused name (the dialog stays open). Also the attribute
// list's parser and the placement of the dialogs.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/setup/config_dsn.h"
#include "driver/setup/dialog_actions.h"
#include "driver/setup/placement.h"
#include "driver/setup/setup_block.h"
#include "driver/support/odbc_fixture.h"

namespace {

using Section = std::map<std::string, std::string>;
using vrex_test::Click;
using vrex_test::kTestDriverName;
using vrex_test::Tick;
using vrex_test::Type;

// The sections of an ini text ("Key = value" or "Key=value" lines).
std::map<std::string, Section> ParseIni(const std::string& text) {
    std::map<std::string, Section> sections;
    std::istringstream in(text);
    std::string line, current;
    const auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    while (std::getline(in, line)) {
        if (line.size() > 1 && line.front() == '[') {
            current = line.substr(1, line.find(']') - 1);
            sections[current];
        } else if (line.find('=') != std::string::npos) {
            sections[current][trim(line.substr(0, line.find('=')))] = trim(line.substr(line.find('=') + 1));
        }
    }
    return sections;
}

class SetupDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        host_.SetParentArea({100, 50, 600, 500});
        SetDialogHost(&host_);
    }
    void TearDown() override { SetDialogHost(nullptr); }

    // ConfigDSN over a parent window with the attributes (";" between entries) and one script.
    int Config(uint16_t request, std::string attributes, std::vector<DialogAction> script) {
        for (char& ch : attributes)
            if (ch == ';')
                ch = '\0';
        attributes.push_back('\0');
        host_.AddScript(std::move(script));
        return vrexdrv::ConfigDSN(&parent_, request, kTestDriverName, attributes.c_str());
    }
    std::map<std::string, Section> Ini() const {
        return ParseIni(vrex_test::read_file(setup_.dir().file("odbc.ini")));
    }
    // The log lines from the first "fill" on (the run and the placement come before).
    std::vector<std::string> LogFromFill() const {
        std::vector<std::string> lines;
        for (const std::string& l : host_.log())
            if (!lines.empty() || l.rfind("fill", 0) == 0)
                lines.push_back(l);
        return lines;
    }
    void AddSales() {
        setup_.add_dsn("Sales", "Description = Sales data\nServer = db1\nUser = joe\nPassword = yes\n"
                                "Protocol = a02\nCharset = HPROMAN8\n");
    }

    vrex_test::OdbcSetup setup_;
    ScriptedDialogHost host_;
    int parent_ = 0;
};

TEST_F(SetupDialog, FillsFromTheSectionAndWritesEveryKey) {
    AddSales();
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Sales;Service=7000", {Click(kIdOk)}), 1);
    EXPECT_EQ(host_.log().front(), "run 201");
    const std::vector<std::string> expected = {
        "fill 301 Sales", "fill 302 Sales data", "fill 303 db1", "fill 304 7000",
        "fill 305 joe",   "check 306 on",        "check 307 on", "limit 301 255",
        "limit 302 255",  "enable 1 on",         "click 1",      "end 1"};
    EXPECT_EQ(LogFromFill(), expected);
    const Section sales = Ini()["Sales"];
    const Section want = {{"Driver", kTestDriverName},
                          {"Description", "Sales data"},
                          {"Server", "db1"},
                          {"Service", "7000"},
                          {"User", "joe"},
                          {"Password", "Yes"},
                          {"Protocol", "A02"},
                          {"Debug", ""},
                          {"Charset", "HPROMAN8"}};
    EXPECT_EQ(sales, want);
}

TEST_F(SetupDialog, NewDataSourceNeedsANameAndTakesTheDefaults) {
    const std::vector<DialogAction> script = {Type(301, "N"),     Type(301, ""),   Click(kIdOk),
                                              Type(301, "New1"),  Tick(306, true), Tick(307, false),
                                              Type(302, "first"), Click(kIdOk)};
    EXPECT_EQ(Config(ODBC_ADD_DSN, "", script), 1);
    const std::vector<std::string> expected = {
        "fill 301 ",     "fill 302 ",     "fill 303 localhost", "fill 304 vrexodbc", "fill 305 public",
        "check 306 off", "check 307 off", "limit 301 255",      "limit 302 255",     "enable 1 off",
        "type 301 N",    "enable 1 on",   "type 301 ",          "enable 1 off",      "click 1",
        "type 301 New1", "enable 1 on",   "tick 306 on",        "tick 307 off",      "type 302 first",
        "click 1",       "end 1"};
    EXPECT_EQ(LogFromFill(), expected);
    const Section want = {{"Driver", kTestDriverName}, {"Description", "first"},
                          {"Server", "localhost"},     {"Service", "vrexodbc"},
                          {"User", "public"},          {"Password", "Yes"},
                          {"Protocol", "A03"},         {"Debug", ""}};
    EXPECT_EQ(Ini()["New1"], want);
}

TEST_F(SetupDialog, DefaultDataSourceKeepsItsName) {
    EXPECT_EQ(Config(ODBC_ADD_DSN, "DSN=Default;Server=dflt", {Type(301, "Other"), Click(kIdOk)}), 1);
    EXPECT_TRUE(host_.Logged("enable 301 off"));
    EXPECT_FALSE(host_.Logged("limit 301 255"));
    EXPECT_FALSE(host_.control(301).enabled);
    const auto ini = Ini();
    EXPECT_EQ(ini.count("Other"), 0u);
    ASSERT_EQ(ini.count("Default"), 1u);
    EXPECT_EQ(ini.at("Default").at("Server"), "dflt");
}

TEST_F(SetupDialog, RenameMovesTheDataSource) {
    AddSales();
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Sales", {Type(301, "Sales2"), Click(kIdOk)}), 1);
    const auto ini = Ini();
    EXPECT_EQ(ini.count("Sales"), 0u);
    ASSERT_EQ(ini.count("Sales2"), 1u);
    EXPECT_EQ(ini.at("Sales2").at("Server"), "db1");
    EXPECT_EQ(ini.at("Sales2").at("Charset"), "HPROMAN8") << "keys the setup does not know move along";
}

TEST_F(SetupDialog, ChangeOfCaseOnlyRemovesNothing) {
    AddSales();
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Sales", {Type(301, "SALES"), Click(kIdOk)}), 1);
    const auto ini = Ini();
    ASSERT_EQ(ini.count("SALES"), 1u);
    EXPECT_EQ(ini.count("Sales"), 0u);
    EXPECT_EQ(ini.at("SALES").at("Server"), "db1");
    EXPECT_EQ(ini.at("SALES").at("Charset"), "HPROMAN8");
}

TEST_F(SetupDialog, RefusedNameWarnsAndTheDialogStaysOpen) {
    AddSales();
    const std::string box =
        "box Vrex ODBC: Data source name contains illegal characters.\nThe data source cannot be created.";
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Sales",
                     {Type(301, "Bad[1]"), Click(kIdOk), Type(301, "Good1"), Click(kIdOk)}),
              1);
    const std::vector<std::string> tail = {"type 301 Bad[1]", "enable 1 on", "click 1", box,
                                           "type 301 Good1",  "enable 1 on", "click 1", "end 1"};
    const auto& log = host_.log();
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(tail.size()), log.end()), tail);
    auto ini = Ini();
    EXPECT_EQ(ini.count("Bad[1]"), 0u);
    EXPECT_EQ(ini.count("Sales"), 0u);
    EXPECT_EQ(ini.at("Good1").at("Server"), "db1");

    // Given up after the warning: nothing was written, and ConfigDSN says so.
    host_.ClearLog();
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Good1", {Type(301, "x=y;"), Click(kIdOk), Click(kIdCancel)}), 0);
    EXPECT_TRUE(host_.Logged(box));
    EXPECT_EQ(Ini(), ini);
}

TEST_F(SetupDialog, CancelWritesNothing) {
    AddSales();
    const auto before = Ini();
    EXPECT_EQ(Config(ODBC_CONFIG_DSN, "DSN=Sales", {Type(302, "changed"), Click(kIdCancel)}), 0);
    EXPECT_TRUE(host_.Logged("end 2"));
    EXPECT_EQ(Ini(), before);
}

TEST_F(SetupDialog, PlacedOverTheParent) {
    EXPECT_EQ(Config(ODBC_ADD_DSN, "", {Click(kIdCancel)}), 0);
    // 400 x 330 over the client area at (100, 50) of 600 x 500.
    EXPECT_EQ(host_.log().at(1), "move 200 135 400 330");
}

TEST(SetupPlacement, KeptOnTheScreen) {
    const DialogRect screen{0, 0, 1024, 768};
    const struct {
        DialogRect parent;
        int left, top;
    } cases[] = {
        {{100, 100, 400, 300}, 100, 85},  // centred: half the difference added to the parent's corner
        {{900, 600, 400, 300}, 624, 438}, // past the right and bottom edges: moved back inside
        {{-300, -200, 200, 100}, 0, 0},   // never to a negative left or top
        {{0, 0, 1024, 768}, 312, 219},    // the whole screen
    };
    for (const auto& c : cases) {
        const DialogRect placed = vrexdrv::PlaceOverParent({5, 5, 400, 330}, c.parent, screen);
        EXPECT_EQ(placed.left, c.left) << c.parent.left;
        EXPECT_EQ(placed.top, c.top) << c.parent.left;
        EXPECT_EQ(placed.width, 400);
        EXPECT_EQ(placed.height, 330);
    }
}

TEST(SetupAttributes, ParsedIntoSlots) {
    const std::string long_key(256, 'k');
    const std::string long_value(300, 'v');
    std::string list = "dsn=A";
    list += '\0' + std::string("DESC=d1") + '\0' + "description=d2" + '\0' + "SERVER=" + long_value + '\0' +
            long_key + "=x" + '\0' + "Unknown=u" + '\0' + "Password=yes" + '\0' + "NoEquals" + '\0' +
            "User=never" + '\0';
    vrexdrv::SetupBlock block;
    vrexdrv::ParseSetupAttributes(list.c_str(), block);
    EXPECT_STREQ(block.slots[vrexdrv::kSlotName].value, "A");
    EXPECT_STREQ(block.slots[vrexdrv::kSlotDescription].value, "d2") << "a later entry replaces";
    EXPECT_EQ(std::string(block.slots[vrexdrv::kSlotServer].value), long_value.substr(0, 255));
    EXPECT_TRUE(block.slots[vrexdrv::kSlotPassword].given);
    EXPECT_FALSE(block.slots[vrexdrv::kSlotUser].given) << "an entry without \"=\" ends the list";
    EXPECT_FALSE(block.slots[vrexdrv::kSlotService].given);
    vrexdrv::SetupBlock empty;
    vrexdrv::ParseSetupAttributes(nullptr, empty);
    for (const auto& slot : empty.slots)
        EXPECT_FALSE(slot.given);
}

} // namespace
