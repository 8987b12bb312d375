// Settings store: file naming, reading, writing through a rename, deleting, refused texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::EnvGuard;

// Tests the settings store through the files behind its two scopes. The store's functions take a
// scope and not a path, so the tests steer them with environment variables, set through an
// EnvGuard; apart from the file name test, these point into a temporary folder. Values are written
// and deleted through the store and checked by reading them back, by the raw text of the file and
// by its mode. The last test feeds texts that would break the line format and expects EINVAL.
const char* const kDirs = "SOFTWARE\\Brannholt\\VREX\\4.2\\Directories";

std::string read_value(RegistryScope scope, const char* key, const char* name) {
    char buf[64];
    int n = registry_read(scope, key, name, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf);
}

TEST(Registry, FileNames) {
    EnvGuard env;
    // Both overrides are cleared first, since a value from the calling shell would hide the
    // default paths.
    env.set("VREX_REGISTRY_USER", nullptr);
    env.set("VREX_REGISTRY_MACHINE", nullptr);
    // XDG_CONFIG_HOME wins while both are set; HOME is used once it is gone.
    env.set("XDG_CONFIG_HOME", "/x/cfg");
    env.set("HOME", "/home/u");
    EXPECT_EQ(registry_file(RegistryScope::User), "/x/cfg/vrex/registry");
    EXPECT_EQ(registry_file(RegistryScope::Machine), "/etc/vrex/registry");
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(registry_file(RegistryScope::User), "/home/u/.config/vrex/registry");
    env.set("HOME", nullptr);
    // With neither variable there is no place for a user file, and the path is empty.
    EXPECT_EQ(registry_file(RegistryScope::User), "");
    env.set("VREX_REGISTRY_USER", "/t/user");
    env.set("VREX_REGISTRY_MACHINE", "/t/machine");
    EXPECT_EQ(registry_file(RegistryScope::User), "/t/user");
    EXPECT_EQ(registry_file(RegistryScope::Machine), "/t/machine");
}

TEST(Registry, ReadsKeyPathsVerbatimAndNamesInAnyCase) {
    vrex_test::TempDir dir("reg");
    EnvGuard env;
    // The same section appears twice, the second time in lower case. Between them are two decoys
    // for lib: a commented line and one under the parent key.
    env.set("VREX_REGISTRY_USER", dir.write("user", std::string("# settings\n") + "[" + kDirs +
                                                        "]\n"
                                                        "etc = /opt/vrex/etc  \n"
                                                        "; lib = /commented\n"
                                                        "[SOFTWARE\\Brannholt\\VREX\\4.2]\n"
                                                        "lib = /wrong/section\n"
                                                        "[software\\brannholt\\vrex\\4.2\\directories]\n"
                                                        "Lib = /opt/vrex/lib\n")
                                      .c_str());
    env.set("VREX_REGISTRY_MACHINE", dir.file("absent").c_str());
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "etc"), "/opt/vrex/etc");
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "ETC"), "/opt/vrex/etc");
    // Found in the second block, so the search must go on past the first matching section.
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "lib"), "/opt/vrex/lib");
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "BaseDirectory"), "<none>");
    // Slashes do not stand for backslashes: apart from case, the key must match as written.
    EXPECT_EQ(read_value(RegistryScope::User, "SOFTWARE/Brannholt/VREX/4.2/Directories", "etc"), "<none>");
    // The value exists in the user file, but a machine read does not fall back to it.
    EXPECT_EQ(read_value(RegistryScope::Machine, kDirs, "etc"), "<none>");
    // The result is the whole length; the buffer gets what fits.
    char small[5];
    // "/opt/vrex/etc" has 13 characters, not counting the blanks that follow it in the file; five
    // bytes hold "/opt" and the terminator.
    EXPECT_EQ(registry_read(RegistryScope::User, kDirs, "etc", small, sizeof small), 13);
    EXPECT_STREQ(small, "/opt");
}

