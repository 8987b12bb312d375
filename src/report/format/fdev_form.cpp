// The form format's device: its life per report (the form read at the start, freed at the end),
// the page-length check, page headers and the trailer placed on the last lines of every page.
#include "report/format/fdev_form.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "report/format/format_calc.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/util/panic.h"

namespace rpt {

namespace {

int count(const FDev_FORM::FormSection& section) {
    return static_cast<int>(section.size());
}

} // namespace

FDev_FORM::FDev_FORM(DbSession* session) : FDev_FIELD(session) {
    SetFormatType(FMT_FORM);
}

FDev_FORM::~FDev_FORM() = default;

// The path is taken over but not the loaded sections: the copy reads the form itself when its
// report begins.
std::unique_ptr<FormatDev> FDev_FORM::Clone() const {
    auto dev = std::make_unique<FDev_FORM>(&Session());
    dev->SetPath(path_.c_str());
    return dev;
}

void FDev_FORM::FreeSections() {
    header_.clear();
    data_.clear();
    trailer_.clear();
    breaks_.clear();
}

// Sections are freed here as well as in WriteTrailer, so a report that stopped before its trailer
// leaves none behind for the next one.
void FDev_FORM::Prepare(DbStmt& stmt) {
    FDev_FIELD::Prepare(stmt);
    FreeSections();
    stream_ = nullptr;
    cursor_ = -1;
    break_cursor_ = 0;
    break_idx_ = 0;
}

int FDev_FORM::Begin(DbStmt& stmt) {
    return LoadForm(stmt);
}

int FDev_FORM::WriteHeader(DbStmt& stmt, std::FILE* stream, char* /*buf*/, int /*size*/) {
    int length = PageLength(stmt);
    int break_lines = 0;
    for (const FormSection& section : breaks_)
        break_lines += count(section);
    // Header 3, trailer 2, 1 data line and breaks of 4 lines in total need 9 lines. A page of 10
    // passes in a file, but on a terminal one line goes to the prompt and status 83 is set. Length
    // 0 skips the check.
    int need = count(header_) + count(trailer_) + std::max(count(data_), break_lines);
    if (length > 0 && need >= length - (IsTerminal() ? 1 : 0)) {
        Session().Err().SetFailure(83, __FILE__, __LINE__);
        Session().Err().Add("page length is insufficient");
        return -1;
    }
    stream_ = stream;
    return 0;
}

// Page trailers must be written before this call, since trailer_ is empty afterwards.
int FDev_FORM::WriteTrailer(DbStmt& /*stmt*/, std::FILE* /*stream*/, char* /*buf*/, int /*size*/) {
    FreeSections();
    stream_ = nullptr;
    return 0;
}

// The line's Fill runs first and the refs then write into the same buffer. A rule sends each ref
// to PutBreak; a null rule, as WriteSection passes, sends it to Put with the statement.
void FDev_FORM::FillLine(DbStmt& stmt, const FormLine& line, CalcRule* rule, char* buf, int size) {
    line.Fill(buf, size);
    for (Ref* ref = line.Refs(); ref != nullptr; ref = ref->Next()) {
        if (rule != nullptr)
            ref->PutBreak(*this, *rule, buf, size);
        else
            ref->Put(*this, stmt, buf, size);
    }
    // A line of nothing but blanks shrinks to an empty string; WriteSection still writes its
    // newline, so the line count holds.
    int len = static_cast<int>(std::strlen(buf));
    while (len > 0 && std::isspace(static_cast<unsigned char>(buf[len - 1])) != 0)
        --len;
    buf[len] = '\0';
}

int FDev_FORM::WriteSection(DbStmt& stmt, const FormSection& section, char* buf, int size) {
    // A page header or trailer may be written where no line buffer is at hand.
    std::vector<char> own;
    if (buf == nullptr || size <= 0) {
        // One byte more than the width holds the NUL; a width below 1 gives no usable size, so
        // 8192 is used.
        int width = LineWidth(stmt);
        own.resize(width < 1 ? 8192 : static_cast<size_t>(width) + 1);
        buf = own.data();
        size = static_cast<int>(own.size());
    }
    SetFlags(FDEV_F_FORM_PAGE);
    int rc = 0;
    for (const FormLine& line : section) {
        FillLine(stmt, line, nullptr, buf, size);
        if (WriteBytes(stream_, buf, static_cast<int>(std::strlen(buf))) != 0 ||
            WriteBytes(stream_, "\n", 1) != 0) {
            // Leaves the loop instead of returning, so that the page flag is cleared on failure
            // too.
            rc = -1;
            break;
        }
        LineDone();
    }
    ClearFlags(FDEV_F_FORM_PAGE);
    return rc;
}

int FDev_FORM::WritePageHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) {
    stream_ = stream;
    if (int r = OpenPage(stmt, stream); r != 0)
        return r;
    if (WriteSection(stmt, header_, buf, size) != 0)
        return -1;
    if (IsTerminal())
        LineDone(); // room for the prompt
    return 0;
}

int FDev_FORM::WritePageTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size, bool final) {
    if (trailer_.empty())
        return FDev_FIELD::WritePageTrailer(stmt, stream, buf, size, final);
    // A report without any line has no page to end.
    if (PageNumber() <= 0)
        return 0;
    stream_ = stream;
    SetDeviceUsed(true);
    if (LinesLeft() <= 0)
        return 0;
    // With 10 lines left and a trailer of 3, seven newlines are written and the trailer takes the
    // last 3 lines, which brings the count to 0.
    while (LinesLeft() > count(trailer_)) {
        if (WriteBytes(stream, "\n", 1) != 0)
            return -1;
        LineDone();
    }
    return WriteSection(stmt, trailer_, buf, size);
}

bool FDev_FORM::IsOutputLine(DbStmt& /*stmt*/, int mode) {
    switch (mode) {
    case DATA_LINE:
    case BREAK_LINE:
        return true;
    case SKIP_LINE:
    case PAGE_BREAK:
    case RULE_LINE:
        return false;
    default:
        panic("unrecognized line mode", __FILE__, __LINE__);
    }
}

bool FDev_FORM::DoBreaks(DbStmt& /*stmt*/) {
    return !breaks_.empty();
}
bool FDev_FORM::DoBreakSpacing(DbStmt& /*stmt*/) {
    return false;
}
bool FDev_FORM::WidenToTitles(DbStmt& /*stmt*/) {
    return false;
}
bool FDev_FORM::TerminatesFields() {
    return false;
}
// Keeps the inherited writers on their columnar branches, so fields are padded to their width even
// when the statement asks for a linear list.
bool FDev_FORM::IsLinearList(DbStmt& /*stmt*/) {
    return false;
}

} // namespace rpt
