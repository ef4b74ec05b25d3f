#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "signatures/PESignature.h"

namespace fs = std::filesystem;

// Where a program finds sigs.dat: beside itself (a build folder or a portable copy), else
// in the installed data folder share/ostrel next to its bin folder.
TEST(SignatureLocation, BesideTheProgramFirstThenTheInstalledDataFolder) {
    ostrel::test::TempDir dir;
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
