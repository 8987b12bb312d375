// A status page set up for one test: a configuration in a temporary product tree (data-source,
// user and passwords files written by the test), a library folder for /file/ names, and a
// listening socket on 127.0.0.1. Requests are written by a raw client before http_accept runs, so
// the page is served on the test thread and the whole answer is read back afterwards.
#pragma once

#include <string>

#include "server/http/http.h"
#include "server/login/login_fixture.h"

namespace vrex_test {

class StatusPage : public LoginFiles {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Sets up the configuration (see LoginFiles::Load) and hands it to the status page.
    void Serve(const std::string& dsn = "", const std::string& users = "", const std::string& pswd = "",
               const std::string& extra = "");
    // Writes lib/vrexodbcd/<name>.
    void LibFile(const std::string& name, const std::string& bytes);

    // A client connected to the listening socket, or -1.
    int Connect();
    // Connects, sends the bytes (then ends its sending when close_send), runs http_accept and
    // returns everything the server sent until it closed. *result receives http_accept's result.
    std::string Exchange(const std::string& request, bool close_send = true, int* result = nullptr,
                         bool https = false);
    // The first line of an answer, without its line end.
    static std::string StatusLine(const std::string& answer);
    // The answer after its header.
    static std::string Body(const std::string& answer);

    int listen_ = -1;
    int port_ = 0;
};

// Everything a socket receives until the peer closes.
std::string read_to_end(int socket);

} // namespace vrex_test
