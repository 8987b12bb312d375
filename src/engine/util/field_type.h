// The type codes of the engine's values: what a column, an expression result or a parameter holds.
// Shared by the expression nodes and the engine, so it lives with the engine's base services.
//
// Threads: plain constants, safe everywhere.
#pragma once

enum FieldType {
    FldType_Invalid = 0,
    FldType_Param = 1, // a parameter placeholder before a value is bound
    FldType_String = 2,
    FldType_Int = 3,
    FldType_Double = 4,
    FldType_Date = 5,
    FldType_Time = 6,
    FldType_Timestamp = 7,
};
