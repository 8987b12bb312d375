// A small wire client of the ODBC server: it opens a TCP session, performs the A03 handshake,
// exchanges plain or secure frames (the server decides by sending its public key), and offers the
// messages a command-line client and the tests need: Connect, AllocStmt, ExecDirect, Prepare,
// Execute with parameters, RowCount, BulkFetch, Fetch, Error, SetAutocommit, Transact, FreeStmt
// and Disconnect. It is a tool and a test helper, not the
// driver; failures are results, with a text in error().
//
// Threads: one object per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/tcputil.h"
#include "wireclient/wire_codec.h"
#include "wireclient/wire_crypto.h"

namespace wire {

// Message numbers.
inline constexpr uint16_t MSG_ALLOC_STMT = 0;
inline constexpr uint16_t MSG_CONNECT = 5;
inline constexpr uint16_t MSG_DISCONNECT = 8;
inline constexpr uint16_t MSG_ERROR = 9;
inline constexpr uint16_t MSG_EXEC_DIRECT = 10;
inline constexpr uint16_t MSG_FETCH = 13;
inline constexpr uint16_t MSG_EXECUTE = 11;
inline constexpr uint16_t MSG_FREE_STMT = 15;
inline constexpr uint16_t MSG_PREPARE = 23;
inline constexpr uint16_t MSG_ROW_COUNT = 25;
inline constexpr uint16_t MSG_SET_AUTOCOMMIT = 27;
inline constexpr uint16_t MSG_TRANSACT = 44;
inline constexpr uint16_t MSG_BULK_FETCH = 47;

// Return codes of replies.
inline constexpr int RC_SUCCESS = 0;
inline constexpr int RC_NO_DATA = 100;
inline constexpr int RC_ERROR = -1;

struct Diagnostic {
    std::string state;
    int native = 0;
    std::string text;
};

struct HandshakeItems {
    std::string dsn;                // d item, left out when empty
    std::string platform = "LINUX"; // o item
    std::string user_name = "vrexq";
    std::string process_name = "vrexq";
    char quote = 0; // Q item: the identifier quote character, left out when 0
};

class Session {
  public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects to "host:port" and performs the handshake. false with error() set otherwise.
    bool open(const std::string& server, const HandshakeItems& items);
    // Performs the handshake on a socket the caller connected (from an address of its choice, say),
    // which the session owns from here on, also when the handshake fails.
    bool open_socket(int socket, const HandshakeItems& items);
    // The socket, for a caller that wants to drop the connection abruptly (-1 when closed).
    int socket() const { return socket_; }
    void close();
    bool secure() const { return keys_.secure(); }
    // Public keys received in replies after the handshake.
    int renewed_keys() const { return renewed_keys_; }
    const std::string& error() const { return error_; }
    const std::string& server_version() const { return version_; }

    // One request and its reply: the return code, or no value (false) when the exchange failed.
    bool request(uint16_t message, const std::vector<uint8_t>& body, int* rc, std::vector<uint8_t>* reply);
    // Its two halves, for a caller that keeps several requests in flight: the server answers them
    // in the order they were sent. A request with hold set waits to go out in one send with the
    // next one sent without it.
    bool send_request(uint16_t message, const std::vector<uint8_t>& body, bool hold = false);
    bool read_reply(int* rc, std::vector<uint8_t>* reply);

    // The messages: the return code (RC_*) or -2 when the exchange failed.
    int connect(const std::string& dsn, const std::string& user, const std::string& password);
    int alloc_stmt(uint32_t* statement);
    int exec_direct(uint32_t statement, const std::string& sql, std::vector<Column>* columns);
    // Up to 20 rows; *more is false once the server says the result ended.
    int bulk_fetch(uint32_t statement, const std::vector<Column>& columns,
                   std::vector<std::vector<std::string>>* rows, bool* more);
    // Prepares a statement: its result description and its number of parameters.
    int prepare(uint32_t statement, const std::string& sql, std::vector<Column>* columns, int* parameters);
    // Executes the prepared statement with these parameters (numbered from 1 in list order).
    int execute(uint32_t statement, const std::vector<Parameter>& parameters);
    // Rows of the result or rows changed (-1 when unknown).
    int row_count(uint32_t statement, long* rows);
    // Up to 20 rows as their values' bytes; *more as in bulk_fetch.
    int bulk_fetch_values(uint32_t statement, std::vector<std::vector<Value>>* rows, bool* more);
    // One row of all columns.
    int fetch(uint32_t statement, const std::vector<Column>& columns, std::vector<std::string>* row);
    // The same exchanges with the values left undecoded (for measuring the server): a bulk's row
    // count, and one row of the first n columns.
    int bulk_fetch_count(uint32_t statement, int* rows, bool* more);
    int fetch_undecoded(uint32_t statement, int n);
    // The newest pending diagnostic of the statement (0: the session); RC_NO_DATA when none.
    int error(uint32_t statement, Diagnostic* diagnostic);
    int set_autocommit(bool on);
    int transact(bool rollback);
    int free_stmt(uint32_t statement, int option);
    int disconnect();

  private:
    bool handshake(const HandshakeItems& items);
    int fetch_request(uint32_t statement, int n, std::vector<uint8_t>* reply);
    bool recv_exact(void* data, size_t n);
    bool send_all(const std::vector<uint8_t>& bytes);
    bool fail(const std::string& text);

    int socket_ = -1;
    // Replies are read ahead: those the server sent together cost one system call.
    std::unique_ptr<NetInbox> inbox_ = std::make_unique<NetInbox>();
    SessionKeys keys_;
    Writer held_; // request frames waiting to be sent together
    int renewed_keys_ = 0;
    std::string error_;
    std::string version_;
};

} // namespace wire
