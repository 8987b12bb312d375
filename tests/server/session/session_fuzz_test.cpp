// Bounded fuzz loop over whole vrexodbcd sessions through the fuzz entry (fuzz/session): raw
// opening bytes, and requests after a plain or an encrypted handshake, before and after a login
// against the in-process stand-in database server.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vrex.h"
#include "fuzz/session/session_fuzz.h"
#include "server/config/config.h"
#include "server/process/login_throttle.h"
#include "server/session/vrex_binding.h"
#include "support/fuzz_loop.h"
#include "support/trace_capture.h"

namespace {

// One request of the entry's input: message byte, 16-bit little-endian length, body.
std::string Request(uint8_t message, const std::string& body) {
    std::string out;
    out += static_cast<char>(message);
    out += static_cast<char>(body.size() & 0xFF);
    out += static_cast<char>(body.size() >> 8);
    return out + body;
}

std::string U32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// A counted text: 16-bit little-endian length, then the bytes.
std::string Str(const std::string& text) {
    return std::string{static_cast<char>(text.size() & 0xFF), static_cast<char>(text.size() >> 8)} + text;
}

// An ExecDirect body: statement 1, the text, no parameters.
std::string ExecDirect(const std::string& sql) {
    return U32(1) + Str(sql) + std::string(2, '\0');
}

TEST(SessionFuzz, WholeSessions) {
    // Refusals and handler failures are traced; keep them out of the test's output.
    vrex_test::TraceCapture quiet("");
    const std::string select = ExecDirect("SELECT K, A, B, C FROM T WHERE A > 0");
    const std::vector<std::string> seeds = {
        // Raw: an A03 opening with its items, an A02 block, a frame announcing 16 MiB before login.
        std::string("\0L\x1e\x63\x09ISO8859-1\x6f\x05LINUX\x0a\x00", 19),
        std::string("\0H\x08 LINUX ISO8859-1 fred", 23) + std::string(60, '\0'),
        std::string("\0L\x1e\x0a\x00", 5) + std::string("\x00\x00\x00\x01\x0a\x00", 6),
        // Before login, plain and encrypted: a statement without a connection, a disconnect.
        "\x01" + Request(0, "") + Request(10, select) + Request(8, ""),
        "\x05" + Request(0, "") + Request(13, U32(1) + U32(5)) + Request(0x81, "garbage"),
        // After login: a statement run and fetched, an error record, a free; plain and encrypted.
        "\x02" + Request(0, "") + Request(10, select) + Request(13, U32(1) + U32(3)) + Request(9, U32(1)) +
            Request(15, U32(1) + std::string("\x01\x00", 2)),
        "\x06" + Request(0, "") + Request(10, select) + Request(47, U32(1) + U32(10)) + Request(8, ""),
        "\x02" + Request(27, std::string("\x00\x00", 2)) + Request(44, std::string("\x01\x00", 2)),
        // Connects whose credentials name files: a temporary data source and a user name that would
        // have the server read /dev/zero for ever were they not taken as written.
        "\x01" + Request(5, Str("[db][file:/dev/zero][x][]") + Str("") + Str("")),
        "\x01" + Request(5, Str("Plain") + Str("file:/dev/zero") + Str("file:/dev/zero")),
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 12;
    options.random_inputs = 40;
    options.max_random_size = 32;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_vrexodbcd_session, seeds, options), seeds.size());
    // Every session comes from one address and many fail to log in: the entry's server must not
    // slow them, or the loop would spend its time waiting.
    ASSERT_NE(Vrex::GetConfig(), nullptr);
    EXPECT_EQ(Vrex::GetConfig()->login_delay(), 0);
    // Its failures stay counted in the process's table, where other tests' logins would wait.
    login_throttle().Clear();
}

TEST(SessionFuzz, ASessionLeavesNoDatabaseOpenBehind) {
    vrex_test::TraceCapture quiet("");
    // A login that ends without a disconnect, plain and encrypted, more than once: each input must
    // start as a handler process does, with no database of an earlier session open (kept, they
    // piled up on the stand-in's one connection until it refused the next login's open).
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 0;
    options.random_inputs = 0;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_vrexodbcd_session, {"\x02", "\x06", "\x02"}, options), 3u);
    TableInfo info;
    EXPECT_EQ(vrex_tables(1, &info), -1);
    login_throttle().Clear();
}

} // namespace
