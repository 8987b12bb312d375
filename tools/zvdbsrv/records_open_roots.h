// zvdbsrv: the schema root an open reply carries, and what each connection remembers of the roots
// it was sent. A connection keeps one entry per root it holds: the database, the user whose access
// words the root carries, the root id and the number of its opens still held. A second open of a
// root still held (majors 11 and 12) is answered with a 12-byte reference naming that id and the
// open count, this open included; any other open gets the whole root under a new id, so ids are
// unique in the server process and a root sent again after its last close never matches a
// description the client may still be freeing.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZvShared;
struct ZvDatabase;

struct ZvSentRoot {
    int db = -1;      // catalog position
    std::string user; // the root's set access words are this user's
    uint32_t root_id = 0;
    uint32_t opens = 0; // opens of the root held on the connection
};

struct ZvSentRoots {
    std::vector<ZvSentRoot> held;
};

// The root object for an open of database db (catalog position dbpos) by user, in the server's
// root major and byte order; on success the open is counted in sent. False with err when the
// schema cannot be laid out in that major (nothing is counted then).
bool zv_open_root(ZvShared& shared, ZvSentRoots& sent, const ZvDatabase& db, int dbpos,
                  const std::string& user, std::vector<uint8_t>& out, std::string& err);

// An open of dbpos by user was closed: the last close forgets the root, so the next open sends
// it whole again.
void zv_close_root(ZvSentRoots& sent, int dbpos, const std::string& user);
