// tcputil: the TCP layer. A thin layer of plain functions over POSIX sockets: start-up, name
// resolution into the layer's own address lists, listen, accept, connect, poll, whole-message
// send and receive, socket addresses as text, and prefix matching of peers against access lists.
//
// Every operation traces under letter X of the trace facility (a driver build may redirect the
// lines, see net_set_trace_sink); failures are trace lines plus a result of -1 or null, never
// exceptions. Error numbers in traces are errno values. Sockets are descriptors; -1 is no socket.
// Service names resolve through the system services database, then the product table of
// platform/services.h ("zelvdb", "vrexodbc").
//
// Threads: every function may be called from any thread. Address texts formatted without a
// caller area and the resolver error texts live in per-thread areas, valid until the same
// thread's next call.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>

struct addrinfo;

// A resolved address list, in the resolver's order; only IPv4 and IPv6 addresses occur.
struct net_addrlist {
    int32_t addrlen; // length of addr in bytes (16 for IPv4, 28 for IPv6)
    sockaddr* addr;  // owned copy of the socket address
    net_addrlist* next;
};

// Flag words of net_getaddrinfo.
constexpr int NET_GAI_IPV4 = 0x1;        // IPv4 only
constexpr int NET_GAI_IPV6 = 0x2;        // IPv6 only (wins over IPv4)
constexpr int NET_GAI_NUMERICHOST = 0x4; // the host is a numeric address
constexpr int NET_GAI_NUMERICSERV = 0x8; // the service is a port number

// Flag words of net_setup_listen.
constexpr int NET_LISTEN_IPV4 = 0x1;
constexpr int NET_LISTEN_IPV6 = 0x2;   // wins over IPv4
constexpr int NET_LISTEN_V6ONLY = 0x4; // an IPv6 socket accepts IPv6 only (else also v4-mapped)

// Flag words of the address-text functions.
constexpr int NET_ADDR_NUMERICHOST = 0x1; // numeric host (always so in net_log_addrlist)
constexpr int NET_ADDR_NOHOST = 0x2;      // leave out the host
constexpr int NET_ADDR_NOSERV = 0x4;      // leave out the service
constexpr int NET_ADDR_FQDN = 0x8;        // full domain name (else local part for local hosts)
constexpr int NET_ADDR_NOTCONN_OK = 0x10; // net_peer_addr: an unconnected socket is no error

// Most sockets net_poll takes at once.
constexpr int NET_POLL_MAX = 9;

// Why a connection could not be made, in words for whoever asked for it: the server as asked, the
// last address tried and the system's reason, e.g. "localhost:vrexodbc (127.0.0.1 port 8471):
// Connection refused" or "db1:nosuch: unknown service".
struct NetConnectFailure {
    char text[320] = {};
};

// Quiet modes of net_connect_remote for the final "unable to connect" line.
constexpr int NET_QUIET_NONE = 0;   // level 0
constexpr int NET_QUIET_LOW = 1;    // level 1
constexpr int NET_QUIET_SILENT = 2; // no line

// Reference-counted start of the socket layer: 0, or -1 when it cannot be started.
int net_startup();
// Releases one start (force: all starts). Returns 0 when this was the last start (the layer is
// released), else the count before the release. Never counts below 0.
int net_cleanup(int force);

net_addrlist* net_getaddrinfo(const char* host, const char* service, int flags);
void net_free_addrlist(net_addrlist* list);
// Traces each address of the list (numeric) as " [%d] %s" when letter and level are enabled.
void net_log_addrlist(int letter, int level, const net_addrlist* list, int flags);
// 1 when some address of a equals some address of b (family, address, port; IPv6 also flow
// information and scope id), else 0.
int net_addrlist_match(const net_addrlist* a, const net_addrlist* b);

// True when service is a TCP port number (digits only) or a name the system's services database
// or the product's table knows.
bool net_service_known(const char* service);

// Listening socket on the first address of host/service that binds (backlog 200), or -1. No host
// or "localhost" means every local address. A second live listener on the same port is refused.
int net_setup_listen(const char* host, const char* service, int flags);
// Whether sockets accepted later get SO_KEEPALIVE.
void net_set_keepalive(int flag);
// Accepts one connection (TCP_NODELAY set), or -1.
int net_accept(int listen_socket);

