// The stand-in's secret store keeps its key in a private file of the user's data folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "krv_core/os/system.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using test::MachineTest;

class PosixSecret : public MachineTest {
protected:
    // The test machine points XDG_DATA_HOME into itself.
    std::string key_file() { return *os::get_env("XDG_DATA_HOME") + "/krv-manager/secret.key"; }
};

std::optional<struct stat> stat_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

TEST_F(PosixSecret, TheKeyIsMadeOnFirstUseAndOnlyTheUserCanReadIt) {
    ASSERT_FALSE(stat_of(key_file()).has_value());
    EXPECT_FALSE(os::unprotect_secret(std::string(os::SECRET_PREFIX) + "AAAA").has_value());
    EXPECT_FALSE(stat_of(key_file()).has_value());  // reading makes no key

    const auto stored = os::protect_secret("pw");
    ASSERT_TRUE(stored.has_value());
    const auto key = stat_of(key_file());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->st_mode & 0777, 0600u);
    EXPECT_EQ(key->st_size, 32);
    const std::string folder = key_file().substr(0, key_file().rfind('/'));
    EXPECT_EQ(stat_of(folder)->st_mode & 0777, 0700u);
    EXPECT_EQ(os::unprotect_secret(*stored), "pw");
}

TEST_F(PosixSecret, AnotherUsersKeyOpensNothing) {
    const auto stored = os::protect_secret("pw");
    ASSERT_TRUE(stored.has_value());
    const auto mine = os::get_env("XDG_DATA_HOME");
    os::set_env("XDG_DATA_HOME", *mine + "/other-user");
    ASSERT_TRUE(os::protect_secret("theirs").has_value());
    EXPECT_FALSE(os::unprotect_secret(*stored).has_value());
    os::set_env("XDG_DATA_HOME", mine);
    EXPECT_EQ(os::unprotect_secret(*stored), "pw");
}

TEST_F(PosixSecret, ADamagedKeyIsNeverReplaced) {
    const auto stored = os::protect_secret("pw");
    ASSERT_TRUE(stored.has_value());
    std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << "short";

    EXPECT_FALSE(os::protect_secret("new").has_value());
    EXPECT_FALSE(os::unprotect_secret(*stored).has_value());
    EXPECT_EQ(stat_of(key_file())->st_size, 5);
}

TEST_F(PosixSecret, WithoutXdgDataHomeTheKeyLivesInTheHomeFolder) {
    const auto home = os::get_env("HOME");
    const std::string data = *os::get_env("XDG_DATA_HOME");
    os::set_env("HOME", data + "/home");
    os::set_env("XDG_DATA_HOME", std::nullopt);
    const auto stored = os::protect_secret("pw");
    os::set_env("HOME", home);
    os::set_env("XDG_DATA_HOME", data);

    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stat_of(data + "/home/.local/share/krv-manager/secret.key").has_value());
}

}  // namespace
}  // namespace krv