TEST(Registry, WriteAndDeleteThroughRename) {
    vrex_test::TempDir dir("reg");
    EnvGuard env;
    std::string user = dir.file("sub/registry");
    env.set("VREX_REGISTRY_USER", user.c_str());
    // The folder and the file are created.
    ASSERT_EQ(registry_write(RegistryScope::User, kDirs, "etc", "/a/etc"), 0);
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "etc"), "/a/etc");
    ASSERT_EQ(registry_write(RegistryScope::User, kDirs, "lib", "/a/lib"), 0);
    // The name matches the old etc line in any case. That line goes away and the new one is put at
    // the end of its section in the new spelling, so lib comes first in the text compared below.
    ASSERT_EQ(registry_write(RegistryScope::User, kDirs, "ETC", "/b/etc"), 0);
    ASSERT_EQ(registry_write(RegistryScope::User, "Other", "x", "1"), 0);
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "etc"), "/b/etc");
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "lib"), "/a/lib");
    EXPECT_EQ(read_value(RegistryScope::User, "other", "X"), "1");
    EXPECT_EQ(vrex_test::read_file(user), std::string("[") + kDirs +
                                              "]\n"
                                              "lib = /a/lib\n"
                                              "ETC = /b/etc\n"
                                              "\n"
                                              "[Other]\n"
                                              "x = 1\n");
    EXPECT_EQ(registry_delete(RegistryScope::User, kDirs, "lib"), 0);
    // A result of 1 says that there was nothing to delete, while 0 says that a value was removed.
    EXPECT_EQ(registry_delete(RegistryScope::User, kDirs, "lib"), 1);
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "lib"), "<none>");
    EXPECT_EQ(read_value(RegistryScope::User, kDirs, "etc"), "/b/etc");
    // Nothing but the file itself is left in the folder (the temporary files were renamed).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("sub")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"registry"});
    struct stat st;
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A file that does not exist counts as nothing to delete too.
    env.set("VREX_REGISTRY_USER", dir.file("none").c_str());
    EXPECT_EQ(registry_delete(RegistryScope::User, kDirs, "lib"), 1);
}

// Modes: a new user file is private, a new machine file readable by every user,
// and a rewrite keeps whatever mode the administrator gave the file.
TEST(Registry, NewFilesByScopeAndRewritesKeepTheirMode) {
    vrex_test::TempDir dir("reg");
    EnvGuard env;
    env.set("VREX_REGISTRY_USER", dir.file("user/registry").c_str());
    env.set("VREX_REGISTRY_MACHINE", dir.file("machine/registry").c_str());
    // Uses EXPECT because ASSERT returns without a value, which does not compile in a lambda that
    // returns one. The zeroed struct gives mode 0 if stat fails.
    auto mode = [&](const std::string& name) {
        struct stat st = {};
        EXPECT_EQ(stat(dir.file(name).c_str(), &st), 0) << name;
        return st.st_mode & 0777;
    };
    ASSERT_EQ(registry_write(RegistryScope::User, kDirs, "etc", "/u"), 0);
    ASSERT_EQ(registry_write(RegistryScope::Machine, kDirs, "etc", "/m"), 0);
    EXPECT_EQ(mode("user/registry"), 0600u);
    EXPECT_EQ(mode("machine/registry"), 0644u);
    // Both modes differ from the one a new file of that scope gets (0644 and 0600), so a rewrite
    // that fell back to the default would be noticed.
    ASSERT_EQ(chmod(dir.file("machine/registry").c_str(), 0640), 0);
    ASSERT_EQ(chmod(dir.file("user/registry").c_str(), 0644), 0);
    ASSERT_EQ(registry_write(RegistryScope::Machine, "Services\\x", "CommandLine", "\"-d\""), 0);
    // A delete rewrites the file as well, so it has to keep the mode just as a write does.
    ASSERT_EQ(registry_delete(RegistryScope::User, kDirs, "etc"), 0);
    EXPECT_EQ(mode("machine/registry"), 0640u);
    EXPECT_EQ(mode("user/registry"), 0644u);
}

TEST(Registry, RefusesTextsTheFileCannotHold) {
    vrex_test::TempDir dir("reg");
    EnvGuard env;
    env.set("VREX_REGISTRY_USER", dir.file("registry").c_str());
    struct Case {
        const char* key;
        const char* name;
        const char* value;
    };
    // Each row breaks one rule of the format. A newline would start another line, here a section
    // header; a ']' would end the header early; a '=' would move the split between name and value;
    // a leading '#' or '[' would turn the line into a comment or a header. A blank or null name is
    // refused as well.
    const Case cases[] = {
        {kDirs, "etc", "/a\n[x]"}, {"a]b", "etc", "v"},  {"a\nb", "etc", "v"}, {kDirs, "e=t", "v"},
        {kDirs, "#etc", "v"},      {kDirs, "[etc", "v"}, {kDirs, "  ", "v"},   {kDirs, nullptr, "v"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that EINVAL cannot be left over from the row before.
        errno = 0;
        EXPECT_EQ(registry_write(RegistryScope::User, c.key, c.name, c.value), -1) << c.key;
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(vrex_test::read_file(dir.file("registry")), "");
}

} // namespace