// Connects to "host", "host:service", "[v6]" or "[v6]:service"; without a service in the text
// default_service is used. timeout_ms and failure as for net_connect_remote. Returns the socket
// or -1.
int net_connect(const char* server, const char* default_service, int timeout_ms = -1,
                NetConnectFailure* failure = nullptr);
// Connects to the first resolved address of host and service that accepts. quiet chooses the
// level of the final failure line (NET_QUIET_*). When refused is given it becomes 1 when the
// last attempt was refused by the peer (nobody listening), else 0. timeout_ms above 0 bounds
// all attempts together (the name's addresses share the one budget; a spent budget fails with
// ETIMEDOUT); 0 or below waits as long as the system's connect does. When failure is given, a
// failed connect describes itself there.
int net_connect_remote(const char* host, const char* service, int quiet = NET_QUIET_NONE,
                       int* refused = nullptr, int timeout_ms = -1, NetConnectFailure* failure = nullptr);
// Closes a socket; -1 is accepted and does nothing. 0, or -1 when closing fails.
int net_disconnect(int socket);

// Waits up to timeout_ms (-1: no limit) for input on n sockets (n at most NET_POLL_MAX); each
// result word receives the socket's returned poll events. Number of ready sockets, 0 on time-out
// or when a signal cut the wait short (all result words 0), -1 on failure or when n is out of
// range.
int net_poll(int n, const int* sockets, int timeout_ms, int* revents);

// Receives exactly n bytes: 0 when all arrived, 1 when the peer ended the stream first, -1 on
// failure. With dump set and X level 3 on, the bytes are hex-dumped.
int net_recv(int socket, void* buffer, int n, int dump);
int net_recv_msg(int socket, void* buffer, int n); // dump set
int net_recv_raw(int socket, void* buffer, int n); // dump clear

// Bytes read ahead from one connection. A reader that takes a connection's messages in pieces
// (a frame's header, then its body) receives through an inbox: what has arrived is read in one
// call, and messages the peer sent together cost one call between them. Everything the socket
// delivers must then be read through the same inbox.
//
// An inbox reader that finds nothing waiting keeps its CPU for a moment before it sleeps (see
// net_inbox_spin_us): a peer in a conversation of many small messages usually answers within
// microseconds, and a process that sleeps for each answer pays a wake-up on both ends of every
// message, which in a virtual machine costs more than the work the message carries. The inbox
// learns from its misses: after a run of waits the peer did not end within the moment, it sleeps at
// once for a growing number of waits before it tries again, so an idle peer costs next to nothing.
struct NetInbox {
    static constexpr int kSize = 16384;
    unsigned char data[kSize];
    int begin = 0; // the unread bytes are data[begin, end)
    int end = 0;
    static constexpr int kMissesBeforeRest = 4;
    int spin_misses = 0;  // misses since the last wait the peer ended in time
    int spin_skip = 0;    // waits left that sleep at once
    int spin_backoff = 0; // the skip after the last miss
};
// net_recv through an inbox: exactly n bytes, from the inbox first, the socket then read for as
// much as fits (a request of the inbox's size or more goes to buffer directly). Results, traces and
// the dump of the n bytes are net_recv's.
int net_recv_ahead(int socket, NetInbox& inbox, void* buffer, int n, int dump);
// The moment in microseconds an inbox reader keeps its CPU before it sleeps: VREX_NET_SPIN_US
// from the environment when it is set to a number (0 turns the wait off, at most 1000), else 200;
// always 0 on a machine with one processor, where the wait would only hold the peer up. Read once.
int net_inbox_spin_us();

// Sends all n bytes (retrying interrupted and partial sends; never raises SIGPIPE): 0, or -1.
int net_send(int socket, const void* data, int n, int dump);
int net_send_msg(int socket, const void* data, int n); // dump set
int net_send_raw(int socket, const void* data, int n); // dump clear

