#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/mgmt/host_records.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/parse_entry.h"
#include "engine/util/qfail.h"
#include "engine/util/qstatus.h"

namespace {

constexpr size_t kBufferSize = 8192;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

int file_error(const char* info) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s", info);
    return QFAIL(Q_FILERR, "act");
}

// Parses and runs one complete statement; the statement is closed and deleted afterwards.
int run_statement(const char* text) {
    std::unique_ptr<SQLStmt> stmt = parse_statement(text);
    if (stmt == nullptr)
        return -1;
    ParamList none;
    if (int rc = stmt->execute(&none); rc != 0) {
        if (rc > 0 && q_status == 0)
            q_status = rc;
        return -1;
    }
    stmt->close();
    return 0;
}

bool is_line_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int parse_statement_file(const char* file_name) {
    std::unique_ptr<FILE, FileCloser> file(file_name != nullptr ? std::fopen(file_name, "r") : nullptr);
    if (file == nullptr)
        return file_error("Unable to open repository");
    char buffer[kBufferSize];
    size_t used = 0; // bytes of the statement read so far
    while (std::fgets(buffer + used, static_cast<int>(kBufferSize - used), file.get()) != nullptr) {
        char* line = buffer + used;
        size_t length = std::strlen(line);
        // A line must fit whole (the last line of the file may lack its newline): a comment's tail
        // is never read as a statement.
        if ((length == 0 || line[length - 1] != '\n') && !std::feof(file.get()))
            return file_error("Statement buffer overflow");
        size_t skip = std::strspn(line, " \t");
        if (line[skip] == '\0' || line[skip] == '\n' || line[skip] == '#') {
            *line = '\0';
            continue;
        }
        std::memmove(line, line + skip, length - skip + 1);
        length -= skip;
        while (length > 0 && is_line_space(line[length - 1]))
            line[--length] = '\0';
        used += length;
        if (buffer[used - 1] == ';') {
            if (run_statement(buffer) != 0) {
                q_status = qerr(Q_FILERR, "Q_FILERR", "act", __LINE__); // the detail stays in q_info
                return -1;
            }
            used = 0;
            buffer[0] = '\0';
            continue;
        }
        // The statement goes on: a blank stands for the line end.
        if (used + 2 >= kBufferSize)
            return file_error("Statement buffer overflow");
        buffer[used++] = ' ';
        buffer[used] = '\0';
    }
    return 0;
}
