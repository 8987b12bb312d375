// The live fixture of the writing statements' tests.
#include "engine/stmt/write_live.h"

#include <cstdio>

#include "engine/image/image_db.h"
#include "engine/mgmt/mgmt.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {

void WriteLive::SetUp() {
    ImageLive::SetUp();
    nls_set_charset("ISO8859-1");
    // The transaction state is process-wide, so it is reset before the test and again in TearDown;
    // otherwise one test's leftovers would reach the next.
    image_reset_tx_state();
}

void WriteLive::TearDown() {
    ImageLive::TearDown();
    image_reset_tx_state();
}

bool WriteLive::StartServer(std::vector<std::string> more) {
    return Start("0x4012", std::move(more), VREX_SOURCE_DIR "/tests/fixtures/write");
}

ImageDb6* WriteLive::Db(int db_idx) {
    // The cast yields null when the database at db_idx is not an ImageDb6.
    return dynamic_cast<ImageDb6*>(mgmt().Dbs().At(db_idx));
}

bool WriteLive::OpenWr(int lock_mode) {
    if (vrex_open_db("IMAGE6", Path("WR").c_str(), 1, lock_mode, nullptr, nullptr, nullptr) != 0)
        return false;
    vrex_tx_autocommit(1);
    // Marking last keeps the frames of the open itself out of what Requests returns.
    Mark();
    return true;
}

RowList WriteLive::Rows(const char* text) {
    int status = 0;
    RowList rows = run_rows(text, &status);
    EXPECT_EQ(status, Q_NOTFOUND) << text << ": " << q_info;
    return rows;
}

int WriteLive::Change(const char* text) {
    // Starts at -1 so that a count never filled in cannot pass for a change of zero rows.
    int rows = -1;
    EXPECT_EQ(run_change(text, &rows), 0) << text << ": " << q_status << " " << q_info;
    return rows;
}

int WriteLive::Refused(const char* text, std::string* info) {
    EXPECT_EQ(run_change(text), -1) << text;
    if (info != nullptr)
        *info = q_info;
    return q_status;
}

// Leaves seen_ alone, so repeated calls return the same frames again until Mark moves it.
std::vector<std::string> WriteLive::Requests(int class_no, int code) {
    char header[16];
    // Low byte first: class 3, code 6 gives "03 00 06 00".
    std::snprintf(header, sizeof header, "%02x %02x %02x %02x", class_no & 0xff, class_no >> 8, code & 0xff,
                  code >> 8);
    std::vector<std::string> frames = server_.captured();
    std::vector<std::string> out;
    // Each byte takes three characters in the dump, two digits and a space, so byte 6 starts at
    // character 18 and four bytes span 11.
    for (size_t i = seen_; i < frames.size(); ++i)
        // Length (4 bytes) and request id (2) come first: the class starts at byte 6.
        if (frames[i].compare(18, 11, header) == 0)
            out.push_back(frames[i]);
    return out;
}

} // namespace image_test
