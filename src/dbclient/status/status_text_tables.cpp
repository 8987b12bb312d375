// The constant tables of the status texts (see status_text_tables.h). The texts are the
// server's own and stay exactly as they are, spelling included.
#include "dbclient/status/status_text_tables.h"

#include <iterator>

// Holds the status texts as constant tables and finds a row by its code with a linear search. The
// first matching row wins and a miss gives null, which callers must check. Each table has its own
// code space: -2 is "Database in use" as a condition, "Internal error" as a daemon sub-code and
// "Unable to connect server" as a remote one. The element counts stand beside the arrays because
// the header declares them without a size.
const char* idb__code_text(const IdbCodeText* table, int count, int32_t code) {
    for (int i = 0; i < count; ++i)
        if (table[i].code == code)
            return table[i].text;
    return nullptr;
}

// The row for 100 is used as a printf format with code % 100, so it must keep exactly one %d. The
// rows below 100 are printed through "%s", so a percent sign in them would come out as it is. -812
// is listed here and not among the server failures, so its line carries no class text.
const IdbCodeText kIdbConditionTexts[] = {
    {-1, "Unable to open database"},
    {-2, "Database in use"},
    {-3, "User name not recognized"},
    {-4, "Password does not match"},
    {-5, "Permission denied"},
    {-10, "No empty database slot"},
    {-11, "Bad database id"},
    {-12, "Conflicting lock request on write attempt"},
    {-14, "Database opened in readonly mode"},
    {-21, "Bad parameter value"},
    {-23, "No write access to data set"},
    {-24, "Bad write attempt on automatic master"},
    {-31, "Bad mode"},
    {-35, "A deadlock condition has been detected"},
    {-52, "Item not an accessible search item"},
    {-54, "Invalid search argument"},
    {-55, "No search result"},
    {-91, "Incompatible database version"},
    {-92, "Database requires creation"},
    {-94, "Database may be corrupt"},
    {-95, "No master set entry for current detail"},
    {-96, "Corrupt pointer value detected"},
    {-120, "Not enough memory to perform DBLOCK"},
    {-122, "Descriptor list bad"},
    {-123, "Illegal relational operator"},
    {-124, "Descriptor too short"},
    {-125, "Bad set name/number"},
    {-126, "Bad item name/number"},
    {-127, "Attempt to lock using a compound item"},
    {-128, "Bad descriptor length for numeric item"},
    {-134, "Two descriptors conflict"},
    {-135, "Second lock not with wait option"},
    {-136, "descriptor length exceeds maximum"},
    {-137, "qualifier parameter of wrong type"},
    {-812, "Encrypted database not available"},
    {11, "End of file reached"},
    {12, "Directed beginning of file"},
    {13, "Directed end of file"},
    {15, "End of chain reached"},
    {17, "No current record or record/key not found"},
    {18, "Broken chain"},
    {20, "Database locked or contains locks"},
    {22, "Dataset locked"},
    {23, "Entries locked within set"},
    {24, "Item conflicts with current locks"},
    {25, "Entry or entries already locked"},
    {27, "Relational operator type conflict"},
    {32, "Transaction nesting exceeds maximum"},
    {33, "No transaction active"},
    {34, "Server transaction level out of sync"},
    {36, "Timeout occured during execution"},
    {41, "Cant alter search item"},
    {43, "Duplicate key value"},
    {44, "Can't delete master with non-empty chains"},
    {50, "Insufficient user buffer"},
    {53, "Bad argument type"},
    {80, "Set not created/not online"},
    {94, "Corrupt data base opened in mode 8"},
    {100, "No chain head for path %d"},
};
const int kIdbConditionTextCount = static_cast<int>(std::size(kIdbConditionTexts));

// Used with condition -54 alone: sub-code 7 turns the text into "Invalid search argument (bad
// range)". A sub-code without a row leaves the parentheses out.
const IdbCodeText kIdbSearchSubTexts[] = {
    {4, "syntax error"}, {5, "unmatched quote"}, {7, "bad range"},   {8, "bad number"},
    {9, "bad relop"},    {10, "not available"},  {12, "no soundex"}, {16, "bad item"},
};
const int kIdbSearchSubTextCount = static_cast<int>(std::size(kIdbSearchSubTexts));

