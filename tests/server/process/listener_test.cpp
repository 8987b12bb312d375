// The listener inside the test process: its listen socket and port file, sessions served on its
// own thread (foreground level 2), plain and secure, the access check before any byte, and the
// request channel that client handlers use to register their peers.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "server/process/child_link.h"
#include "server/process/child_list.h"
#include "server/process/key_area.h"
#include "server/process/listener.h"
#include "server/process/listener_state.h"
#include "server/process/login_throttle.h"
#include "server/process/shared_segment.h"
#include "server/session/vrex_binding.h"
#include "support/file_wait.h"
#include "support/trace_capture.h"
#include "support/zvdbsrv_process.h"
#include "wireclient/wire_session.h"

namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/";

std::string with_db(const std::string& name, const std::string& db) {
    std::string text = vrex_test::read_file(kFixtures + name);
    for (std::size_t at; (at = text.find("@DB@")) != std::string::npos;)
        text.replace(at, 4, db);
    return text;
}

class ListenerInProcess : public vrex_test::LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        // Logins of other tests of this program counted in the process's table must not slow these.
        login_throttle().Clear();
        ASSERT_TRUE(server_.start(ZVDBSRV_PATH, {"--root", kFixtures + "e2e", "--capabilities", "0x4018",
                                                 "--users", kFixtures + "server/db.users"}));
        ports_ = dir_.file("ports");
        env_.set("VREXODBCD_PORT_FILE", ports_.c_str());
    }
    void TearDown() override {
        if (thread_.joinable()) {
            listener_request_stop();
            thread_.join();
        }
        listener_cleanup();
        Vrex::SetConfig(nullptr);
    }
    // Starts the listener on its own thread with these [config] lines (and further sections).
    void Start(const std::string& extra, int foreground = 2) {
        Load(with_db("e2e/odbc.dsn", server_.address()), vrex_test::read_file(kFixtures + "e2e/odbc.user"),
             "", "Service = 0/4\nNoDns = 1\n" + extra);
        Vrex::SetConfig(cfg_.get());
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        thread_ = std::thread([this, foreground] { result_ = run_listener("0/4", "", "", foreground); });
        ASSERT_TRUE(vrex_test::wait_for_path(ports_, 20000));
        std::ifstream in(ports_);
        int http = -1, https = -1;
        in >> port_ >> http >> https;
        ASSERT_GT(port_, 0);
        EXPECT_EQ(http, 0);
        EXPECT_EQ(https, 0);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Logs in as fred and returns the names of the items, in id order.
    std::string Names(wire::Session& session) {
        EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << session.error();
        uint32_t statement = 0;
        EXPECT_EQ(session.alloc_stmt(&statement), wire::RC_SUCCESS);
        std::vector<wire::Column> columns;
        EXPECT_EQ(session.exec_direct(statement, "SELECT name FROM items ORDER BY id", &columns),
                  wire::RC_SUCCESS);
        std::string names;
        bool more = true;
        std::vector<std::vector<std::string>> rows;
        while (more && session.bulk_fetch(statement, columns, &rows, &more) == wire::RC_SUCCESS)
            for (const auto& row : rows)
                names += (names.empty() ? "" : ",") + row.at(0);
        return names;
    }

    vrex_test::ZvdbsrvProcess server_;
    std::string ports_;
    std::thread thread_;
    int result_ = -1;
    int port_ = 0;
};

const char* const kNames = "bolt,nut,washer <&>,hinge,bracket";

TEST_F(ListenerInProcess, ServesSessionsOneAfterTheOther) {
    Start("");
    for (int i = 0; i < 2; ++i) {
        wire::Session session;
        ASSERT_TRUE(session.open(Address(), {})) << session.error();
        EXPECT_FALSE(session.secure());
        EXPECT_EQ(Names(session), kNames);
        EXPECT_EQ(session.disconnect(), wire::RC_SUCCESS);
    }
    // Sessions served inside the listener have no client handler to list.
    EXPECT_EQ(first_child(), nullptr);
    unlock_child_list();
    listener_request_stop();
    thread_.join();
    EXPECT_EQ(result_, 0);
}

TEST_F(ListenerInProcess, SecureSessionUsesTheListenersKeyPair) {
    Start("[Encryption]\nOn = ALL\nRsaExchangeKeySize = 1024\n");
    wire::Session session;
    ASSERT_TRUE(session.open(Address(), {})) << session.error();
    EXPECT_TRUE(session.secure());
    EXPECT_EQ(Names(session), kNames);
    // The session took the pair from the segment's key area.
    EXPECT_EQ(key_area_used(listener_state().segment.key_area), 1u);
}