// Messages held back to leave together: a run of messages written one after another costs one send
// between them, which on a loopback or a virtual machine costs far more than the bytes it carries.
// The holder says when the run ends (net_send_held); whatever reads a reply to a held message must
// send it first. The buffer is made with the first message held; without it, or for a message that
// does not fit, Space answers null and the message goes out on its own (after those held).
class NetOutbox {
  public:
    explicit NetOutbox(size_t capacity) : capacity_(capacity) {}
    // Room for n more bytes, or null.
    unsigned char* Space(int n);
    // The n bytes written at Space(n) join the held ones.
    void Keep(int n) { size_ += static_cast<size_t>(n); }
    bool Empty() const { return size_ == 0; }
    const unsigned char* Data() const { return data_.get(); }
    size_t Size() const { return size_; }
    void Clear() { size_ = 0; }

  private:
    std::unique_ptr<unsigned char[]> data_;
    size_t size_ = 0;
    size_t capacity_;
};
// Holds a copy of n bytes in the outbox, traced (with dump set, shown) as net_send traces what it
// sends: 1, or 0 when they do not fit (nothing held then).
int net_hold(NetOutbox& outbox, const void* data, int n, int dump);
// Sends the held bytes as net_send does and empties the outbox (also on failure): 0, or -1.
int net_send_held(int socket, NetOutbox& outbox, int dump);

// net_send_msg and net_recv_msg for bytes that carry a secret (a password, a logon response):
// the dump shows the bytes from hide_from up to hide_to (clipped to n) as '*'.
int net_send_msg_hidden(int socket, const void* data, int n, int hide_from, int hide_to);
int net_recv_msg_hidden(int socket, void* buffer, int n, int hide_from, int hide_to);
// net_recv_msg_hidden that gives up when timeout_ms (above 0; 0 or below: no limit) pass before all n
// bytes arrived: -1 then, with errno ETIMEDOUT, traced at level 1.
int net_recv_msg_within(int socket, void* buffer, int n, int hide_from, int hide_to, int timeout_ms);

// Local or peer address of a socket as text ("host:port", "[v6host]:port"; see NET_ADDR_*), or
// null. port (may be null) receives the port in host order, 0 for other families. Without an
// area the text lies in the calling thread's area of the layer.
const char* net_local_addr(int socket, int flags, uint16_t* port, char* area, int size);
const char* net_peer_addr(int socket, int flags, uint16_t* port, char* area, int size);
// A socket address as text; name is the operation name used in trace lines.
const char* net_format_addr(const char* name, const sockaddr* addr, int addrlen, int flags, char* area,
                            int size);
// Copies the peer's socket address into dest: its family, or -1 (getpeername failed, or dest is
// smaller than the address: *out_len then holds the needed length).
int net_peer_sockaddr(int socket, void* dest, int size, int* out_len);

// 1 when the peer address matches an entry of the access list under the prefix length (bits) and
// IPv4 mask (0: derived from the prefix); IPv4 entries match IPv4-mapped IPv6 peers; a local
// (AF_UNIX) peer matches 127.0.0.1 and ::1. Else 0.
int net_addr_allowed(const net_addrlist* list, const sockaddr* peer, int prefix, uint32_t ipv4_mask);
// Compares two addresses by prefix: -1, 0 or 1. Ports are not compared.
int hostaddr_cmp(const sockaddr* x, const sockaddr* y, int prefix, uint32_t ipv4_mask);

// errno text, trailing white space and full stops cut, or "No system message"; per-thread area.
const char* net_syserr_text(int code);
// Traces one resolver result at X level 2.
void net_log_addrinfo(const addrinfo* entry);

// Where the layer's trace lines go. The default is the trace facility under letter X; a driver
// build points it at its own trace under its own letter. The sink must stay valid while it is set;
// set it before other threads use the layer; null restores the default.
struct NetTraceSink {
    int letter;
    int (*enabled)(int letter, int level);
    void (*emit)(int letter, int level, const char* text);
    void (*dump)(const char* title, const void* data, unsigned size);
};
void net_set_trace_sink(const NetTraceSink* sink);
