// The trace of the ODBC 3 driver that the report engine links, for the report tests. The driver
// opens its trace once per process, at its first call, from VREX_LOG_FLAGS and VREX_LOG_FILE; this
// module sets both before main to a file of the process (letter A at level 2: every call with its
// connection strings, secrets masked; N at 2: the server and service each connection goes to), and a
// DriverLog reads the lines written since it was made.
//
// Threads: one test thread at a time; the driver writes whole lines.
#pragma once

#include <string>
#include <vector>

namespace rpt_test {

class DriverLog {
  public:
    DriverLog();

    // The lines since construction with the time, process and thread stamp cut off ("A2: text").
    std::vector<std::string> bodies() const;
    // The lines that contain text.
    std::vector<std::string> matching(const std::string& text) const;
    bool contains(const std::string& text) const { return !matching(text).empty(); }

  private:
    long start_;
};

// The value of item key (any case) in a connection string as traced: the text after "key=" up to
// the next ';'; has is false when the string has no such item.
std::string conn_item(const std::string& conn, const std::string& key, bool* has);

} // namespace rpt_test
