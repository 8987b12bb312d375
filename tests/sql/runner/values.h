// Written forms of values in the SQL case files: a result value as its text, the result type
// codes as letters, and a "params" line's values as the parameters of an execution.
//
// Threads: plain functions; the parameter list owns its bytes.
#pragma once

#include <string>
#include <vector>

#include "engine/vrex.h"

namespace sql_runner {

// The text of a result value: "NULL", "(empty)" for the empty string, decimal numbers, reals with
// 15 significant digits, "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS" (a non-zero fraction
// follows as ".N").
std::string value_text(const ResultValue& v);

// The letter of a value type code ('?' for one without a letter), and the code of a letter (0 for
// an unknown one).
char type_letter(int type);
int letter_type(char letter);

// The ODBC SQL type of an engine value type code and back (0 for one without a counterpart).
int sql_type_of(int type);
int type_of_sql(int sql_type);

// The SQL type of a parameter letter that names no engine type but a type the ODBC driver binds
// and sends as a DOUBLE (N NUMERIC, P DECIMAL, A REAL, G BIGINT), else 0. The engine and the wire
// get such a parameter as the DOUBLE the driver sends.
int driver_sql_type(char letter);

// The parameter values of one execution, numbered from 1, owning their bytes.
class ParamValues {
  public:
    // Fills the list from letters and written values; false with the reason in *error.
    bool set(const std::string& types, const std::vector<std::string>& values, std::string* error);
    ParamList* list() { return &list_; }
    const std::vector<ParamDesc>& descs() const { return descs_; }

  private:
    std::vector<std::vector<char>> bytes_;
    std::vector<ParamDesc> descs_;
    ParamList list_;
};

} // namespace sql_runner
