// Serial reads of one set through the client library.
#include "driver/support/record_reader.h"

#include <cstring>

#include "dbclient/idb.h"

namespace vrex_test {

namespace {

constexpr size_t kMaxRecord = 16000;
constexpr int kOpenShared = 1;
constexpr int kSerialForward = 2;
constexpr int kCloseDatabase = 1;
constexpr int32_t kEndOfFile = 11;

// Copies by memcpy because a field may lie at an unaligned offset. A field that would run past the
// end reads as zero: in a 10-byte record a 4-byte value can start at 6, but at 7 the result is 0.
template <class T> T ValueAt(const std::vector<uint8_t>& record, size_t offset) {
    T value{};
    if (offset + sizeof value <= record.size())
        std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

} // namespace

// The logon comes before the open. If either fails, dbid_ ends as -1, which makes Read return
// nothing and the destructor skip the close.
RecordReader::RecordReader(const std::string& base, const std::string& user, const std::string& password) {
    if (idb_logon(user.c_str(), password.c_str()) != 0) {
        error_ = "logon refused";
        return;
    }
    int32_t status[10] = {};
    dbid_ = idb_open(base.c_str(), "", kOpenShared, status);
    if (dbid_ <= 0) {
        error_ = "open of " + base + " failed with condition " + std::to_string(status[0]);
        dbid_ = -1;
    }
}

RecordReader::~RecordReader() {
    if (dbid_ > 0) {
        int32_t status[10] = {};
        idb_close(static_cast<uint32_t>(dbid_), nullptr, kCloseDatabase, status);
    }
}

std::vector<std::vector<uint8_t>> RecordReader::Read(const char* set, size_t record_length) {
    std::vector<std::vector<uint8_t>> records;
    if (dbid_ <= 0 || record_length > kMaxRecord)
        return records;
    // The call is given no buffer size, so the buffer has the full kMaxRecord bytes whatever
    // record_length is; the copy below keeps just the first record_length of them.
    std::vector<uint8_t> buffer(kMaxRecord);
    int32_t status[10] = {};
    while (idb_get(static_cast<uint32_t>(dbid_), set, kSerialForward, status, "@", buffer.data(), nullptr) ==
           0)
        records.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(record_length));
    // Any nonzero answer ends the loop, but only the end-of-file condition means the set was read
    // through. After another one the records read so far are dropped, so a partial set is not
    // mistaken for a whole one.
    if (status[0] != kEndOfFile) {
        error_ = std::string("serial read of ") + set + " failed with condition " + std::to_string(status[0]);
        records.clear();
    }
    return records;
}

int32_t I32At(const std::vector<uint8_t>& record, size_t offset) {
    return ValueAt<int32_t>(record, offset);
}

int16_t I16At(const std::vector<uint8_t>& record, size_t offset) {
    return ValueAt<int16_t>(record, offset);
}

double F64At(const std::vector<uint8_t>& record, size_t offset) {
    return ValueAt<double>(record, offset);
}

std::string TextAt(const std::vector<uint8_t>& record, size_t offset, size_t length) {
    // A field that does not fit gives an empty text, the same as a field of blanks.
    if (offset + length > record.size())
        return "";
    std::string text(record.begin() + static_cast<std::ptrdiff_t>(offset),
                     record.begin() + static_cast<std::ptrdiff_t>(offset + length));
    // For "AB  " the last non-blank is at 1, so erasing starts at 2. For blanks alone the search
    // gives npos, and npos + 1 wraps to 0, which erases everything.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace vrex_test
