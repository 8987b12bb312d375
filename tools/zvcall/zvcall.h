// The caller's side of vrexdll: what a program of the language runtime does to run reports through
// the host process. A CallBlock is the shared call block (an anonymous memory segment) in the 32- or
// 64-bit layout, with the argument descriptors and the elements they point at; a Host is a running
// vrexdll that inherited the block and three events, called one call at a time with a bounded wait
// so that a host that hangs or dies fails the call instead of blocking the caller.
//
// Nothing here trusts the host: results and by-reference values are read back with their lengths
// and counts checked against the block.
//
// Threads: one thread per CallBlock and Host.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/decimal/decimal.h"

namespace zvcall {

// Status of every call of this library besides plain values.
inline constexpr int ZV_OK = 0;
inline constexpr int ZV_ERR_SYSTEM = 1;     // a system call failed (message in error())
inline constexpr int ZV_ERR_NO_ROOM = 2;    // the block or its descriptor area is full
inline constexpr int ZV_ERR_ARGUMENT = 3;   // a bad index, count or size from our own caller
inline constexpr int ZV_ERR_TIMEOUT = 4;    // the host did not answer within the bound
inline constexpr int ZV_ERR_HOST_ENDED = 5; // the host ended (or was never started)

// Caller's argument types in a descriptor.
inline constexpr int32_t DLL_INTEGER = 1;
inline constexpr int32_t DLL_REAL = 2;
inline constexpr int32_t DLL_STRING = 3;

inline constexpr uint32_t DLL_VERSION = 0x101;
// "ZV.DLL" and two zero bytes.
inline constexpr char DLL_MAGIC[8] = {'Z', 'V', '.', 'D', 'L', 'L', 0, 0};

enum class Layout { Bits32, Bits64 };

// Where each field lies in one layout (byte offsets; descriptor fields from the descriptor's start).
struct LayoutOffsets {
    size_t magic, version, pid, exit_event, reply_event, call_event;
    size_t base, base_width; // the caller's address of the block: 4 or 8 bytes
    size_t result, shmsz, argc;
    size_t descriptors, descriptor_size;
    size_t d_type, d_byref, d_ptr, d_ptr_width, d_maxlen, d_elsz, d_elcnt;
};
const LayoutOffsets& layout_offsets(Layout layout);

// One descriptor as raw fields (the fuzz loop and the tests write any values they like).
struct Descriptor {
    int32_t type = 0;
    int32_t byref = 0;
    uint64_t ptr = 0; // the caller's address; only the low 32 bits are written in the 32-bit layout
    uint32_t maxlen = 0;
    uint32_t elsz = 0;
    uint32_t elcnt = 0;
};

// Descriptors the block has room for: the function name, 50 arguments and a few more, so that a
// call with too many arguments can be written too.
inline constexpr int ZV_MAX_DESCRIPTORS = 64;
// Default size of a block.
inline constexpr size_t ZV_DEFAULT_BLOCK_SIZE = 256 * 1024;

class CallBlock {
  public:
    CallBlock() = default;
    ~CallBlock(); // unmaps, closes the segment and the three events
    CallBlock(const CallBlock&) = delete;
    CallBlock& operator=(const CallBlock&) = delete;

    // Creates the segment (size bytes, at least the header and the descriptor area) and the three
    // events, and writes the header: magic, version, our pid, the event descriptors, base, shmsz,
    // argc 0. ZV_OK or ZV_ERR_SYSTEM / ZV_ERR_ARGUMENT.
    int create(Layout layout, size_t size = ZV_DEFAULT_BLOCK_SIZE);

    // Starts a new call: argc = 1, descriptor 0 = the function name (a string scalar of maxlen
    // name's length), the element area emptied.
    int begin(std::string_view function);

    // Arguments, appended in order; each returns its descriptor index through *index when not
    // null. Strings take maxlen bytes of room (text longer than maxlen is ZV_ERR_ARGUMENT).
    int add_int(int32_t value, bool byref, int* index = nullptr);
    int add_ints(const std::vector<int32_t>& values, bool byref, int* index = nullptr);
    int add_real(double value, bool byref, int* index = nullptr); // written with dec_from_double
    int add_reals(const std::vector<double>& values, bool byref, int* index = nullptr);
    int add_decimal(const rpt::Decimal& value, bool byref, int* index = nullptr);
    int add_decimals(const std::vector<rpt::Decimal>& values, bool byref, int* index = nullptr);
    int add_string(std::string_view text, uint32_t maxlen, bool byref, int* index = nullptr);
    int add_strings(const std::vector<std::string>& texts, uint32_t maxlen, bool byref, int* index = nullptr);
    // A descriptor as given, pointing wherever it says (for calls built by hand).
    int add_raw(const Descriptor& d, int* index = nullptr);

    // Room for count elements of stride bytes in the element area, 4-byte aligned; its offset in the
    // block through *offset. ZV_ERR_NO_ROOM when it does not fit.
    int reserve(size_t stride, size_t count, size_t* offset);
    // The caller's address of a block offset (base + offset), as descriptors hold it.
    uint64_t address_of(size_t offset) const;

