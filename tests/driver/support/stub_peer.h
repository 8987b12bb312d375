// A scripted stand-in for the server on a loopback port: it accepts one connection and runs the
// test's steps in order on its own thread: read bytes and check them against what the test wrote,
// read bytes into a capture, send bytes the test wrote, or run a step of the test's own (to answer
// with keys made from what was read). The first step that fails ends the script; Finish joins the
// thread and returns the failures (empty when every step passed).
//
// Threads: the test thread builds the script and calls Start/Finish; the steps run on the peer's
// thread, one at a time. Captures may be read only after Finish.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vrex_test {

class StubPeer {
  public:
    using Bytes = std::vector<uint8_t>;
    // A step of the test's own on the connected socket; returns "" or the failure text.
    using Custom = std::function<std::string(int socket)>;

    StubPeer();
    ~StubPeer();
    StubPeer(const StubPeer&) = delete;
    StubPeer& operator=(const StubPeer&) = delete;

    // The port the peer listens on, as text for a service argument.
    const std::string& port() const { return port_; }

    StubPeer& Expect(Bytes bytes, std::string what = "request");
    StubPeer& Read(size_t n, Bytes* into);
    StubPeer& Reply(Bytes bytes);
    StubPeer& Run(Custom step);
    // Closes the connection (the client then reads the end of the stream).
    StubPeer& Close();
    // Waits for the client to close its end (reads until the end of the stream).
    StubPeer& ExpectEnd();

    void Start();
    std::string Finish();

    // Exact reads and writes for custom steps: "" or the failure text.
    static std::string ReadExact(int socket, uint8_t* into, size_t n);
    static std::string WriteAll(int socket, const uint8_t* data, size_t n);

  private:
    void Serve();

    int listener_ = -1;
    int client_ = -1;
    std::string port_;
    std::vector<Custom> steps_;
    std::string failure_;
    std::thread thread_;
};

// Bytes in a readable form for failure texts.
std::string HexText(const std::vector<uint8_t>& bytes);

} // namespace vrex_test
