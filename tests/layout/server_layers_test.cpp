// The project's own table keeps the server's wire layer below its session: a wire file may not
// include a session header nor one of the rest of the server, while the session uses the wire. The
// real table is applied to a small tree, so loosening either line of it fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "include_rules.h"
#include "support/temp_dir.h"

namespace {

TEST(ServerLayers, TheWireLayerNeverIncludesTheSession) {
    std::vector<std::string> errors;
    const auto rules =
        layout::parse_rules(vrex_test::read_file(VREX_SOURCE_DIR "/docs/module_rules.txt"), errors);
    ASSERT_TRUE(errors.empty()) << errors.front();

    struct Case {
        const char* file;
        const char* include;
        size_t violations;
    };
    for (const Case& c : {
             Case{"src/server/proto/message.cpp", "server/session/client.h", 1},
             Case{"src/server/proto/message.cpp", "server/session/request_table.h", 1},
             Case{"src/server/proto/message.cpp", "server/process/child_link.h", 1},
             Case{"src/server/session/client_serve.cpp", "server/proto/message.h", 0},
             Case{"src/server/process/connection.cpp", "server/session/client.h", 0},
         }) {
        vrex_test::TempDir dir{"layers"};
        for (const char* header : {"src/server/session/client.h", "src/server/session/request_table.h",
                                   "src/server/process/child_link.h", "src/server/proto/message.h"}) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(header)).parent_path());
            dir.write(header, "");
        }
        dir.write(c.file, std::string("#include \"") + c.include + "\"\n");
        const auto v = layout::check_tree(dir.path(), rules);
        EXPECT_EQ(v.size(), c.violations) << c.file << " including " << c.include;
    }
}

} // namespace
