// Request exchange against a real zvdbsrv with injected faults: status-1 continuation, status >= 2
// refusal and dead-connection marking, dropped connections, reply-id mismatch, the reply size
// limit, and HP Roman-8 conversion of texts in both directions.
#include "conn_test_util.h"
#include "support/param_name.h"

namespace {

struct DeadCase {
    const char* fault;
    int recv_result; // what idb__recv_reply gives
    const char* trace_text;
};

std::string param_name(const DeadCase& c) {
    return c.fault;
}

class ConnDeadTest : public ConnTest, public ::testing::WithParamInterface<DeadCase> {};

TEST_P(ConnDeadTest, FailureMarksConnectionDead) {
    ASSERT_TRUE(start({"--fault", GetParam().fault}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    idb__new_request(s, 3, 77);
    ASSERT_EQ(idb__send_request(s), 0);
    EXPECT_EQ(idb__recv_reply(s, s->max_reply), GetParam().recv_result);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_RECV);
    EXPECT_TRUE(s->dead);
    EXPECT_EQ(s->socket, -1);
    EXPECT_EQ(idb__server_is_dead(s), -1);
    EXPECT_EQ(trace_count(GetParam().trace_text), 1) << trace();

    // Every later request fails at once, without touching a socket.
    EXPECT_EQ(probe(s), -1);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_DEAD);
    EXPECT_EQ(trace_count("Connection was aborted by server"), 1);

    // A dead connection is never found again: the next open makes a new one.
    idb_server* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, s);
}

INSTANTIATE_TEST_SUITE_P(Faults, ConnDeadTest,
                         ::testing::Values(DeadCase{"3/77=refuse:7:go away", 7, "server: go away"},
                                           DeadCase{"3/77=badid", -1, "unexpected reply id 0 (expected 1)"},
                                           DeadCase{"3/77=drop", -1, "idb__connection_is_dead()"}),
                         vrex_test::ParamName());

TEST_F(ConnTest, WarningIsFollowedByTheReply) {
    ASSERT_TRUE(start({"--fault", "3/77=warn:careful", "--fault", "3/77=cond:17"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(probe(s), 0);
    int32_t status[10] = {};
    ASSERT_EQ(idb__get_status(buffer(), status), 0);
    EXPECT_EQ(status[0], 17);
    EXPECT_FALSE(s->dead);
    EXPECT_EQ(trace_count("server: careful"), 1);
}

TEST_F(ConnTest, ShortStatusBlockIsADecodeFailure) {
    ASSERT_TRUE(start({"--fault", "3/77=size:20"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(probe(s), 0);
    int32_t status[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(idb__get_status(buffer(), status), -1);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_DECODE);
    EXPECT_EQ(status[0], 1); // nothing stored from a short block
}

TEST_F(ConnTest, RequestIdsCountUpPerConnection) {
    ASSERT_TRUE(start({"--fault", "3/77=cond:0"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(probe(s), 0);
        EXPECT_EQ(s->request_id, i);
    }
    auto lines = srv_.captured();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "00 00 00 06 03 00 03 00 4d 00"); // id 3, class 3, code 77, little-endian
}

TEST_F(ConnTest, ReplySizeLimitOfZeroMeansOneMebibyte) {
    ASSERT_TRUE(
        start({"--max-size", "0", "--fault", "3/77=size:1048576@1", "--fault", "3/77=size:1048577@2"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(probe(s), 0);
    EXPECT_EQ(probe(s), -1);
    EXPECT_TRUE(s->dead);
    EXPECT_EQ(trace_count("server message size exceeds limit (1048577 bytes)"), 1);
}

TEST_F(ConnTest, Roman8ServerTextsAreConverted) {
    // 0xBB is the pound sign in HP Roman-8 and 0xA3 in ISO 8859-1.
    ASSERT_TRUE(
        start({"--charset", "HPROMAN8", "--fault", "3/77=warn:price \\xbb5", "--fault", "3/77=cond:0"}));
    ASSERT_EQ(idb_ctl(IDBCTL_SET_CHARSET, 1), 0);
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    idb__new_request(s, 3, 77);
    Buffer_Put_str(buffer(), "\xa3"
                             "1");
    ASSERT_EQ(idb__call_server(s), 0);
    EXPECT_EQ(trace_count("server: price \xa3"
                          "5"),
              1)
        << trace();
    auto lines = srv_.captured();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "00 00 00 0b 01 00 03 00 4d 00 03 00 bb 31 00");
}

} // namespace

namespace {

TEST_F(ConnTest, UnbuildableRequestIsRefusedBeforeSending) {
    ASSERT_TRUE(start({"--fault", "3/77=cond:0"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    idb__new_request(s, 3, 77);
    Buffer_Put_str(buffer(), std::string(70000, 'x').c_str()); // cannot be counted in a u16
    EXPECT_EQ(idb__call_server(s), -1);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_DECODE);
    EXPECT_FALSE(s->dead); // nothing went out: the connection is still in step
    EXPECT_EQ(srv_.captured().size(), 1u);
    EXPECT_EQ(probe(s), 0);
    EXPECT_EQ(s->request_id, 2);
}

TEST_F(ConnTest, SendingALatchedRequestMarksTheConnectionDead) {
    ASSERT_TRUE(start());
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    idb__new_request(s, 3, 77);
    Buffer_Put_str(buffer(), std::string(70000, 'x').c_str());
    EXPECT_EQ(idb__send_request(s), -1);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_SENDBUF);
    EXPECT_TRUE(s->dead);
    EXPECT_EQ(trace_count("Unable to allocate send buffer"), 1);
}

} // namespace
