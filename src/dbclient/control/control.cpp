// idb_ctl over the process-wide settings, the version text and the capability questions.
#include "dbclient/control/control.h"

#include <cstddef>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbclient/open/context.h"

namespace {

// Tells trace_ctl how to print the argument; None marks commands that ignore it.
enum class ArgKind { None, Charset, ByteOrder, Number };

struct CtlCommand {
    int code;
    const char* name;
    ArgKind arg;
};

// Serves the trace only: run_command has its own switch, so a new command needs an entry in both.
// One missing here still runs but is traced as unknown.
constexpr CtlCommand kCommands[] = {
    {IDBCTL_SET_CHARSET_DEFAULT, "IDBCTL_SET_CHARSET_DEFAULT", ArgKind::None},
    {IDBCTL_SET_CHARSET, "IDBCTL_SET_CHARSET", ArgKind::Charset},
    {IDBCTL_GET_CHARSET, "IDBCTL_GET_CHARSET", ArgKind::None},
    {IDBCTL_SET_SERVER_CHARSET, "IDBCTL_SET_SERVER_CHARSET", ArgKind::Charset},
    {IDBCTL_GET_SERVER_CHARSET, "IDBCTL_GET_SERVER_CHARSET", ArgKind::None},
    {IDBCTL_GET_API_COMPAT, "IDBCTL_GET_API_COMPAT", ArgKind::None},
    {IDBCTL_SET_API_COMPAT, "IDBCTL_SET_API_COMPAT", ArgKind::Number},
    {IDBCTL_SET_BYTEORDER, "IDBCTL_SET_BYTEORDER", ArgKind::ByteOrder},
    {IDBCTL_GET_BYTEORDER, "IDBCTL_GET_BYTEORDER", ArgKind::None},
    {IDBCTL_SET_BYTEORDER_IEEE, "IDBCTL_SET_BYTEORDER_IEEE", ArgKind::ByteOrder},
    {IDBCTL_GET_BYTEORDER_IEEE, "IDBCTL_GET_BYTEORDER_IEEE", ArgKind::None},
    {IDBCTL_SET_TIMEOUT, "IDBCTL_SET_TIMEOUT", ArgKind::Number},
    {IDBCTL_GET_TIMEOUT, "IDBCTL_GET_TIMEOUT", ArgKind::None},
};

struct CapabilityNumber {
    int number;
    uint32_t bit;
};

// The bits do not follow from the numbers by a shift: 7 gives 0x40 but 8 gives 0x100, and 10 gives
// 0x10000 while 11 drops back to 0x4000.
constexpr CapabilityNumber kCapabilities[] = {
    {1, 0x1},   {2, 0x2},   {3, 0x4},      {4, 0x8},     {5, 0x10},    {6, 0x20},     {7, 0x40},
    {8, 0x100}, {9, 0x800}, {10, 0x10000}, {11, 0x4000}, {12, 0x8000}, {13, 0x20000},
};

const CtlCommand* find_command(int code) {
    for (const auto& c : kCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}

const char* charset_name(int32_t v) {
    switch (v) {
    case -1:
        return "undefined";
    case 0:
        return "CP_ROMAN8";
    case 1:
        return "CP_ISO88591";
    default:
        return "** unknown **";
    }
}

const char* byteorder_name(int32_t v) {
    switch (v) {
    case 0:
        return "native";
    case IDB_LITTLE_ENDIAN:
        return "LITTLE_ENDIAN";
    case IDB_BIG_ENDIAN:
        return "BIG_ENDIAN";
    default:
        return "** unknown **";
    }
}

// Runs before the command is checked, so refused commands and arguments show up in the trace too,
// with the raw value: byte order 0 appears as native although 1234 gets stored.
void trace_ctl(int cmd, const CtlCommand* c, int32_t arg) {
    idb__trace_call('P', 2, "idb_ctl()");
    gdebug_printf('P', 2, " cmd = %s (%d)", c ? c->name : "** unknown **", cmd);
    if (c == nullptr)
        return;
    switch (c->arg) {
    case ArgKind::Charset:
        gdebug_printf('P', 2, " arg = %s (%d)", charset_name(arg), arg);
        break;
    case ArgKind::ByteOrder:
        gdebug_printf('P', 2, " arg = %s (%d)", byteorder_name(arg), arg);
        break;
    case ArgKind::Number:
        gdebug_printf('P', 2, " arg = %d", arg);
        break;
    case ArgKind::None:
        break;
    }
}

// 0 (native) is taken as little-endian; -1 for anything but 0, 1234 and 4321.
int32_t byteorder_arg(int32_t arg) {
    if (arg == 0)
        return IDB_LITTLE_ENDIAN;
    return (arg == IDB_LITTLE_ENDIAN || arg == IDB_BIG_ENDIAN) ? arg : -1;
}

// Setters return 0 and getters the stored value. Each check comes before the first write, so a
// refused argument leaves the settings as they were.
int run_command(int cmd, int32_t arg) {
    idb_settings& s = idb__settings();
    switch (cmd) {
    case IDBCTL_SET_CHARSET_DEFAULT:
        s.local_charset = 1;
        return 0;
    case IDBCTL_SET_CHARSET:
        // -1 is refused here, so a local charset once set cannot be made unset again through
        // idb_ctl.
        if (arg != 0 && arg != 1)
            return -1;
        s.local_charset = arg;
        return 0;
    case IDBCTL_GET_CHARSET:
        return s.local_charset;
    case IDBCTL_SET_SERVER_CHARSET:
        // -1 is allowed, unlike for the local charset: it drops the override and the server's
        // announced charset counts again.
        if (arg < -1 || arg > 1)
            return -1;
        s.server_charset = arg;
        return 0;
    case IDBCTL_GET_SERVER_CHARSET:
        return s.server_charset;
    case IDBCTL_GET_API_COMPAT:
        if (s.api_compat == -1)
            s.api_compat = 0;
        return s.api_compat;
    case IDBCTL_SET_API_COMPAT:
        if (arg != 0 && arg != 3000 && arg != 9000)
            return -1;
        s.api_compat = arg;
        return 0;
    case IDBCTL_SET_BYTEORDER: {
        int32_t order = byteorder_arg(arg);
        if (order < 0)
            return -1;
        s.int_byteorder = order;
        // The integer order also resets the IEEE order, whatever the argument: 4321 leaves
        // integers at 4321 and IEEE values at 1234. A caller wanting both big-endian must send
        // IDBCTL_SET_BYTEORDER_IEEE after this command, not before.
        s.ieee_byteorder = IDB_LITTLE_ENDIAN;
        return 0;
    }
    case IDBCTL_GET_BYTEORDER:
        return s.int_byteorder;
    case IDBCTL_SET_BYTEORDER_IEEE: {
        int32_t order = byteorder_arg(arg);
        if (order < 0)
            return -1;
        s.ieee_byteorder = order;
        return 0;
    }
    case IDBCTL_GET_BYTEORDER_IEEE:
        return s.ieee_byteorder;
    case IDBCTL_SET_TIMEOUT:
        if (arg < 0)
            return -1;
        s.io_timeout_ms = arg;
        return 0;
    case IDBCTL_GET_TIMEOUT:
        return s.io_timeout_ms;
    default:
        return -1;
    }
}

} // namespace

int idb_ctl(int cmd, uint32_t arg) {
    // Must come first: the first initialisation takes charset and compatibility level from the
    // environment, and a value set by this command then replaces them.
    if (idb__init() != 0)
        return -1;
    // Brings back negative arguments: -1 arrives as 4294967295 and becomes -1 again. A time-out of
    // 3000000000 turns negative the same way and is refused.
    const int32_t sarg = static_cast<int32_t>(arg);
    if (gdebug_enabled('P', 2))
        trace_ctl(cmd, find_command(cmd), sarg);
    if (idb__get_client(true) == nullptr)
        return -1;
    return run_command(cmd, sarg);
}

const char* idb_version() {
    return IDB_VERSION_TEXT;
}

int idb__scan_compress_flag(const idb_server*) {
    return 0;
}

uint32_t idb__capability_bit(int number) {
    for (const auto& c : kCapabilities)
        if (c.number == number)
            return c.bit;
    return 0;
}

int idb_capabilities(uint32_t dbid, int number) {
    if (idb__init() != 0)
        return -1;
    idb_context* ctx = idb__find_context(dbid);
    if (ctx == nullptr || ctx->server == nullptr)
        return -1;
    uint32_t bit = idb__capability_bit(number);
    // Without this check an unknown number would give an empty mask and the answer 0, which means
    // that the server lacks the capability.
    if (bit == 0) {
        gdebug_printf('P', 1, "idb_capabilities: unknown capability %d", number);
        return -1;
    }
    // Reduces the masked bit to 1: for number 10 the mask yields 0x10000, not 1.
    return (ctx->server->capabilities & bit) ? 1 : 0;
}
