// Report files over the repshop fixture that several suites expect byte for byte, whichever way
// they produce them (the format device against the live stack, or vrexexec running a script).
#pragma once

namespace rpt_test {

// SELECT custno, qty, note FROM orders ORDER BY custno, ordno in the RAW format with a SUM(qty)
// rule breaking on custno: each group's sum in its column, empty fields elsewhere, no label, no
// rule line and no SKIP lines.
inline constexpr const char* kRawOrdersWithSums = "1,3,\"first 'order'\"\n"
                                                  "1,1,\"C:\\tmp\\x\"\n"
                                                  ",4,\"\"\n"
                                                  "2,12,\"\"\"quoted\"\"\"\n"
                                                  ",12,\"\"\n"
                                                  "3,0,\"Gr\xfc\xdf"
                                                  "e\"\n"
                                                  "3,7,\"\"\n"
                                                  ",7,\"\"\n";

} // namespace rpt_test
