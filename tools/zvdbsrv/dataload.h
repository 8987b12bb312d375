// zvdbsrv data files: the records a database starts with, one text file per set beside the
// schema, loaded into the record store at start-up. The text form is documented in README.md
// ("Data files"): one record per line, items separated by "|", elements of array items by ",", a
// backslash taking the next character as it stands; "-" alone leaves a free record slot.
//
// Threads: loaded once at start-up, before the poll loop serves; pure parsing otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/schema.h"
#include "zvdbsrv/store.h"

// File name of a set's data file inside the database folder: "<SET NAME>.data".
std::string zv_data_file_name(const ZvSet& set);

// Encodes one element of an item from its text into size bytes at out (host byte order for
// numbers). False with err describing the fault.
bool zv_encode_element(const ZvItem& item, const std::string& text, uint8_t* out, std::string& err);

// Encodes one data line (without its newline) into a record of the set. False with err.
bool zv_encode_record(const ZvSchema& schema, int set, const std::string& line, std::vector<uint8_t>& rec,
                      std::string& err);

// Loads every data file of the database folder dir into store: masters first, then details (so
// chains find their masters). Sets without a file start empty. False with err = "file:line: reason".
bool zv_load_data(const std::string& dir, const ZvSchema& schema, ZvStore& store, std::string& err);
