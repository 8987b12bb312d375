// catalog: opens a database through the SQL engine and prints what a client's catalog requests
// would see: every table with its columns, index entries and foreign keys.
//
//   catalog SERVER/DATABASE [USER PASSWORD]     e.g. catalog 127.0.0.1:8470/ORDERS
//
// Tables, columns, indexes and paths are asked by number from 1 until the engine answers that
// there are no more. Exit code 0, or 1 when the database cannot be opened.
#include <cstdio>

#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace {

const char* type_name(int type) {
    switch (type) {
    case VREX_VARCHAR:
        return "VARCHAR";
    case VREX_LONGVARCHAR:
        return "LONGVARCHAR";
    case VREX_INTEGER:
        return "INTEGER";
    case VREX_DOUBLE:
        return "DOUBLE";
    case VREX_DATE:
        return "DATE";
    case VREX_TIME:
        return "TIME";
    case VREX_TIMESTAMP:
        return "TIMESTAMP";
    default:
        return "?";
    }
}

void print_table(int t, const TableInfo& table) {
    std::printf("%s.%s\n", table.owner, table.name);
    ColumnInfo col;
    for (int c = 1; vrex_columns(t, c, &col) == 0; ++c) {
        std::printf("  column %-16s %s", col.name, type_name(col.type));
        if (col.type == VREX_VARCHAR || col.type == VREX_LONGVARCHAR)
            std::printf("(%d)", col.display);
        else if (col.type == VREX_DOUBLE && col.scale != 0)
            std::printf(" scale %d", col.scale);
        std::printf("\n");
    }
    IndexInfo index;
    for (int i = 1; vrex_index(t, i, &index) == 0; ++i)
        std::printf("  index  %-16s %s on %s%s\n", index.index_name,
                    index.kind == 1 ? "record number" : (index.non_unique ? "non-unique" : "unique key"),
                    index.column_name, index.part_count > 1 ? " and more" : "");
    ForeignKeyInfo fk;
    for (int k = 1; vrex_fkeys(t, k, &fk) == 0; ++k)
        std::printf("  path   %s -> %s.%s\n", fk.master_column, fk.detail_table, fk.detail_column);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: catalog SERVER/DATABASE [USER PASSWORD]\n");
        return 1;
    }
    vrex_init();
    const char* user = argc == 4 ? argv[2] : nullptr;
    const char* password = argc == 4 ? argv[3] : nullptr;
    if (vrex_open_db("IMAGE6", argv[1], 0, 0, user, password, nullptr) != 0) {
        std::fprintf(stderr, "catalog: %s (status %d)\n", q_info, q_status);
        vrex_exit();
        return 1;
    }
    TableInfo table;
    for (int t = 1; vrex_tables(t, &table) == 0; ++t)
        print_table(t, table);
    vrex_close_db();
    vrex_exit();
    return 0;
}
