// The one table of the driver's own diagnostics {id, SQLSTATE, native code, text}: every
// diagnostic the driver raises itself is named by its id and posted through this table.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

namespace vrexdrv {

enum class Diag : int {
    MemoryAllocation,     // an allocation or a String setter failed
    ConnectionAllocation, // a connection object could not be allocated (posted on the environment)
    CommunicationFailure, // a request/reply exchange failed
    InternalError,        // a reply too short, a diagnostic request not built
    OptionValueChanged,   // an attribute value was adjusted
    InvalidOption,        // an attribute the driver does not know
    DataTruncated,        // an output string did not fit
    ConnectionNotOpen,    // a connection attribute that needs a logged-in connection
    ConnectOptionNotSupported,
    AlreadyConnected,       // connect or open while logged in or open
    MissingDataSourceName,  // no data source name at session opening
    ConnectionFailure,      // the TCP connection failed
    ConnectionNotInitiated, // login without an open session
    ProtocolFailure,        // an option record the handshake does not allow
    ServerKeyNotInstalled,  // the server's public key is unusable
    EncryptionRefused,      // encryption demanded, the server's handshake offered no key
    EncryptionNeedsA03,     // encryption demanded with the older protocol
    DisconnectError,        // the disconnect exchange failed on the wire; the socket is closed
    InfoNotSupported,       // an information type the driver does not answer, or a text it lacks
    Count
};

struct DiagRecord {
    Diag id;
    const char* sqlstate;
    int32_t native;
    const char* text;
};

const DiagRecord& DiagInfo(Diag id);

} // namespace vrexdrv
