// Format::Init: a format completed from the value type of the column it is
// attached to.

#include "report/format/format_core.h"
#include "report/format/strftime.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/value.h"
#include "report/odbc/value_types.h"
#include "report/util/debug.h"

namespace rpt {
namespace {

// Fills the gaps of a format from the value type of its column, leaving what was set before in
// place. The type first decides display type, position and decimals, or an error; the width
// follows from the date pattern, the display width and, under a compatibility flag, the title.
// Both error checks run before anything is filled, so a failed Init leaves the format as it was.
constexpr const char* kDatePattern = "%d.%m.%Y";
constexpr const char* kTimePattern = "%H:%M:%S";
constexpr const char* kTimestampPattern = "%d.%m.%Y %H:%M:%S";

} // namespace

int Format::Init(DbSession& session, DbValue& value) {
    int val_type = value.ValType();
    // Only what the FIELD definition left unknown is filled.
    auto fill = [this](int kind_type, int kind_position, int kind_decimals) {
        if (type == 0)
            type = kind_type;
        if (position == 0)
            position = kind_position;
        if (decimals < 0)
            decimals = kind_decimals;
    };
    // Coded values are shown as text whatever the column holds, so a display type other than
    // character is refused. The column itself must be character, long or double.
    if (coded_) {
        if (val_type != SQL_C_CHAR && val_type != SQL_C_LONG && val_type != SQL_C_DOUBLE) {
            session.Err().ErrValuesIncompatible(__FILE__, __LINE__);
            return -1;
        }
        if (type != 0 && type != FMT_CHAR) {
            session.Err().ErrValuesCharRequired(__FILE__, __LINE__);
            return -1;
        }
        fill(FMT_CHAR, FMT_LEFT, 0);
    } else {
        const char* pattern = nullptr;
        int kind_type = FMT_DATE;
        int kind_position = FMT_LEFT;
        int kind_decimals = 0;
        if (val_type == SQL_C_CHAR) {
            kind_type = FMT_CHAR;
        } else if (val_type == SQL_C_LONG) {
            kind_type = FMT_INTEGER;
            kind_position = FMT_RIGHT;
        } else if (val_type == SQL_C_DOUBLE) {
            kind_type = FMT_DOUBLE;
            kind_position = FMT_RIGHT;
            // A double column of scale 2 with nothing preset becomes FMT_DOUBLE, right-aligned,
            // with 2 decimals.
            kind_decimals = value.Scale();
        } else if (is_date_type(val_type)) {
            pattern = session.DateFmt() ? session.DateFmt() : kDatePattern;
        } else if (is_time_type(val_type)) {
            kind_type = FMT_TIME;
            pattern = kTimePattern;
        } else if (is_timestamp_type(val_type)) {
            pattern = kTimestampPattern;
        } else {
            session.Err().ErrOdbcTypeUnsupported(__FILE__, __LINE__);
            return -1;
        }
        fill(kind_type, kind_position, kind_decimals);
        if (pattern != nullptr) {
            if (FmtStr() == nullptr)
                SetFmtStr(pattern);
            if (width < 0) {
                // The formatter's sizing mode: the pattern's longest output, 0 when it
                // has none.
                int len = format_strftime(nullptr, 0, FmtStr(), nullptr);
                // A length of 0 leaves the width unknown, so the display width of the column is
                // used below.
                if (len > 0)
                    width = len;
            }
        }
    }
    if (width < 0)
        width = value.DispWidth() > 0 ? value.DispWidth() : 0;
    // Must be taken before the title can widen the column: with COMPAT_W, width 8 and a title of
    // 12, natural_width stays 8 while width becomes 12.
    if (natural_width < 0)
        natural_width = width;
    if ((compat_flags & COMPAT_W) != 0 && width < value.TitleLen())
        width = value.TitleLen();
    debug_print('Q', 3, "Format::Init: width = %d", width);
    return 0;
}

} // namespace rpt
