// Connection::GetFunctions over the per-function table of the ODBC 2 numbers, and SQLGetFunctions
// with the ODBC 3 bitmap where the level has one.
#include <sqlext.h>

#include <cstddef>

#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/handles/registry.h"
#include "driver/info/info_entry.h"
#include "driver/info/info_table.h"

namespace vrexdrv {
namespace {

// Answers which ODBC functions the driver offers, by the old numbers 0 to 99 or by the ODBC 3
// bitmap. ApiGetFunctions finds the connection, clears its errors and either hands the request to
// Connection::GetFunctions or sets the bitmap bits itself. GetFunctions builds a fresh local table
// through BuildTable on each table lookup, combining the fixed records, the server's key support
// and the level's removals. The bitmap path reads neither kFunctions nor those removals, so the
// two lists are maintained separately.
constexpr int kFunctionCount = 100;
// At 16 bits a word this covers numbers 0 to 3999, and the caller's array must have room for all
// 250 words.
constexpr int kBitmapWords = 250;

enum class Support : uint8_t { No, Yes, ForeignKeys, PrimaryKeys };

// number indexes BuildTable's 100-entry array without a check, so it must stay below
// kFunctionCount.
struct FunctionRecord {
    uint16_t number;
    const char* name;
    Support support;
};

// Numbers 0 to 99 not listed have no name and are not supported.
constexpr FunctionRecord kFunctions[] = {
    {1, "SQLALLOCCONNECT", Support::Yes},
    {2, "SQLALLOCENV", Support::Yes},
    {3, "SQLALLOCSTMT", Support::Yes},
    {4, "SQLBINDCOL", Support::Yes},
    {5, "SQLCANCEL", Support::Yes},
    {6, "SQLCOLATTRIBUTES", Support::Yes},
    {7, "SQLCONNECT", Support::Yes},
    {8, "SQLDESCRIBECOL", Support::Yes},
    {9, "SQLDISCONNECT", Support::Yes},
    {10, "SQLERROR", Support::Yes},
    {11, "SQLEXECDIRECT", Support::Yes},
    {12, "SQLEXECUTE", Support::Yes},
    {13, "SQLFETCH", Support::Yes},
    {14, "SQLFREECONNECT", Support::Yes},
    {15, "SQLFREEENV", Support::Yes},
    {16, "SQLFREESTMT", Support::Yes},
    {17, "SQLGETCURSORNAME", Support::Yes},
    {18, "SQLNUMRESULTCOLS", Support::Yes},
    {19, "SQLPREPARE", Support::Yes},
    {20, "SQLROWCOUNT", Support::Yes},
    {21, "SQLSETCURSORNAME", Support::Yes},
    {22, "SQLSETPARAM", Support::No},
    {23, "SQLTRANSACT", Support::Yes},
    {40, "SQLCOLUMNS", Support::Yes},
    {41, "SQLDRIVERCONNECT", Support::Yes},
    {42, "SQLGETCONNECTOPTION", Support::Yes},
    {43, "SQLGETDATA", Support::Yes},
    {44, "SQLGETFUNCTIONS", Support::Yes},
    {45, "SQLGETINFO", Support::Yes},
    {46, "SQLGETSTMTOPTION", Support::Yes},
    {47, "SQLGETTYPEINFO", Support::Yes},
    {48, "SQLPARAMDATA", Support::Yes},
    {49, "SQLPUTDATA", Support::Yes},
    {50, "SQLSETCONNECTOPTION", Support::Yes},
    {51, "SQLSETSTMTOPTION", Support::Yes},
    {52, "SQLSPECIALCOLUMNS", Support::Yes},
    {53, "SQLSTATISTICS", Support::Yes},
    {54, "SQLTABLES", Support::Yes},
    {55, "SQLBROWSECONNECT", Support::Yes},
    {56, "SQLCOLUMNPRIVILEGES", Support::No},
    {57, "SQLDATASOURCES", Support::Yes},
    {58, "SQLDESCRIBEPARAM", Support::Yes},
    {59, "SQLEXTENDEDFETCH", Support::Yes},
    {60, "SQLFOREIGNKEYS", Support::ForeignKeys},
    {61, "SQLMORERESULTS", Support::Yes},
    {62, "SQLNATIVESQL", Support::No},
    {63, "SQLNUMPARAMS", Support::Yes},
    {64, "SQLPARAMOPTIONS", Support::No},
    {65, "SQLPRIMARYKEYS", Support::PrimaryKeys},
    {66, "SQLPROCEDURECOLUMNS", Support::No},
    {67, "SQLPROCEDURES", Support::No},
    {68, "SQLSETPOS", Support::No},
    {69, "SQLSETSCROLLOPTIONS", Support::No},
    {70, "SQLTABLEPRIVILEGES", Support::Yes},
    {71, "SQLDRIVERS", Support::No},
    {72, "SQLBINDPARAMETER", Support::Yes},
};

// The functions the ODBC 3 bitmap marks; 60 and 65 join them under their version gates.
constexpr uint16_t kOdbc3Functions[] = {
    4,  5,  6,  7,  8,  9,    10,   11,   12,   13,   16,   17,   18,   19,   20,   21,   40,
    41, 43, 44, 45, 47, 48,   49,   52,   53,   54,   55,   57,   58,   59,   61,   62,   63,
    66, 67, 68, 70, 72, 1001, 1003, 1005, 1006, 1007, 1012, 1014, 1016, 1019, 1020, 1021,
};

// The answers given by number alone, whatever the table says.
struct SingleAnswer {
    uint16_t number;
    const char* name;
};
// All three numbers lie past the 100-entry table, so without this list GetFunctions would answer 0
// for them.
constexpr SingleAnswer kAlwaysSupported[] = {
    {1014, "SQLGETSTMTATTR"},
    {1020, "SQLSETSTMTATTR"},
    {1021, "SQLFETCHSCROLL"},
};

// The defaults are the answer for a number with no record, such as 30: no name, not supported.
struct FunctionEntry {
    const char* name = nullptr;
    bool supported = false;
};

// Removals are applied last so that they win over a Yes from the record or the server: a level
// listing 60 reports no foreign keys even where the server has them.
void BuildTable(const Connection& c, const InfoLevel& level, FunctionEntry (&table)[kFunctionCount]) {
    for (const FunctionRecord& f : kFunctions) {
        bool yes = f.support == Support::Yes;
        if (f.support == Support::ForeignKeys)
            yes = c.ServerHasForeignKeys();
        else if (f.support == Support::PrimaryKeys)
            yes = c.ServerHasPrimaryKeys();
        table[f.number] = {f.name, yes};
    }
    // The level's numbers are checked against the table size, unlike the records above; the name
    // is kept, so the trace can still show it.
    for (std::size_t i = 0; i < level.unsupported_function_count; ++i)
        if (level.unsupported_functions[i] < kFunctionCount)
            table[level.unsupported_functions[i]].supported = false;
}

const char* YesNo(bool yes) {
    return yes ? "yes" : "no";
}

// words must be zeroed beforehand, as bits are only added. Number 1001 lands in word 62, bit 9,
// because 62 * 16 + 9 = 1001.
void SetBit(SQLUSMALLINT* words, uint16_t n) {
    words[n / 16] = static_cast<SQLUSMALLINT>(words[n / 16] | (1u << (n % 16)));
}

} // namespace

void Connection::GetFunctions(uint16_t number, uint16_t* output) {
    GetFunctions(number, output, *kLevel.info);
}

// output needs room for 100 elements when number is SQL_API_ALL_FUNCTIONS and for one otherwise.
void Connection::GetFunctions(uint16_t number, uint16_t* output, const InfoLevel& level) {
    FunctionEntry table[kFunctionCount];
    BuildTable(*this, level, table);
    if (number == SQL_API_ALL_FUNCTIONS) {
        for (int i = 0; i < kFunctionCount; ++i)
            output[i] = table[i].supported ? 1 : 0;
        if (dbg_enabled('A', 2)) {
            dbg_printf('A', 2, "SQLGetFunctions (ALL_FUNCTIONS):");
            // 72 is the highest number in kFunctions; 24 to 39 have no record and print as
            // unknown.
            for (unsigned i = 1; i <= 72; ++i) {
                if (table[i].name != nullptr)
                    dbg_printf('A', 2, "    %s %s", table[i].name, YesNo(table[i].supported));
                else
                    dbg_printf('A', 2, "    unknown(%u) %s", i, YesNo(table[i].supported));
            }
        }
        return;
    }
    for (const SingleAnswer& a : kAlwaysSupported) {
        if (a.number == number) {
            *output = 1;
            dbg_printf('A', 2, "SQLGetFunctions (%d): %s %s", number, a.name, "yes");
            return;
        }
    }
    // The bound check comes before the index, so a number of 100 or more gets the empty entry and
    // answers 0.
    const FunctionEntry entry = number < kFunctionCount ? table[number] : FunctionEntry{};
    *output = entry.supported ? 1 : 0;
    dbg_printf('A', 2, "SQLGetFunctions (%d): %s %s", number, entry.name ? entry.name : "unknown",
               YesNo(entry.supported));
}

SQLRETURN ApiGetFunctions(SQLHDBC connection, SQLUSMALLINT function, SQLUSMALLINT* supported) {
    dbg_printf('A', 2, "SQLGetFunctions: hdbc=%p, fFunction=%u", connection, static_cast<unsigned>(function));
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    conn->ClearErrors();
    // A null output has nowhere to take an answer; the driver manager never passes one.
    if (supported == nullptr)
        return TraceReturnCode(SQL_SUCCESS);
    // At a level without the bitmap the request goes on as an ordinary number; it lies past the
    // table, so one 0 is written rather than 250 words.
    if (function != SQL_API_ODBC3_ALL_FUNCTIONS || !kLevel.info->odbc3_function_bitmap) {
        conn->GetFunctions(function, supported);
        return TraceReturnCode(SQL_SUCCESS);
    }
    for (int i = 0; i < kBitmapWords; ++i)
        supported[i] = 0;
    for (uint16_t n : kOdbc3Functions)
        SetBit(supported, n);
    // 60 sets bit 12 of word 3 and, below, 65 sets bit 1 of word 4, using the same server checks
    // as BuildTable.
    if (conn->ServerHasForeignKeys())
        SetBit(supported, SQL_API_SQLFOREIGNKEYS);
    if (conn->ServerHasPrimaryKeys())
        SetBit(supported, SQL_API_SQLPRIMARYKEYS);
    return TraceReturnCode(SQL_SUCCESS);
}

} // namespace vrexdrv