// The same for condition -55, where sub-code 14 gives "No search result (no undo)".
const IdbCodeText kIdbResultSubTexts[] = {
    {13, "no last result"},
    {14, "no undo"},
    {15, "incompatible result"},
};
const int kIdbResultSubTextCount = static_cast<int>(std::size(kIdbResultSubTexts));

// A sub-code missing here loses the DAEMON class as well: the line then reads "Unknown status
// code" and the bracketed condition.
const IdbCodeText kIdbDaemonTexts[] = {
    {-1, "Bad parameter"},
    {-2, "Internal error"},
    {-10, "No more sessions"},
    {-11, "No more database may be accessed"},
    {-12, "Database not found or not accessible"},
    {-13, "No more database access"},
    {-14, "Conflicting open mode"},
    {-15, "No more locks"},
    {-16, "Secondary lock with odd mode"},
    {-17, "No more files"},
    {-20, "Concurrent lock exists"},
    {-30, "Database is on remote filesystem"},
    {-31, "No permission to open the database"},
};
const int kIdbDaemonTextCount = static_cast<int>(std::size(kIdbDaemonTexts));

// Reached for sub-codes of 0 or below; positive ones are reported with the system's error text
// instead.
const IdbCodeText kIdbRemoteTexts[] = {
    {-2, "Unable to connect server"},
    {-3, "Init failed"},
    {-4, "Argument buffer overflow"},
    {-5, "Problem during send"},
    {-6, "Problem during receive"},
    {-7, "Inconsistent ROOT structures detected"},
    {-8, "Inconsistent buffer size detected"},
    {-9, "Unknown server identifier"},
    {-10, "Server does not have required capabilities"},
    {-11, "Thread lock/unlock failed"},
};
const int kIdbRemoteTextCount = static_cast<int>(std::size(kIdbRemoteTexts));

// The form selects how the sub-code is shown, and only Number rows have a format, which must take
// one int. An Empty row leaves the text after the class blank, so -809 gives "Internal IMAGE
// failure: " before the brackets.
const IdbServerFailure kIdbServerFailures[] = {
    {-801, "Storage handler failure", IdbDetailForm::Location, nullptr},
    {-802, "Node operation failed", IdbDetailForm::Location, nullptr},
    {-803, "FixRec operation failed", IdbDetailForm::Location, nullptr},
    {-804, "BTree operation failed", IdbDetailForm::Location, nullptr},
    {-805, "Catalog failure", IdbDetailForm::Location, nullptr},
    {-806, "OS operation failed", IdbDetailForm::Number, "errno %d"},
    {-808, "Server management failure", IdbDetailForm::Number, "MGMT %d"},
    {-809, "Internal IMAGE failure", IdbDetailForm::Empty, nullptr},
    {-810, "Server replication call failed", IdbDetailForm::Number, "REPL %d"},
    {-811, "Server SECURE API call failed", IdbDetailForm::Number, "SECAPI %d"},
    {-813, "FTS operation failed", IdbDetailForm::Empty, nullptr},
};
const int kIdbServerFailureCount = static_cast<int>(std::size(kIdbServerFailures));

// The position is the key: entry 0 belongs to sub-code 100 and the last, entry 18, to 118.
// Inserting or removing a name in the middle would shift the ones after it.
const char* const kIdbIsamNames[] = {
    "EDUPL",   "ENOTOPEN", "EBADARG",  "EBADKEY",  "ETOOMANY", "EBADFILE", "ENOTEXCL",
    "ELOCKED", "EKEXISTS", "EPRIMKEY", "EENDFILE", "ENOREC",   "ENOCURR",  "EFLOCKED",
    "EFNAME",  "ENOLOK",   "EBADMEM",  "EBADCOLL", "EVIRTUAL",
};
// Taken from the array itself, so a name added at the end widens the range that classify accepts.
const int kIdbIsamNameCount = static_cast<int>(std::size(kIdbIsamNames));
