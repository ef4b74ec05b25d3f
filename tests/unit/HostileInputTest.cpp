// Crafted files that once made a reader spend time or memory far beyond their
// size: each stays within bounds now and still shows what it holds.
#include <gtest/gtest.h>

#include <chrono>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;

using Session = test::LoadedSession;

TEST(HostileInput, PeResourceNamesSharedOrOverlapping) {
    // 2,000 named types: the first half point at one string of 28,672 characters,
    // the second half at strings that start inside it (each of them as long). Read
    // for every entry, they would be 57 million characters from a 60 KB file.
    constexpr uint32_t kTypes = 2000, kChars = 0x7000;
    test::PeBuilder builder;
    const uint32_t string_at = 16 + 8 * kTypes;
    Bytes r(string_at + 2 + 2 * kChars + 2 * kTypes, 0);
    Put16(r, 12, kTypes);
    for (uint32_t i = 0; i < kTypes; ++i) {
        const uint32_t name = string_at + (i < kTypes / 2 ? 0 : 2 * (i - kTypes / 2 + 1));
        Put32(r, 16 + 8 * i, 0x80000000u | name);
        Put32(r, 20 + 8 * i, 0x80000000u);  // names: the root table, read once already
    }
    for (size_t at = string_at; at + 1 < r.size(); at += 2)
        Put16(r, at, kChars);  // the count, and characters that read as counts too
    builder.SetDir(2, builder.Add(r), static_cast<uint32_t>(r.size()));
    const Bytes file = builder.Build();

    Session s;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(LoadBytes(s.ctx, "names.exe", file));
    const clsPE_Info& pe = *s.ctx.pe;
    ASSERT_EQ(pe.ResourceTypeCount(), static_cast<int>(kTypes));
    // The first name is shown whole; the names of all types together hold no more
    // characters than the file has room for, the rest keep their offset text.
    const std::string first = pe.ResourceTypeName(1);
    EXPECT_GT(first.size(), size_t{kChars} * 2);  // U+7000 takes three bytes in UTF-8
    size_t total = 0;
    for (int t = 1; t <= pe.ResourceTypeCount(); ++t)
        total += pe.ResourceTypeName(t).size();
    EXPECT_LE(total, file.size() / 2 * 3 + kTypes * 20);
    EXPECT_EQ(pe.ResourceTypeName(2).substr(0, 20), "Offset 0x" + Hex(0x80000000u | string_at));
    EXPECT_EQ(pe.ResourceTypeName(kTypes).substr(0, 20),
              "Offset 0x" + Hex(0x80000000u | (string_at + 2000)));
    // The tree shows the same texts.
    EXPECT_TRUE(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("n1")).caption == first);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace ostrel