TEST_F(ListenerInProcess, DeniedPeerIsDroppedBeforeAnyByte) {
    Start("[Access]\nDeny = 127.0.0.1\n");
    int socket = net_connect(Address().c_str(), "vrexodbc");
    ASSERT_GE(socket, 0);
    char byte;
    // The listener closes the connection without sending anything, before the client says a word.
    EXPECT_EQ(recv(socket, &byte, 1, 0), 0);
    net_disconnect(socket);
}

// Waits for the listener to end a connection: true when recv saw the end within the bound.
bool closed_by_server(int socket) {
    timeval bound{20, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char byte;
    return recv(socket, &byte, 1, 0) == 0;
}

TEST_F(ListenerInProcess, IdleAndHalfSentHandshakesEndAtTheLoginDeadline) {
    vrex_test::TraceCapture trace("D0");
    Start("LoginTimeout = 1\n");
    for (const char* sent : {"", "L"}) {
        SCOPED_TRACE(sent);
        int socket = net_connect(Address().c_str(), "vrexodbc");
        ASSERT_GE(socket, 0);
        if (*sent != '\0') {
            ASSERT_EQ(send(socket, sent, 1, 0), 1);
        }
        EXPECT_TRUE(closed_by_server(socket));
        net_disconnect(socket);
    }
    EXPECT_TRUE(trace.contains("No login from 127.0.0.1 within 1 seconds - closing connection"))
        << trace.text();
}

TEST_F(ListenerInProcess, ConnectionsOverTheHandlerLimitAreClosedAtOnce) {
    vrex_test::TraceCapture trace("D0");
    Start("MaxClients = 2\n");
    // One handler runs: a real login inside the limit still works.
    insert_child(-7, 7007, 7);
    {
        wire::Session session;
        ASSERT_TRUE(session.open(Address(), {})) << session.error();
        EXPECT_EQ(Names(session), kNames);
        EXPECT_EQ(session.disconnect(), wire::RC_SUCCESS);
    }
    EXPECT_FALSE(trace.contains("Too many client handlers"));
    // Two run: the next connection is closed before it is served.
    insert_child(-8, 7008, 8);
    int socket = net_connect(Address().c_str(), "vrexodbc");
    ASSERT_GE(socket, 0);
    EXPECT_TRUE(closed_by_server(socket));
    net_disconnect(socket);
    remove_child(-7);
    remove_child(-8);
    EXPECT_TRUE(trace.contains("Too many client handlers (limit 2) - dropping connection from 127.0.0.1"))
        << trace.text();
}

// One peer's handlers that have not logged in count against its own limit; logged-in ones do not.
TEST_F(ListenerInProcess, ConnectionsOverThePeersLimitBeforeLoginAreClosedAtOnce) {
    vrex_test::TraceCapture trace("D0");
    Start("MaxLoginsPerPeer = 2\n");
    insert_child(-7, 7007, 7, "127.0.0.1");
    insert_child(-8, 7008, 8, "127.0.0.2"); // another peer's
    {
        wire::Session session;
        ASSERT_TRUE(session.open(Address(), {})) << session.error();
        EXPECT_EQ(Names(session), kNames);
        EXPECT_EQ(session.disconnect(), wire::RC_SUCCESS);
    }
    insert_child(-9, 7009, 9, "127.0.0.1");
    int socket = net_connect(Address().c_str(), "vrexodbc");
    ASSERT_GE(socket, 0);
    EXPECT_TRUE(closed_by_server(socket));
    net_disconnect(socket);
    EXPECT_TRUE(
        trace.contains("Too many connections not logged in from 127.0.0.1 (limit 2) - dropping connection"))
        << trace.text();
    // One of the two logs in: the peer has room again.
    lock_child_list();
    find_child(9)->logged_in = 1;
    unlock_child_list();
    {
        wire::Session session;
        ASSERT_TRUE(session.open(Address(), {})) << session.error();
        EXPECT_EQ(Names(session), kNames);
    }
    for (int handle : {-7, -8, -9})
        remove_child(handle);
}

// The login a handler tells the listener takes it out of its peer's count before login.
TEST_F(ListenerInProcess, ChannelLoginEndsTheCountBeforeLogin) {
    Start("");
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(listener_state().segment.fd)), 0);
    insert_child(-1, 4242, 77, "10.0.0.9");
    child_set_channel(&mapped, 77);
    int all = 0, pending = 0;
    EXPECT_EQ(register_child("10.0.0.9", "host", "LINUX"), 0);
    child_counts("10.0.0.9", &all, &pending);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(register_login("fred"), 0);
    child_counts("10.0.0.9", &all, &pending);
    EXPECT_EQ(all, 1);
    EXPECT_EQ(pending, 0);
    child_set_channel(nullptr, 0);
    remove_child(-1);
    segment_release(&mapped);
}

