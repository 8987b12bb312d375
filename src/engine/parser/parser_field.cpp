// The FIELD statement's actions: the column it re-describes, its alias, size, type with the date
// and time storage formats, and its heading, collected into one definition.
#include <cstdio>
#include <cstring>

#include "engine/mgmt/mgmt.h"
#include "engine/parser/parser.h"
#include "engine/parser/sql_grammar.h"
#include "engine/stmt/define_stmts.h"
#include "engine/util/qstatus.h"

namespace {

// Stores the status in q_status as well as returning it, so an action can end with this call. It
// writes no message itself; each caller fills q_info first.
int field_failure(int status, const char* name, int line) {
    return q_status = qerr(status, name, __FILE__, line);
}

// A macro because the status name comes from stringizing the argument, and __LINE__ must be that
// of the failing action, not of the helper.
#define FIELD_FAIL(status) field_failure((status), #status, __LINE__)

// The date storage formats: kind stored, the base when none is given, whether a base is allowed
// and whether it is stored less 1900.
struct DateFormat {
    const char* name;
    int kind;
    // Stored exactly as written, without the 1900 subtraction: the 70 of Y2MD is what an explicit
    // base of 1970 would also store.
    int default_base;
    bool base_allowed;
    bool from_1900;
};

constexpr DateFormat kDateFormats[] = {
    {"GREG", 1, 1972, true, false}, {"YMD", 2, 0, true, true},    {"Y2MD", 3, 70, true, true},
    {"YYMD", 4, 0, false, false},   {"UNIX", 5, 0, false, false},
};

// The position decides the stored kind, index plus one, so HMS is stored as 3. Reordering the
// names would change what existing definitions mean, and SetTimeFormat's loop bound must match
// their number.
constexpr const char* kTimeFormats[] = {"HM", "HM60", "HMS", "HMS60"};

// Begins from an earlier re-description of the column, so parts the new statement leaves out keep
// their earlier values. The handle is not copied; SetFieldColumn has already set it.
void start_from(FieldDef* def, const FieldDef& stored) {
    def->alias = stored.alias;
    def->type = stored.type;
    def->name = stored.name;
    def->display_width = stored.display_width;
    def->scale = stored.scale;
    def->storage_length = stored.storage_length;
    def->heading = stored.heading;
    def->date_format = stored.date_format;
    def->date_base_year = stored.date_base_year;
}

// Begins from the column's own description when no earlier definition is found. The alias stays as
// the fresh definition has it, and null strings become empty because std::string cannot be
// assigned a null pointer.
void start_from(FieldDef* def, const FieldInfo& info) {
    def->type = info.type;
    def->name = info.name != nullptr ? info.name : "";
    def->display_width = info.display_width;
    def->scale = info.scale;
    def->storage_length = info.storage_length;
    def->heading = info.heading != nullptr ? info.heading : "";
    def->date_format = info.date_format;
    def->date_base_year = info.date_base_year;
}

} // namespace

// Starts a fresh definition, so it must run before the other field actions, which use field_def
// without checking it. Both format flags are cleared here, so a format given for an earlier column
// cannot count for this one.
int Parser::SetFieldColumn() {
    field_def = std::make_shared<FieldDef>();
    field_date_given_ = field_time_given_ = false;
    // Without a table there is nothing to look up: only the name is kept and the handle stays at
    // its default, which Field tests before it builds the statement.
    if (name_table.empty()) {
        field_def->name = name_column;
        return 0;
    }
    TableHdl table;
    const char* owner = name_owner.empty() ? nullptr : name_owner.c_str();
    if (mgmt().LookupTable(owner, name_table.c_str(), &table) != 0) {
        std::snprintf(q_info, Q_INFO_SIZE, "Table %s does not exist", name_table.c_str());
        return FIELD_FAIL(Q_INVREL);
    }
    FieldHdl hdl;
    FieldInfo info;
    if (mgmt().LookupField(table, name_column.c_str(), &hdl, &info) != 0) {
        std::snprintf(q_info, Q_INFO_SIZE, "Column %s does not exist in given table", name_column.c_str());
        return FIELD_FAIL(Q_INVFLD);
    }
    field_def->hdl = hdl;
    // An earlier definition wins over the column's own description.
    if (const FieldDef* stored = mgmt().FindFieldInfo(hdl))
        start_from(field_def.get(), *stored);
    else
        start_from(field_def.get(), info);
    return 0;
}

int Parser::SetFieldAlias(const char* alias) {
    field_def->alias = alias != nullptr ? alias : "";
    return 0;
}

// For a string the storage is one more than the width, so a length of 20 gives 21. Other types
// keep the storage that came with their type. The type tested is the one known at this moment, so
// the order relative to SetFieldType matters.
int Parser::SetFieldLength(int n) {
    field_def->display_width = n;
    field_def->scale = 0;
    if (field_def->type == FldType_String)
        field_def->storage_length = n + 1;
    return 0;
}

