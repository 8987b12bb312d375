// The live-server fixture of the IMAGE binding's tests.
#include "engine/image/image_live.h"

#include "engine/image/db_call.h"
#include "engine/image/schema_indexes.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {

// Runs before each test's own body, so the engine is ready by the time a test calls Start or
// OpenDirect.
void ImageLive::SetUp() {
    vrex_init();
}

void ImageLive::TearDown() {
    vrex_close_db();
    vrex_clear_audit();
    vrex_exit();
    // A test may leave its own hook installed or, after a refused 506, the index mode at 0; both
    // are process-wide and would reach the next test.
    image_set_dbinfo_fn(nullptr);
    image_set_index_info_mode(1);
}

bool ImageLive::Start(const char* capabilities, std::vector<std::string> more, const std::string& root) {
    std::vector<std::string> args = {"--root", root, "--capabilities", capabilities};
    args.insert(args.end(), more.begin(), more.end());
    return server_.start(ZVDBSRV_PATH, args);
}

std::string ImageLive::Path(const char* name) const {
    return server_.address() + "/" + name;
}

std::unique_ptr<ImageDb6> ImageLive::OpenDirect(const char* name, int rw_mode) {
    auto db = std::make_unique<ImageDb6>();
    int rc = db->Open(Path(name).c_str(), nullptr, nullptr, rw_mode);
    // EXPECT and not ASSERT, which needs a void function: after a failed open the caller still
    // gets the object, with the failure recorded.
    EXPECT_EQ(rc, 0) << q_info;
    return db;
}

int ImageLive::TableIdx(ImageDb6& db, const char* table) {
    int t = db.FindTable(table);
    EXPECT_GE(t, 0) << table;
    return t;
}

int ImageLive::FieldIdx(ImageDb6& db, int table, const char* column) {
    int f = db.FindField(table, column, 0);
    EXPECT_GE(f, 0) << column;
    return f;
}

} // namespace image_test
