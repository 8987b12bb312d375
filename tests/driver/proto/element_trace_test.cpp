// The protocol trace lines of the elements (letter P, level 2), and the secrets they never show.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "driver/proto/element_classes.h"
#include "driver/proto/element_data.h"
#include "driver/proto/element_result.h"
#include "driver/support/trace_file.h"
#include "wire_bytes.h"

namespace {

using namespace vrexdrv;

// Encodes and decodes elements for the sake of the trace lines they leave, then searches the
// captured text. A DriverTrace is set up before the elements are used, and its flag string decides
// what is recorded: P2 shows the lines looked for here, while P1 leaves them out. Secrets are
// checked by their absence at level 9. The last test needs no trace, as it reads the formatted
// names directly from two threads.
TEST(ElementTrace, LinesOfEachKind) {
    vrex_test::DriverTrace trace("P2");
    StatementId id;
    id.value = 7;
    vrex_test::encode(id);
    FreeOptionElement option;
    option.value = 1;
    vrex_test::encode(option);
    ReturnCodeElement rc;
    // 64 00 is 100, which is traced once as a number and once as NO_DATA_FOUND. The error code
    // below shows -2001 in both of its lines.
    vrex_test::decode(rc, vrex_test::hex("64 00"));
    ErrorCodeElement code;
    vrex_test::decode(code, vrex_test::hex("2f f8"));
    ColumnNumberElement column;
    column.value = -3;
    vrex_test::encode(column);
    TableName name;
    name.SetValue("ORDERS");
    vrex_test::encode(name);
    ColumnNumberVectorElement empty;
    vrex_test::decode(empty, vrex_test::hex("00 00"));
    ParameterData p;
    p.Setup(2, 93, "x", 1, false);
    vrex_test::encode(p);
    FetchData value;
    vrex_test::decode(value, vrex_test::hex("03 00 00 02 00 00 00 6f 6b"));
    ResultSetDescription none;
    vrex_test::decode(none, vrex_test::hex("00 00"));
    NativeLengthValuesElement lengths;
    vrex_test::encode(lengths);

    // These are compared as given, including the extra blank before tableName. The longer lines
    // further down are searched for only in part, so text around the quoted piece may change.
    for (const char* want :
         {"P2: statementId.PutElement()=7", "P2: freeOption.PutElement()=DROP",
          "P2: freeOption.PutEnumeratedElement()=1", "P2: returnCode.GetEnumeratedElement()=100",
          "P2: returnCode.GetElement()=NO_DATA_FOUND", "P2: errorCode.GetEnumeratedElement()=-2001",
          "P2: errorCode.GetElement()=-2001", "P2: columnNumber.PutElement()=-3",
          "P2:  tableName.PutElement()=\"ORDERS\"", "P2: columnNumberVector.GetElement()"})
        EXPECT_TRUE(trace.has_body(want)) << want << "\n" << trace.text();
    EXPECT_NE(trace.text().find("parameterDataElement.PutElement() #2 type=TIMESTAMP, nullFlag=0, length=1"),
              std::string::npos)
        << trace.text();
    EXPECT_NE(trace.text().find("fetchData.GetElement() column=3, nullFlag=0, length=2"), std::string::npos)
        << trace.text();
    EXPECT_NE(trace.text().find("nativeLengthValues.PutElement()"), std::string::npos) << trace.text();
    EXPECT_TRUE(trace.has_body("P2: resultSetDescription.GetElement()")) << trace.text();
}

TEST(ElementTrace, PasswordsNeverAppear) {
    for (const char* flags : {"P9", "*9"}) {
        vrex_test::DriverTrace trace(flags);
        {
            // The inner block destroys the elements before the trace is read, so anything written
            // during their destruction would be searched as well.
            Password pw;
            pw.SetValue("s3cret-pw");
            vrex_test::encode(pw);
            Password back;
            // The nine bytes after the length spell the same text as above, so the decoding side
            // is tested with the same secret.
            vrex_test::decode(back, vrex_test::hex("09 00 73 33 63 72 65 74 2d 70 77"));
            PropValue spec;
            // Here the secret sits inside a longer text, so the value must be held back even
            // though only one part of it is confidential.
            spec.SetValue("[db][user][s3cret-pw][alias]");
            vrex_test::encode(spec);
        }
        EXPECT_EQ(trace.text().find("s3cret"), std::string::npos) << trace.text();
        // The element's name must be missing too, which means that no line is written for a
        // password, not even one with its value masked.
        EXPECT_EQ(trace.text().find("password"), std::string::npos) << trace.text();
    }
}

TEST(ElementTrace, NothingBelowTheLevel) {
    vrex_test::DriverTrace trace("P1");
    StatementId id;
    vrex_test::encode(id);
    EXPECT_EQ(trace.text().find("statementId"), std::string::npos);
}

TEST(ElementTrace, NamesOfTwoThreadsStayApart) {
    // Each thread formats its own element's name over and over and reads it back at once.
    auto worker = [](const AbstractElement& e, const char* want, int& wrong) {
        // The many rounds make it likely that the two threads overlap. Copying into a std::string
        // at once means each result is used before the same thread calls Name again.
        for (int i = 0; i < 20000; ++i)
            if (std::string(e.Name(".GetElement()")) != want)
                ++wrong;
    };
    StatementId id;
    ReturnCodeElement rc;
    // Each counter is written by one thread and read only after both joins, so plain ints are
    // enough. std::ref is needed because std::thread copies its arguments.
    int wrong_id = 0;
    int wrong_rc = 0;
    std::thread a(worker, std::cref(id), "statementId.GetElement()", std::ref(wrong_id));
    std::thread b(worker, std::cref(rc), "returnCode.GetElement()", std::ref(wrong_rc));
    a.join();
    b.join();
    EXPECT_EQ(wrong_id, 0);
    EXPECT_EQ(wrong_rc, 0);
}

} // namespace
