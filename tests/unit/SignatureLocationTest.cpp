#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "signatures/PESignature.h"

namespace fs = std::filesystem;

// Where a program finds sigs.dat: beside itself (a build folder or a portable copy), else
// in the installed data folder share/ostrel next to its bin folder.
namespace {
// Points XDG_DATA_HOME at a folder of the test for as long as it lives.
class DataHome {
  public:
    explicit DataHome(const fs::path& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (old_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    }

  private:
    std::string old_;
};
}  // namespace

TEST(SignatureLocation, BesideTheProgramFirstThenTheInstalledDataFolder) {
    ostrel::test::TempDir dir;
    DataHome home(dir.Path() / "data");
    const fs::path bin = dir.Path() / "bin";
    const fs::path share = dir.Path() / "share" / "ostrel";
    fs::create_directories(bin);
    const std::string exe = (bin / "ostrel-dump").string();

    // Neither exists: the file beside the program is named (a new database goes there).
    EXPECT_EQ(ostrel::SignatureFileFor(exe), (bin / "sigs.dat").string());

    fs::create_directories(share);
    dir.Write("share/ostrel/sigs.dat", {0, 0, 0, 0});
    EXPECT_EQ(ostrel::SignatureFileFor(exe), (share / "sigs.dat").string());

    dir.Write("bin/sigs.dat", {0, 0, 0, 0});
    EXPECT_EQ(ostrel::SignatureFileFor(exe), (bin / "sigs.dat").string());
}

// An installed, read-only database: changes go to the user's own copy, which is read
// from then on; a writable database is saved where it is.
TEST(SignatureLocation, ReadOnlyInstallSavesToTheUsersCopy) {
    ostrel::test::TempDir dir;
    DataHome home(dir.Path() / "data");
    const fs::path bin = dir.Path() / "usr" / "bin";
    const fs::path share = dir.Path() / "usr" / "share" / "ostrel";
    const fs::path user = dir.Path() / "data" / "ostrel" / "sigs.dat";
    fs::create_directories(bin);
    fs::create_directories(share);
    dir.Write("usr/share/ostrel/sigs.dat", {0, 0, 0, 0});
    const std::string exe = (bin / "ostrel").string();
    const std::string installed = ostrel::SignatureFileFor(exe);
    ASSERT_EQ(installed, (share / "sigs.dat").string());
    EXPECT_EQ(ostrel::SignatureSaveFile(installed), installed) << "writable: saved in place";

    ::chmod((share / "sigs.dat").c_str(), 0444);
    ::chmod(share.c_str(), 0555);
    const bool enforced = ::access(share.c_str(), W_OK) != 0;  // not for root
    if (enforced) {
        EXPECT_EQ(ostrel::SignatureSaveFile(installed), user.string());
        EXPECT_TRUE(fs::is_directory(user.parent_path()));
    }
    ::chmod(share.c_str(), 0755);

    fs::create_directories(user.parent_path());
    ostrel::clsPESignature db;
    db.AddSignature("Packer", "60E8");
    ASSERT_TRUE(db.Save(user.string()));
    EXPECT_EQ(ostrel::SignatureFileFor(exe), user.string())
        << "the user's copy is read from now on";
    if (!enforced) GTEST_SKIP() << "folder permissions are not enforced for this user";
}
