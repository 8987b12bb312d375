// The trace at the highest level of every letter, captured through a login, a temporary data source
// and a secure session, holds neither a password nor any byte sequence of a session key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

// The first bytes of key in the forms a hex dump could print them.
std::vector<std::string> key_forms(const Bytes& key) {
    std::string lower, upper, lower_spaced, upper_spaced;
    char part[4];
    for (std::size_t i = 0; i < 6 && i < key.size(); ++i) {
        std::snprintf(part, sizeof part, "%02x", key[i]);
        lower += part;
        lower_spaced += (i ? " " : "") + std::string(part);
        std::snprintf(part, sizeof part, "%02X", key[i]);
        upper += part;
        upper_spaced += (i ? " " : "") + std::string(part);
    }
    return {lower, upper, lower_spaced, upper_spaced, std::string(key.begin(), key.begin() + 6)};
}

class WireTraceSecrets : public WireHost {};

TEST_F(WireTraceSecrets, NoPasswordsNoSessionKeys) {
    HostOptions options;
    options.flags = "*9";
    ASSERT_TRUE(StartHost(options));
    std::vector<Bytes> keys;
    {
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(Open(conn, s, {{'e', "1"}}));
        ASSERT_TRUE(s.secure());
        for (int i = 0; i < 3; ++i) {
            s.rekey(16 + 8 * i);
            keys.push_back(s.session_key());
            EXPECT_EQ(set16(s, kSetAutocommit, 1).rc, 0);
        }
        EXPECT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
        const uint32_t st = alloc_stmt(s);
        EXPECT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
        EXPECT_EQ(request(s, kDisconnect).rc, 0);
    }
    {
        WireConn conn;
        ClientSession s(conn, 'H');
        ASSERT_TRUE(Open(conn, s));
        ByteWriter prop = s.writer();
        put_str(put_str(prop.u32(0), "TmpDsn_New"),
                "[" + db_.address() + "/SALES][tmpuser][Tmp-Secret-77][]");
        EXPECT_EQ(request(s, kSetProp, prop.bytes()).rc, 0);
        EXPECT_EQ(connect(s, "~$", "", "").rc, 0);
        EXPECT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
    }
    const std::string log = HostLog();
    ASSERT_NE(log.find("Using secure connection."), std::string::npos); // the trace was written
    ASSERT_NE(log.find("SqlAbstractMessage::CreateObject(): 'connect'"), std::string::npos);
    for (const char* secret : {"fredpw", "Tmp-Secret-77", "dbpass"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    for (const Bytes& key : keys)
        for (const std::string& form : key_forms(key))
            EXPECT_EQ(log.find(form), std::string::npos) << form;
}

} // namespace
} // namespace wire_test
