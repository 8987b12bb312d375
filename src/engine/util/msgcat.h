// The engine's message catalogue: the compiled-in string table of status texts.
//
// Message set 100 holds the engine statuses: the main text of status n has the id 100 * n, its
// detail lines the ids 100 * n + 1, + 2, ... up to the first missing one. The table itself is
// keyed by the resource number 20000 + id.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

// The only message set in the catalogue.
inline constexpr int NLS_MSG_SET = 100;

// One compiled-in string resource.
struct MsgResource {
    int number;       // 20000 + id
    const char* text; // verbatim
};

// Opaque name of an open catalogue.
struct NlsCatalog;

// Selects the compiled-in table as the catalogue; returns 0.
int nls_init();

// The catalogue selected by nls_init, or null before it.
const NlsCatalog* nls_catalog();

// The text of entry id of set, or default_text when the catalogue is null, the set is not
// NLS_MSG_SET or the entry is missing. A catalogue text is copied into one reused buffer and
// stays valid until the next lookup that finds an entry.
const char* nls_catgets(const NlsCatalog* catalog, int set, int id, const char* default_text);

// The compiled-in resources, sorted by number, and their count.
const MsgResource* msgcat_resources(int* count);
