// Connection::GetInfo over the information table as the level answers, and SQLGetInfo's delivery
// of the value.
#include <dlfcn.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "driver/base/odbc_level.h"

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/handles/registry.h"
#include "driver/info/info_entry.h"
#include "driver/info/info_table.h"

namespace vrexdrv {
namespace {

// Turns one information type into a text, a 16-bit or a 32-bit value and copies it to the
// application. ApiGetInfo finds the connection and calls GetInfo, which looks up the level's
// record, takes the value from it or from the live connection, traces it and stores it in an
// InfoValue. The kind passed back is 0 for text and otherwise the value's size, 2 or 4 bytes.
// ApiGetInfo uses it to choose between copying a number whole and copying text that may have to be
// cut.
constexpr int32_t kTextKind = 0;

// The text of a Source record, or null when the connection lacks it. quote holds a computed
// one-character text.
const char* SourceText(const Connection& c, InfoSource source, char (&quote)[2]) {
    switch (source) {
    case InfoSource::DataSourceName:
        return c.data_source_name.Buffer();
    case InfoSource::ServerName:
        // An empty server name counts as missing, so GetInfo posts an error instead of returning
        // empty text.
        return c.server[0] != '\0' ? c.server : nullptr;
    case InfoSource::DatabaseName:
        return c.CurrentQualifier();
    case InfoSource::DbmsVersion:
        return c.server_version.Buffer();
    case InfoSource::ReadOnly:
        return c.ServerBefore_A0226() ? "Y" : "N";
    case InfoSource::IdentifierQuote: {
        // An unset quoting setting answers as 2 without being stored, so a later login still
        // takes the data source's Quoting.
        const int32_t q = c.quoting == 0 ? 2 : c.quoting;
        if (q == 1)
            return "";
        // An unset setting has become 2 and ends here with "|". From kProtocolA03 on, 33 to 255 is
        // taken as the character's code, so 34 answers with a double quote.
        if (c.protocol < Connection::kProtocolA03 || q <= 32 || q > 255)
            return "|";
        quote[0] = static_cast<char>(q);
        quote[1] = '\0';
        return quote;
    }
    case InfoSource::CatalogTerm:
        return c.CurrentQualifier()[0] != '\0' ? "DSN" : "No Catalog";
    case InfoSource::UserName:
        return c.login_user.Buffer();
    case InfoSource::CatalogName:
        return c.CurrentQualifier()[0] != '\0' ? "Y" : "N";
    case InfoSource::None:
    case InfoSource::ConnectionHandle:
    case InfoSource::EnvironmentHandle:
    case InfoSource::LibraryHandle:
    case InfoSource::TxnCapable:
    case InfoSource::TxnFollows:
        break;
    }
    return nullptr;
}

// The trace line of a Named row for number, or false when the row names no such number.
bool TraceNamed(const InfoTraceRow& row, uint32_t number) {
    // The row's text is a label, an equals sign and names that each end in a comma. With "X=A,B,"
    // number 1 skips one comma and prints "X=B"; number 2 finds no closing comma and returns
    // false.
    const char* names = std::strchr(row.text, '=');
    if (names == nullptr)
        return false;
    const int prefix = static_cast<int>(names + 1 - row.text);
    const char* name = names + 1;
    for (uint32_t i = 0; i < number && name != nullptr; ++i)
        if ((name = std::strchr(name, ',')) != nullptr)
            ++name;
    const char* end = name != nullptr ? std::strchr(name, ',') : nullptr;
    if (end == nullptr)
        return false;
    dbg_printf('A', 2, "    %.*s%.*s", prefix, row.text, static_cast<int>(end - name), name);
    return true;
}

// A handle as the 32-bit number an ODBC 2 application keeps it in.
uint32_t HandleNumber(const Connection& c, InfoSource source) {
    const void* handle = &c;
    if (source == InfoSource::EnvironmentHandle) {
        handle = c.environment;
    } else if (source == InfoSource::LibraryHandle) {
        // dladdr finds the module that contains this function, and its load address serves as the
        // library handle; a failed lookup gives 0.
        Dl_info where{};
        handle =
            dladdr(reinterpret_cast<const void*>(&HandleNumber), &where) != 0 ? where.dli_fbase : nullptr;
    }
    // On a 64-bit build only the low 32 bits survive, so the number alone cannot be turned back
    // into a pointer.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The answer's trace line; text is null for a number.
void TraceAnswer(const InfoLevel& level, const InfoRecord& r, const char* text, uint32_t number) {
    if (!dbg_enabled('A', 2))
        return;
    const char* name = r.trace_name;
    // A row changes only the trace line; the value returned to the application is untouched.
    if (const InfoTraceRow* row = FindInfoTrace(r.type, level)) {
        switch (row->form) {
        case InfoTraceForm::Fixed:
            dbg_printf('A', 2, "%s", row->text);
            return;
        case InfoTraceForm::Renamed:
            name = row->text;
            break;
        case InfoTraceForm::YesNo:
            text = text != nullptr && text[0] == 'Y' ? "Yes" : "No";
            break;
        case InfoTraceForm::EmptyAs:
            if (text != nullptr && text[0] == '\0')
                text = row->text;
            break;
        case InfoTraceForm::Named:
            // A number without a name goes on to the plain numeric line at the end.
            if (TraceNamed(*row, number))
                return;
            break;
        }
    }
    // The list is recognised by its address, not its content, and only the label is traced.
    if (r.text == kInfoKeywords) {
        dbg_printf('A', 2, "    KEYWORDS");
        return;
    }
    if (text != nullptr) {
        dbg_printf('A', 2, "    %s=%s", name, text);
        return;
    }
    // The level's formats each print one name and one number.
    const char* format = r.kind == InfoKind::Count16  ? level.count16_format
                         : r.kind == InfoKind::Mask32 ? level.mask_format
                                                      : level.count32_format;
    dbg_printf('A', 2, format, name, number);
}

} // namespace

int32_t Connection::GetInfo(uint16_t type, InfoValue& value, int32_t& kind) {
    return GetInfo(type, value, kind, *kLevel.info);
}

int32_t Connection::GetInfo(uint16_t type, InfoValue& value, int32_t& kind, const InfoLevel& level) {
    const InfoRecord* r = FindInfoRecord(type, level);
    if (r == nullptr)
        return VREX_POST_DIAG(*this, -1, Diag::InfoNotSupported);
    // A data source without transactions says so in every transaction answer: no transactions,
    // no isolation level, none active at once.
    bool no_transactions = false;
    // Only these records ask about transactions, and a failure there ends the call with its own
    // code.
    if (r->source == InfoSource::TxnCapable || r->source == InfoSource::TxnFollows) {
        if (const int32_t rc = OffersNoTransactions(&no_transactions); rc != 0)
            return rc;
    }
    int ok = 0;
    if (r->kind == InfoKind::Text || r->kind == InfoKind::Source) {
        // SourceText may return a pointer into quote, so the array has to live until value.Set has
        // read the text.
        char quote[2] = {};
        const char* text = r->kind == InfoKind::Text ? r->text : SourceText(*this, r->source, quote);
        // Type 37 holds "Y" in the base table and turns into "N" here.
        if (no_transactions)
            text = "N";
        if (text == nullptr)
            return VREX_POST_DIAG(*this, -1, Diag::InfoNotSupported);
        TraceAnswer(level, *r, text, 0);
        kind = kTextKind;
        // The stored length counts the terminator, which ApiGetInfo subtracts again.
        ok = value.Set(text, static_cast<uint32_t>(std::strlen(text) + 1));
    } else if (r->kind == InfoKind::Count16) {
        const uint16_t n = no_transactions ? SQL_TC_NONE : static_cast<uint16_t>(r->number);
        TraceAnswer(level, *r, nullptr, n);
        kind = sizeof n;
        ok = value.Set(&n, sizeof n);
    } else {
        // Without transactions, types 26 and 72 give 0 instead of the 0x2 in the base table.
        const uint32_t n = r->kind == InfoKind::Handle32 ? HandleNumber(*this, r->source)
                           : no_transactions             ? 0
                                                         : r->number;
        TraceAnswer(level, *r, nullptr, n);
        kind = sizeof n;
        ok = value.Set(&n, sizeof n);
    }
    return ok ? 0 : PostMemoryError(__FILE__, __LINE__);
}

SQLRETURN ApiGetInfo(SQLHDBC connection, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT buffer_length,
                     SQLSMALLINT* length) {
    dbg_printf('A', 2, "SQLGetInfo: hdbc=%p, fInfoType=%u", connection, static_cast<unsigned>(type));
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    conn->ClearErrors();
    if (type == SQL_DRIVER_HSTMT && kLevel.info->answers_driver_hstmt) {
        // The driver manager keeps the statement handle in the buffer; it stays as it is.
        dbg_printf('A', 2, " DRIVER_HSTMT=%p", buffer);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(sizeof(SQLHSTMT));
        return TraceReturnCode(SQL_SUCCESS);
    }
    InfoValue value;
    int32_t kind = 0;
    if (conn->GetInfo(type, value, kind) != 0)
        return TraceReturnCode(SQL_ERROR);
    if (kind != kTextKind) {
        // Fixed-size values are written whole whatever the buffer length says.
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(kind);
        if (buffer != nullptr)
            std::memcpy(buffer, value.bytes.get(), static_cast<size_t>(kind));
        return TraceReturnCode(SQL_SUCCESS);
    }
    const uint32_t text_length = value.length - 1;
    // The full length is reported even when the text is cut, so the application can retry with a
    // buffer one byte longer than that.
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(text_length);
    if (buffer == nullptr)
        return TraceReturnCode(SQL_SUCCESS);
    char* out = static_cast<char*>(buffer);
    // The sign is tested first because a negative length cast to unsigned would look like a huge
    // buffer. "03.00" needs 6 bytes, so a length of 5 takes this branch and delivers "03.0".
    if (buffer_length < 0 || static_cast<uint32_t>(buffer_length) < text_length + 1) {
        // With a length of 0 or less nothing is written, yet the truncation is still reported.
        if (buffer_length > 0) {
            std::memcpy(out, value.bytes.get(), static_cast<size_t>(buffer_length - 1));
            out[buffer_length - 1] = '\0';
        }
        dbg_printf('A', 2, " ptr=%p, len=%d, max=%d", buffer, static_cast<int>(text_length),
                   static_cast<int>(buffer_length));
        return TraceReturnCode(VREX_POST_DIAG(*conn, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated));
    }
    // value.length includes the terminator, so none has to be added.
    std::memcpy(out, value.bytes.get(), value.length);
    return TraceReturnCode(SQL_SUCCESS);
}

} // namespace vrexdrv