int Parser::SetFieldPrecision(int precision, int scale) {
    field_def->display_width = precision;
    field_def->scale = scale;
    if (field_def->type == FldType_String)
        field_def->storage_length = precision + 1;
    return 0;
}

// A base of 0 means none was given. Nothing is stored until the name and base have been accepted,
// so a refusal leaves the definition unchanged.
int Parser::SetDateFormat(const char* format, int base) {
    for (const DateFormat& f : kDateFormats) {
        if (std::strcmp(format, f.name) != 0)
            continue;
        if (!f.base_allowed && base != 0) {
            std::snprintf(q_info, Q_INFO_SIZE, "Invalid base year for date format %s", f.name);
            return FIELD_FAIL(Q_INVVAL);
        }
        if (f.base_allowed && base != 0 && (base < 1900 || base > 2000)) {
            std::snprintf(q_info, Q_INFO_SIZE, "Invalid base year value (1900 .. 2000 expected)");
            return FIELD_FAIL(Q_INVVAL);
        }
        field_def->date_format = f.kind;
        if (!f.base_allowed)
            field_def->date_base_year = 0;
        else if (base == 0)
            field_def->date_base_year = f.default_base;
        else
            field_def->date_base_year = f.from_1900 ? base - 1900 : base;
        field_date_given_ = true;
        return 0;
    }
    std::snprintf(q_info, Q_INFO_SIZE, "Unrecognized date format: %s", format);
    return FIELD_FAIL(Q_INVVAL);
}

// Time kinds share date_format with the date kinds, so the number alone does not tell them apart;
// the field's type does.
int Parser::SetTimeFormat(const char* format) {
    for (int i = 0; i < 4; i++) {
        if (std::strcmp(format, kTimeFormats[i]) == 0) {
            field_def->date_format = i + 1;
            field_def->date_base_year = 0;
            field_time_given_ = true;
            return 0;
        }
    }
    std::snprintf(q_info, Q_INFO_SIZE, "Unrecognized time format: %s", format);
    return FIELD_FAIL(Q_INVVAL);
}

// Sets the type and the storage that goes with it, replacing any storage computed earlier from a
// length.
int Parser::SetFieldType(int keyword) {
    FieldDef& d = *field_def;
    // For types without a storage format: clears the format and base that start_from may have
    // carried over from a date or time definition.
    auto plain = [&d](FieldType type, int storage) {
        d.type = type;
        d.storage_length = storage;
        d.date_format = 0;
        d.date_base_year = 0;
    };
    switch (keyword) {
    case TOK_CHAR: {
        FieldInfo info;
        // The storage is read again from the column itself, since the definition may hold that of
        // another type by now; it is 0 when the column cannot be read.
        plain(FldType_String, mgmt().GetFieldInfo(d.hdl, &info) == 0 ? info.storage_length : 0);
        break;
    }
    case TOK_DATE:
        d.type = FldType_Date;
        d.storage_length = 8;
        // A format from SetDateFormat is kept; otherwise YMD with base 0 applies, replacing
        // whatever start_from copied.
        if (!field_date_given_) {
            d.date_format = 2;
            d.date_base_year = 0;
        }
        break;
    case TOK_DOUBLE:
    case TOK_FLOAT:
        plain(FldType_Double, 8);
        break;
    case TOK_INTEGER:
    case TOK_SMALLINT:
        plain(FldType_Int, 4);
        break;
    case TOK_TIME:
        d.type = FldType_Time;
        d.storage_length = 8;
        // Only a time format counts here. After a date format alone, the kind still becomes 1,
        // which is HM.
        if (!field_time_given_)
            d.date_format = 1;
        d.date_base_year = 0;
        break;
    case TOK_TIMESTAMP:
        plain(FldType_Timestamp, 8);
        break;
    default:
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::SetFieldType: unknown type %d", keyword);
        return FIELD_FAIL(Q_FAILED);
    }
    return 0;
}

int Parser::SetFieldHeading(const char* heading) {
    field_def->heading = heading != nullptr ? heading : "";
    return 0;
}

// Moves the definition into the statement, leaving field_def null; another SetFieldColumn is
// needed before any further field action.
int Parser::Field() {
    const FieldHdl& h = field_def->hdl;
    if (h.db_idx < 0 || h.table_idx < 0 || h.field_idx < 0) {
        std::snprintf(q_info, Q_INFO_SIZE, "A field definition is required");
        return FIELD_FAIL(Q_FLDEXPR);
    }
    if (field_def->expr != nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "A database field cannot be replaced");
        return FIELD_FAIL(Q_FLDEXPR);
    }
    stmt = std::make_unique<FieldStmt>(std::move(field_def));
    return 0;
}
