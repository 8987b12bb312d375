// What a statement stored, read without the driver: the records of one set of a database on the
// stand-in database server, through the database client library's public intrinsics. Numbers come
// in this machine's byte order.
//
// Threads: the client library serves one thread per process; one test thread owns the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrex_test {

class RecordReader {
  public:
    // base: "host:port/NAME"; user and password of the database server's users file.
    RecordReader(const std::string& base, const std::string& user, const std::string& password);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // "" when the database is open, else what failed.
    const std::string& error() const { return error_; }
    // Every record of set in serial order, each cut to record_length bytes (at most 16000); empty
    // with error() set when a read fails other than at the end of the set.
    std::vector<std::vector<uint8_t>> Read(const char* set, size_t record_length);

  private:
    int dbid_ = -1;
    std::string error_;
};

// Fields of a record: a native integer or double at offset, or the characters at offset with
// trailing blanks dropped.
int32_t I32At(const std::vector<uint8_t>& record, size_t offset);
int16_t I16At(const std::vector<uint8_t>& record, size_t offset);
double F64At(const std::vector<uint8_t>& record, size_t offset);
std::string TextAt(const std::vector<uint8_t>& record, size_t offset, size_t length);

} // namespace vrex_test
