// The attribute keyword table and the parser of the installer's attribute list.
#include "driver/setup/setup_block.h"

#include <strings.h>

#include <cstring>

namespace vrexdrv {

// Turns the installer's attribute list into filled slots: ParseSetupAttributes splits each entry
// at its first "=", FindSetupKeyword picks the slot and SetSlot stores the value. DESC and
// Description share a slot, so whichever comes later in the list wins.
const SetupKeyword kSetupKeywords[] = {
    {"DSN", kSlotName},          {"DESC", kSlotDescription},  {"Description", kSlotDescription},
    {"Server", kSlotServer},     {"Service", kSlotService},   {"User", kSlotUser},
    {"Password", kSlotPassword}, {"Protocol", kSlotProtocol}, {"Debug", kSlotDebug},
};
const std::size_t kSetupKeywordCount = sizeof kSetupKeywords / sizeof kSetupKeywords[0];

const SetupKeyword kSetupIniKeys[] = {
    {"Description", kSlotDescription},
    {"Server", kSlotServer},
    {"Service", kSlotService},
    {"User", kSlotUser},
    {"Password", kSlotPassword},
    {"Protocol", kSlotProtocol},
    {"Debug", kSlotDebug},
};
const std::size_t kSetupIniKeyCount = sizeof kSetupIniKeys / sizeof kSetupIniKeys[0];

namespace {

const SetupKeyword* FindSetupKeyword(const char* name, std::size_t length) {
    // The name runs on into "=value", so its length must match first; strncasecmp alone would let
    // "Serv" match "Server".
    for (const SetupKeyword& k : kSetupKeywords)
        if (std::strlen(k.name) == length && strncasecmp(k.name, name, length) == 0)
            return &k;
    return nullptr;
}

} // namespace

void SetSlot(SetupAttribute& slot, const char* text) {
    // Stops at 255, which leaves the last byte of the slot for the NUL.
    const std::size_t n = strnlen(text, kSetupValueSize - 1);
    std::memcpy(slot.value, text, n);
    slot.value[n] = '\0';
}

void ParseSetupAttributes(const char* list, SetupBlock& block) {
    if (list == nullptr)
        return;
    // Steps over the entry and its NUL; landing on another NUL means the list has ended.
    for (const char* entry = list; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry, '=');
        if (equals == nullptr)
            return;
        const std::size_t length = static_cast<std::size_t>(equals - entry);
        if (length >= kSetupValueSize)
            continue;
        if (const SetupKeyword* k = FindSetupKeyword(entry, length)) {
            // An empty value still counts as given, so "User=" differs from no User at all.
            block.slots[k->slot].given = true;
            SetSlot(block.slots[k->slot], equals + 1);
        }
    }
}

} // namespace vrexdrv