// A client handler's side of the channel, played in this process with its own mapping of the
// listener's segment.
TEST_F(ListenerInProcess, ChannelRegistersPeersAndLogins) {
    Start("");
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(listener_state().segment.fd)), 0);
    insert_child(-1, 4242, 77);
    child_set_channel(&mapped, 77);
    const std::string long_name(100, 'n');
    EXPECT_EQ(register_child("10.0.0.1", long_name.c_str(), "a-platform-name-of-30-chars..."), 0);
    EXPECT_EQ(register_login("fred"), 0);
    child_set_channel(&mapped, 78); // a handler the listener does not know
    EXPECT_EQ(register_child("10.0.0.2", "other", "LINUX"), -1);
    child_set_channel(nullptr, 0);

    ChildRecord* child = first_child();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->process_id, 4242);
    EXPECT_STREQ(child->peer_addr, "10.0.0.1");
    EXPECT_EQ(std::string(child->peer_name), long_name.substr(0, 79));
    EXPECT_STREQ(child->platform, "a-platform-name-of-30-c");
    EXPECT_STREQ(child->user, "fred");
    EXPECT_EQ(next_child(child), nullptr);
    unlock_child_list();
    remove_child(-1);
    segment_release(&mapped);
}

TEST(SharedSegment, AttachChecksTheHeaderAgainstTheSegment) {
    SharedSegment owner;
    const char* what = "";
    ASSERT_EQ(segment_create(&owner, nullptr, nullptr, &what), 0);
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(owner.fd)), 0);
    EXPECT_EQ(mapped.key_area, nullptr);
    segment_release(&mapped);

    struct Case {
        uint64_t size_delta;
        uint64_t mutex_offset;
    };
    const Case bad[] = {{8, 232}, {0, 233}, {0, 1 << 20}, {0, 8}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.mutex_offset);
        uint64_t size = owner.header->size, offset = owner.header->semaphore;
        owner.header->size += c.size_delta;
        owner.header->semaphore = c.mutex_offset;
        EXPECT_EQ(segment_attach(&mapped, dup(owner.fd)), -1);
        owner.header->size = size;
        owner.header->semaphore = offset;
    }
    segment_release(&owner);
}

// A handler's login attempts go to the listener, which counts them per peer group and answers
// the delay each waits before its check; while a handler sits out its delay, it holds no place
// under the handler limit. A handler that ends with its attempt open counts as a failed login.
TEST_F(ListenerInProcess, ChannelCountsLoginAttemptsPerPeer) {
    Start("LoginFailuresFree = 1\nLoginDelay = 4000\nLoginDelayMax = 6000\n");
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(listener_state().segment.fd)), 0);
    insert_child(-1, 4242, 77);
    insert_child(-2, 4243, 78);
    insert_child(-3, 4244, 79);
    child_set_channel(&mapped, 77);
    EXPECT_EQ(report_login_attempt("10.0.0.5", "fred"), 0);
    report_login_end("10.0.0.5", "fred", IPC_LOGIN_PASSED); // a login: no failure
    EXPECT_EQ(report_login_attempt("10.0.0.5", "fred"), 0);
    report_login_end("10.0.0.5", "fred", IPC_LOGIN_FAILED);
    EXPECT_EQ(child_count(), 3);
    EXPECT_EQ(report_login_attempt("10.0.0.5", "fred"), 4000);
    // Handler 77 waits; 78 and 79 hold their places.
    EXPECT_EQ(child_count(), 2);
    // Another peer, through handler 78, waits for nothing.
    child_set_channel(&mapped, 78);
    EXPECT_EQ(report_login_attempt("10.0.0.6", "fred"), 0);
    report_login_end("10.0.0.6", "fred", IPC_LOGIN_PASSED);
    EXPECT_EQ(child_count(), 2);
    // The attempt open counts once the peer has failed: 6000 more after the 4000 of the one
    // before is past the longest delay.
    const int64_t refused = report_login_attempt("10.0.0.5", "fred");
    EXPECT_TRUE(ipc_login_refused(refused)) << refused;
    EXPECT_EQ(ipc_login_retry_seconds(refused), 4); // 10000 queued, 6000 allowed
    // Another user from the same address is not delayed by fred's failure.
    EXPECT_EQ(report_login_attempt("10.0.0.5", "anne"), 0);
    report_login_end("10.0.0.5", "anne", IPC_LOGIN_WITHDRAWN);
    child_set_channel(nullptr, 0);
    // Handler 77 ends during its delay: its open attempt is a failure, the refused one none.
    remove_child(-1);
    const auto peers = login_throttle().List(login_throttle_now_ms(), login_throttle_settings(*cfg_));
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].peer, "10.0.0.5");
    EXPECT_EQ(peers[0].failures, 2);
    login_throttle().Clear();
    remove_child(-2);
    remove_child(-3);
    segment_release(&mapped);
}