    // Reading back after a call. Index 0 is the function name; element counts from the
    // descriptor as the host left it. ZV_ERR_ARGUMENT for an index, element or length that lies
    // outside the block (a string length above maxlen is reported, not cut).
    int32_t result() const;
    int get_int(int index, uint32_t element, int32_t* out) const;
    int get_decimal(int index, uint32_t element, rpt::Decimal* out) const;
    int get_real(int index, uint32_t element, double* out) const; // null decimal: ZV_ERR_ARGUMENT
    int get_string(int index, uint32_t element, std::string* out) const;
    Descriptor descriptor(int index) const; // all zero outside 0..ZV_MAX_DESCRIPTORS-1
    bool byref(int index) const;

    // Raw access for tests: any descriptor, argc, header field, or byte of the block.
    int set_descriptor(int index, const Descriptor& d);
    void set_argc(int32_t argc);
    int32_t argc() const;
    void set_u32(size_t offset, uint32_t value); // ignored outside the block
    uint32_t get_u32(size_t offset) const;       // 0 outside the block
    uint8_t* bytes() { return map_; }
    size_t size() const { return size_; }

    Layout layout() const { return layout_; }
    int segment_fd() const { return shm_fd_; }
    int exit_event() const { return exit_fd_; }
    int reply_event() const { return reply_fd_; }
    int call_event() const { return call_fd_; }
    const std::string& error() const { return error_; }

  private:
    int fail(const char* what); // ZV_ERR_SYSTEM with what and errno's text in error_
    int append(const Descriptor& d, int* index);
    size_t element_offset(int index, uint32_t element, size_t width) const; // SIZE_MAX if outside

    Layout layout_ = Layout::Bits32;
    uint8_t* map_ = nullptr;
    size_t size_ = 0;
    size_t next_ = 0; // first free byte of the element area
    int shm_fd_ = -1, exit_fd_ = -1, reply_fd_ = -1, call_fd_ = -1;
    std::string error_;
};

// How to start the host. By default the argument is "<segment fd>:32" or "<segment fd>:64".
struct HostOptions {
    std::string program;           // path of vrexdll
    bool use_args = false;         // true: args below instead of the computed argument
    std::vector<std::string> args; // argv[1..] as given (start failure tests)
    int stdout_fd = -1;            // -1: ours (standard output)
    int stderr_fd = -1;            // -1: ours (standard error)
};

// Default bound of a call and of waiting for the host's end.
inline constexpr int ZV_CALL_TIMEOUT_MS = 60000;

class Host {
  public:
    Host() = default;
    ~Host(); // kills and reaps a host that still runs
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Starts the host with the block's segment and events inherited under their numbers.
    // ZV_OK once it runs (a host that refuses its start shows it in wait_exit).
    int start(const CallBlock& block, const HostOptions& options);

    // One call of what the block holds: sets the call event, waits for the reply event (at most
    // timeout_ms) or the host's end. ZV_OK (then block.result() is the call's result),
    // ZV_ERR_TIMEOUT, ZV_ERR_HOST_ENDED or ZV_ERR_SYSTEM.
    int call(CallBlock& block, int timeout_ms = ZV_CALL_TIMEOUT_MS);

    // Sets the exit event and waits (bounded) for the host to end; reaps it.
    int end(const CallBlock& block, int timeout_ms = ZV_CALL_TIMEOUT_MS);
    // SIGKILL and reap.
    int kill();
    // Waits (bounded) for the host to end by itself and reaps it. *code: exit code, or 128 +
    // signal number. ZV_OK, ZV_ERR_TIMEOUT, ZV_ERR_SYSTEM.
    int wait_exit(int timeout_ms, int* code);

    bool running() const { return pidfd_ >= 0; }
    pid_t pid() const { return pid_; }
    // Exit code of the reaped host (128 + signal for a signal), -1 while it runs or never ran.
    int exit_code() const { return exit_code_; }
    const std::string& error() const { return error_; }

  private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int exit_code_ = -1;
    std::string error_;
};

// The calls the command and the report tests make most, on a block and a running host. Each
// returns the library status; the call's result and the engine status come back separately.
struct CallOutcome {
    int status = ZV_OK; // library status of the call
    int32_t result = 0; // the call's result code
    int32_t engine = 0; // the status argument written back
};
// Exec (statement, status).
CallOutcome zv_exec(CallBlock& block, Host& host, std::string_view statement,
                    int timeout_ms = ZV_CALL_TIMEOUT_MS);
// Hdrline (line, text, status); the text into *text.
CallOutcome zv_hdrline(CallBlock& block, Host& host, int32_t line, std::string* text,
                       int timeout_ms = ZV_CALL_TIMEOUT_MS);
// Nextrow (text, status); the text into *text.
CallOutcome zv_nextrow(CallBlock& block, Host& host, std::string* text, int timeout_ms = ZV_CALL_TIMEOUT_MS);
// Explain (msgbuf, 0) with msgbuf of capacity bytes; the text into *text.
CallOutcome zv_explain(CallBlock& block, Host& host, uint32_t capacity, std::string* text,
                       int timeout_ms = ZV_CALL_TIMEOUT_MS);

// Text of a library status ("timed out", ...).
const char* zv_status_text(int status);

} // namespace zvcall
