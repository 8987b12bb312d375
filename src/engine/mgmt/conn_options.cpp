// The connection-option table and the application of an option list.
#include "engine/mgmt/conn_options.h"

#include <cstring>
#include <string_view>
#include <strings.h>

#include "common/gdebug.h"
#include "engine/mgmt/host_records.h"
#include "engine/mgmt/settings.h"

// Turns comma-separated keyword lists into bits of the global conn_flags, which starts with every
// option off. Each list is cut at its commas, each piece is trimmed and looked up in a fixed
// table, and the matching row sets or clears its bits. Pieces take effect from left to right on
// the same flags, so a later keyword can undo an earlier one.
int conn_flags = 0;

namespace {

enum class OptAction { Set, Reset };

// The keyword is what the list is matched against; the name appears only in the trace.
struct ConnOption {
    const char* keyword;
    const char* name;
    const char* min_version; // null: any client
    int bits;
    OptAction action;
};

// Searched in this order; the first row that matches wins.
constexpr ConnOption conn_option_table[] = {
    {"O2", "ODBC2", nullptr, CONN_ODBC3_DATE_TIME | CONN_ODBC3_SCHEMA, OptAction::Reset},
    {"O2DT", "ODBC3_DATE_TIME", "A.03.13", CONN_ODBC3_DATE_TIME, OptAction::Reset},
    {"O3DT", "ODBC3_DATE_TIME", "A.03.13", CONN_ODBC3_DATE_TIME, OptAction::Set},
    {"O2SC", "ODBC3_SCHEMA", nullptr, CONN_ODBC3_SCHEMA, OptAction::Reset},
    {"O3SC", "ODBC3_SCHEMA", nullptr, CONN_ODBC3_SCHEMA, OptAction::Set},
    {"SI_ALL", "STAT_IDX_ALL", nullptr, CONN_STAT_IDX_PRI | CONN_STAT_IDX_SEC, OptAction::Reset},
    {"SI_PRI", "STAT_IDX_PRI", nullptr, CONN_STAT_IDX_PRI, OptAction::Set},
    {"SI_SEC", "STAT_IDX_SEC", nullptr, CONN_STAT_IDX_SEC, OptAction::Set},
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A version text qualifies when it is not lower than the minimum, byte by byte.
bool version_ok(const char* min_version) {
    if (min_version == nullptr)
        return true;
    // With a minimum of A.03.13, a client at A.03.09 fails and one at A.03.20 passes. A client
    // whose version is unknown fails every row that has a minimum.
    const char* version = settings::client_version();
    return version != nullptr && std::strcmp(version, min_version) >= 0;
}

const ConnOption* find_option(std::string_view piece) {
    for (const ConnOption& opt : conn_option_table) {
        // The lengths are compared first because strncasecmp looks at piece.size() characters
        // only: without that, the piece "O2" would also match "O2DT".
        if (std::strlen(opt.keyword) == piece.size() &&
            strncasecmp(opt.keyword, piece.data(), piece.size()) == 0 && version_ok(opt.min_version))
            return &opt;
    }
    return nullptr;
}

void apply_piece(std::string_view piece) {
    while (!piece.empty() && is_blank(piece.front()))
        piece.remove_prefix(1);
    while (!piece.empty() && is_blank(piece.back()))
        piece.remove_suffix(1);
    // Empty pieces, as in "O3DT,,SI_PRI" or after a trailing comma, are skipped without a trace.
    if (piece.empty())
        return;
    const ConnOption* opt = find_option(piece);
    if (opt == nullptr) {
        gdebug_printf('C', 1, "Unknown connection option '%.*s' - ignored", static_cast<int>(piece.size()),
                      piece.data());
        return;
    }
    if (opt->action == OptAction::Set)
        conn_flags |= opt->bits;
    else
        conn_flags &= ~opt->bits;
    gdebug_printf('C', 3, "Connection option %s %s", opt->name,
                  opt->action == OptAction::Set ? "set" : "reset");
}

void apply_list(std::string_view text) {
    while (true) {
        size_t comma = text.find(',');
        // Without a comma the count is npos, so substr yields the whole remaining text as the last
        // piece.
        apply_piece(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

void apply_conn_options(const char* options) {
    if (options != nullptr)
        apply_list(options);
    // The stored list is applied second, so it wins where both lists touch the same bit, and it is
    // applied even when options is null.
    std::string stored;
    if (settings::take_stored_conn_options(&stored))
        apply_list(stored);
}