// A login attempt's request as a handler sends it: peer, user and the attempt's number.
std::array<unsigned char, IPC_PAYLOAD_SIZE> attempt_payload(const char* peer, const char* user,
                                                            uint32_t number) {
    std::array<unsigned char, IPC_PAYLOAD_SIZE> payload{};
    ipc_child_payload(payload.data(), peer, user, nullptr);
    std::memcpy(payload.data() + IPC_ATTEMPT_NUMBER_OFFSET, &number, sizeof number);
    return payload;
}

// A handler that did not get its answer in time tells its end again, or tells the end of an
// attempt whose start never reached the listener: each end counts once, a start that arrives after
// its end starts nothing, and a failure the throttle was never asked about counts all the same.
TEST_F(ListenerInProcess, ChannelCountsEachEndOnceAndThoseOfUnaskedAttempts) {
    Start("LoginFailuresFree = 0\nLoginDelay = 100\nLoginDelayMax = 1000\n");
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(listener_state().segment.fd)), 0);
    insert_child(-1, 4242, 77);
    child_set_channel(&mapped, 77);
    EXPECT_EQ(ipc_request(IPC_LOGIN_ATTEMPT, attempt_payload("10.0.0.7", "fred", 1).data()), 100);
    EXPECT_EQ(ipc_request(IPC_LOGIN_FAILED, attempt_payload("10.0.0.7", "fred", 1).data()), 0);
    EXPECT_EQ(ipc_request(IPC_LOGIN_FAILED, attempt_payload("10.0.0.7", "fred", 1).data()), 0);
    EXPECT_EQ(ipc_request(IPC_LOGIN_ATTEMPT, attempt_payload("10.0.0.7", "fred", 1).data()), 0);
    EXPECT_EQ(ipc_request(IPC_LOGIN_FAILED, attempt_payload("10.0.0.7", "fred", 2).data()), 0);
    const auto peers = login_throttle().List(login_throttle_now_ms(), login_throttle_settings(*cfg_));
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].failures, 2);
    // Two failures: the next attempt waits 100 doubled twice (after what is left of the first's).
    const int delay = ipc_request(IPC_LOGIN_ATTEMPT, attempt_payload("10.0.0.7", "fred", 3).data());
    EXPECT_GE(delay, 400);
    EXPECT_LE(delay, 500);
    EXPECT_EQ(ipc_request(IPC_LOGIN_PASSED, attempt_payload("10.0.0.7", "fred", 3).data()), 0);
    EXPECT_TRUE(login_throttle().List(login_throttle_now_ms(), login_throttle_settings(*cfg_)).empty());
    child_set_channel(nullptr, 0);
    remove_child(-1);
    login_throttle().Clear();
    segment_release(&mapped);
}

// The listener answers a handler whatever its log costs: here a log that takes no more (a pipe
// nobody reads, full), with the request's own trace line due. The lines come once the log moves.
TEST_F(ListenerInProcess, ChannelAnswersWhileTheLogTakesNothing) {
    Start("");
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (write(pipe_fds[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, 0), 0);
    ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, 0), 0);
    FILE* log = fdopen(pipe_fds[1], "w");
    ASSERT_NE(log, nullptr);
    int previous_stamp = 0;
    FILE* previous = gdebug_get_output_ex(&previous_stamp);
    gdebug_set_output_ex(log, 1);
    gdebug_set_flags_ex("D3", 0);
    SharedSegment mapped;
    ASSERT_EQ(segment_attach(&mapped, dup(listener_state().segment.fd)), 0);
    insert_child(-1, 4242, 77);
    child_set_channel(&mapped, 77);
    unsigned char payload[IPC_PAYLOAD_SIZE];
    ipc_child_payload(payload, "10.0.0.1", "host", "LINUX");
    EXPECT_EQ(ipc_request(IPC_REGISTER_CHILD, payload), 0);
    ipc_child_payload(payload, "fred", nullptr, nullptr);
    EXPECT_EQ(ipc_request(IPC_REGISTER_LOGIN, payload), 0);
    child_set_channel(nullptr, 0);
    // Read until the trace line turns up behind what filled the pipe.
    const std::string line = "ipc_response_thread() IPC_CHILD: process=4242, peer_addr=10.0.0.1";
    std::string written;
    for (pollfd p{pipe_fds[0], POLLIN, 0};
         written.find(line) == std::string::npos && poll(&p, 1, 20000) == 1;) {
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        written.append(buffer, static_cast<size_t>(n));
    }
    gdebug_set_output_ex(previous, previous_stamp);
    gdebug_set_flags_ex("", 0);
    std::fclose(log);
    close(pipe_fds[0]);
    EXPECT_NE(written.find(line), std::string::npos);
    ChildRecord* child = first_child();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->user, "fred");
    unlock_child_list();
    remove_child(-1);
    segment_release(&mapped);
}

} // namespace
