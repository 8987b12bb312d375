// Value names and trace lines particular to single element classes.
#include "driver/proto/element_classes.h"

#include <string.h>

#include "driver/base/trace.h"
#include "odbcproto/values.h"

namespace vrexdrv {

const char* SQLDataTypeElement::ValueName(int32_t code) {
    // The ODBC 3 date, time and timestamp codes carry the names of their ODBC 2 forms.
    if (code >= odbcproto::SQLT_TYPE_DATE && code <= odbcproto::SQLT_TYPE_TIMESTAMP)
        code -= odbcproto::SQLT_TYPE_DATE - odbcproto::SQLT_DATE;
    return odbcproto::ValueName(odbcproto::ELEM_SQL_DATA_TYPE, code);
}

SecretStringElement::~SecretStringElement() {
    if (value.Buffer())
        explicit_bzero(const_cast<char*>(value.Buffer()), value.Length());
}

void ErrorCodeElement::TraceValue(const char* op) const {
    dbg_printf('P', 2, "%s%d", Name(op), static_cast<int>(value));
}

} // namespace vrexdrv
