// The Data Interchange Format: a header naming the table, its vectors (columns) and their labels,
// one tuple per data or break line, and an end marker. The tuple count is only known at the end,
// so the header holds a seven-character placeholder that is overwritten through the stream's
// position: DIF output needs a seekable stream.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "report/format/fdev_raw.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/panic.h"

namespace rpt {

FDev_DIF::FDev_DIF(DbSession* session) : FDev_RAW(session) {
    SetFormatType(FMT_DIF);
}

FDev_DIF::~FDev_DIF() = default;

std::unique_ptr<FormatDev> FDev_DIF::Clone() const {
    return std::make_unique<FDev_DIF>(&Session());
}

void FDev_DIF::Prepare(DbStmt& stmt) {
    FDev_RAW::Prepare(stmt);
    tuple_pos_ = 0;
    tuple_count_ = 0;
}

const char* FDev_DIF::DecimalPoint() const {
    return ".";
}

char FDev_DIF::ColSep(DbStmt& /*stmt*/) {
    return '\0';
}

void FDev_DIF::AppendField(const Format& fmt, const char* text, int len) {
    std::string& row = Row();
    if (fmt.type != FMT_CHAR) {
        row += "0,";
        row.append(text, static_cast<size_t>(len));
        row += "\nV\n";
        return;
    }
    row += "1,0\n";
    AppendString(row, std::string_view(text, static_cast<size_t>(len)));
}

void FDev_DIF::AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += "\"\n";
}

int FDev_DIF::Fail(int err_no, const char* extra) {
    DbErrMgr& err = Session().Err();
    err.ErrWriteOutput(__FILE__, __LINE__);
    if (err_no != 0)
        err.Add(std::strerror(err_no));
    if (extra != nullptr)
        err.Add(extra);
    return -1;
}

int FDev_DIF::WriteHeader(DbStmt& stmt, std::FILE* stream, char* /*buf*/, int /*size*/) {
    RPT_ASSERT(tuple_pos_ == 0);
    // A stream without a position (a pipe, a terminal) is refused before anything is written to it.
    errno = 0;
    if (std::ftell(stream) < 0)
        return Fail(errno);
    // The title and labels are strings like the data's: their quotes are doubled too, or no
    // reader could tell where they end.
    std::string head = "TABLE\n0,1\n";
    AppendString(head, stmt.TitleCount() > 0 ? stmt.TitleLine(0) : "Vrex Results");
    head += "VECTORS\n0,";
    head += std::to_string(stmt.ColCount());
    head += "\n\"\"\nTUPLES\n0, ";
    if (WriteBytes(stream, head.data(), static_cast<int>(head.size())) != 0)
        return -1;
    errno = 0;
    long pos = std::ftell(stream);
    if (pos < 0)
        return Fail(errno);
    tuple_pos_ = pos;
    head = "DDDDDDD\n\"\"\n";
    for (int i = 0; i < stmt.ColCount(); ++i) {
        const char* label = stmt.Column(i).Title();
        head += "LABEL\n" + std::to_string(i) + ",0\n";
        AppendString(head, label != nullptr ? label : "");
    }
    head += "DATA\n0,0\n\"\"\n";
    return WriteBytes(stream, head.data(), static_cast<int>(head.size()));
}

int FDev_DIF::WriteLine(DbStmt& stmt, std::FILE* stream, const char* /*line*/, int /*size*/, int mode) {
    if (mode != DATA_LINE && mode != BREAK_LINE)
        return 0;
    if (tuple_count_ >= DIF_MAX_TUPLES) {
        // An eighth digit would overwrite the placeholder's line end: the file ends here, valid.
        if (WriteTrailer(stmt, stream, nullptr, 0) != 0)
            return -1;
        return Fail(0, "DIF output limited to 9999999 rows");
    }
    static constexpr char kBot[] = "-1,0\nBOT\n";
    if (WriteBytes(stream, kBot, sizeof kBot - 1) != 0)
        return -1;
    std::string& row = Row();
    if (WriteBytes(stream, row.data(), static_cast<int>(row.size())) != 0)
        return -1;
    ++tuple_count_;
    return 0;
}

int FDev_DIF::WriteTrailer(DbStmt& /*stmt*/, std::FILE* stream, char* /*buf*/, int /*size*/) {
    RPT_ASSERT(tuple_pos_ > 0);
    static constexpr char kEod[] = "-1,0\nEOD\n";
    if (WriteBytes(stream, kEod, sizeof kEod - 1) != 0)
        return -1;
    errno = 0;
    if (std::fseek(stream, tuple_pos_, SEEK_SET) != 0)
        return Fail(errno);
    char count[16];
    int n = std::snprintf(count, sizeof count, "%-7d", tuple_count_);
    if (WriteBytes(stream, count, n) != 0)
        return -1;
    // Later writes to the stream (another report) go on after the file's end.
    errno = 0;
    if (std::fseek(stream, 0, SEEK_END) != 0)
        return Fail(errno);
    return 0;
}

} // namespace rpt
