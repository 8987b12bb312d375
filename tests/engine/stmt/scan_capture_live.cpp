// ScanCaptureLive: the generated database, statements with integer parameters, the captured scan
// requests.
#include "engine/stmt/scan_capture_live.h"

#include <cstdio>
#include <filesystem>

#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace image_test {

// Lays out the schema and data files under root_/name before the server is started on root_, then
// opens the database by its path. The ASSERTs return from this helper alone; called from SetUp, a
// fatal failure there makes gtest skip the test body.
void ScanCaptureLive::OpenGenerated(const std::string& name, const std::string& schema,
                                    const std::vector<std::pair<std::string, std::string>>& files) {
    nls_set_charset("ISO8859-1");
    std::filesystem::create_directories(root_.file(name));
    root_.write(name + "/schema", schema);
    for (const auto& [file, text] : files)
        root_.write(name + "/" + file, text);
    ASSERT_TRUE(Start("0x4010", {}, root_.path()));
    ASSERT_EQ(vrex_open_db("IMAGE6", Path(name.c_str()).c_str(), 0, 0, nullptr, nullptr, nullptr), 0)
        << q_info;
}

// The text is read only while no statement is kept (hdl_ below 0), so a rerun may pass nullptr,
// and another statement needs Drop first.
RowList ScanCaptureLive::Run(const char* text, std::vector<int32_t> values) {
    if (hdl_ < 0) {
        int params = 0;
        EXPECT_EQ(vrex_prepare(text, &hdl_, &params), 0) << q_info;
    }
    std::vector<ParamDesc> descs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        descs[i].number = static_cast<int>(i) + 1;
        descs[i].type = VREX_INTEGER;
        // The descriptor points into the by-value vector, which lives until Run returns and so
        // outlasts the execute and the fetch.
        descs[i].data = &values[i];
        descs[i].size = 4;
    }
    ParamList list{static_cast<int>(descs.size()), descs.data()};
    if (vrex_execute(hdl_, &list) != 0) {
        // ASSERT macros need a void function, hence the recorded failure and the explicit return.
        ADD_FAILURE() << q_info;
        return {};
    }
    int status = 0;
    RowList rows = fetch_rows(hdl_, &status);
    EXPECT_EQ(status, Q_NOTFOUND) << q_info;
    vrex_close_stmt(hdl_);
    return rows;
}

void ScanCaptureLive::Drop() {
    vrex_drop_stmt(hdl_);
    hdl_ = -1;
}

std::vector<std::string> ScanCaptureLive::ScanRequests(std::vector<int> codes) {
    std::vector<std::string> frames = server_.captured();
    std::vector<std::string> out;
    for (size_t i = seen_; i < frames.size(); ++i) {
        const std::string& f = frames[i];
        // "LL LL LL LL II II CC CC RR RR ...": class and code after the 4-byte length and id.
        if (f.size() < 29 || f.substr(18, 5) != "05 00")
            continue;
        int code = std::stoi(f.substr(24, 2), nullptr, 16);
        for (int c : codes)
            if (c == code)
                out.push_back(f.substr(18));
    }
    // Moves past frames of other codes too, so a later call cannot ask for them.
    seen_ = frames.size();
    return out;
}

// Low byte first: 1001 (0x3e9) gives "e9 03 00 00". Eight digits, three spaces and the terminator
// fill the 12 bytes exactly.
std::string le32(uint32_t n) {
    char text[12];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff,
                  n >> 24);
    return text;
}

} // namespace image_test
