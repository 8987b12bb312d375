// The texts of date, time and timestamp values: the standard forms "%Y-%m-%d", "%H:%M:%S" and
// "%Y-%m-%d %H:%M:%S", written by format_date from the broken-down seconds.
//
// Threads: uses the static result of time_to_tm; one thread uses the engine.
#pragma once

#include "engine/util/field_type.h"
#include "engine/util/xtime.h"

inline constexpr int XTIME_TEXT_SIZE = 32;

// The text a conversion to String gives: empty when the seconds cannot be broken down, and for a
// date or timestamp also when the breakdown has day 0 or a negative month.
void xtime_convert_text(FieldType type, xtime_t secs, char (&buf)[XTIME_TEXT_SIZE]);
// The text of a value shown by Dump and the build trace: the seconds in decimal when they cannot
// be broken down.
void xtime_dump_text(FieldType type, xtime_t secs, char (&buf)[XTIME_TEXT_SIZE]);
