// The setup block of one ConfigDSN call: the attributes the installer passed, sorted into their
// slots by the attribute keyword table, with what the setup needs to know about the call.
//
// Threads: a block belongs to the one ConfigDSN call that made it.
#pragma once

#include <cstddef>

namespace vrexdrv {

enum SetupSlot {
    kSlotName,
    kSlotDescription,
    kSlotServer,
    kSlotService,
    kSlotUser,
    kSlotPassword, // "Yes" or "No": whether a login asks for a password
    kSlotProtocol, // "A02" or "A03"
    kSlotDebug,
    kSlotCount
};

constexpr std::size_t kSetupValueSize = 256; // up to 255 characters and the NUL

struct SetupAttribute {
    bool given = false; // named in the attribute list
    char value[kSetupValueSize] = {};
};

struct SetupBlock {
    void* parent = nullptr;  // the installer's window, or none
    const char* driver = ""; // the driver description, valid for the call
    SetupAttribute slots[kSlotCount];
    char previous_name[kSetupValueSize] = {}; // the name the data source had when the call began
    bool add = false;                         // ODBC_ADD_DSN
    bool is_default = false;                  // the data source "Default"
};

// One attribute keyword (compared without regard to case) and the slot it fills.
struct SetupKeyword {
    const char* name;
    SetupSlot slot;
};
extern const SetupKeyword kSetupKeywords[];
extern const std::size_t kSetupKeywordCount;
// The data source's ODBC.INI keys the setup reads and writes, by slot (the name is the section).
extern const SetupKeyword kSetupIniKeys[];
extern const std::size_t kSetupIniKeyCount;

// Sorts an attribute list (NUL-terminated "keyword=value" entries, ended by an empty entry; null
// is empty) into the block's slots. Unknown keywords and keywords of 256 characters or more are
// skipped; values are cut to 255 characters; an entry without "=" ends the list.
void ParseSetupAttributes(const char* list, SetupBlock& block);

// Copies text into a slot's value, cut to 255 characters.
void SetSlot(SetupAttribute& slot, const char* text);

} // namespace vrexdrv
