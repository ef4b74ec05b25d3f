// The overlay of a PE file and the entropy of bytes.
#include <gtest/gtest.h>

#include <vector>

#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "core/Entropy.h"
#include "pe/Overlay.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

TEST(Overlay, WhatFollowsTheSectionsApartFromTheCertificates) {
    const Bytes tail(100, 0xAB);
    struct Case {
        const char* name;
        bool certificate;
        bool appended;
    };
    const Case cases[] = {
        {"nothing after the data", false, false},
        {"bytes appended", false, true},
        {"certificates only", true, false},
        {"bytes after the certificates", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeBuilder b;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
        if (c.certificate) b.certificate = Bytes(0x30, 0x11);
        Bytes file = b.Build();
        const int64_t data_end = static_cast<int64_t>(file.size() - b.certificate.size());
        if (c.appended) file.insert(file.end(), tail.begin(), tail.end());
        test::RecordingHost host;
        MemorySettings settings;
        Context ctx{host, settings};
        ASSERT_TRUE(LoadBytes(ctx, "overlay.exe", file));
        ASSERT_TRUE(ctx.pe);
        const OverlayInfo overlay = OverlayOf(*ctx.pe, static_cast<int64_t>(file.size()));
        EXPECT_EQ(overlay.data_end, data_end);
        EXPECT_EQ(overlay.certificates, (c.certificate ? ByteRange{data_end, 0x30} : ByteRange{}));
        if (c.appended) {
            const int64_t start = data_end + (c.certificate ? 0x30 : 0);
            ASSERT_EQ(overlay.parts.size(), 1u);
            EXPECT_EQ(overlay.parts[0], (ByteRange{start, 100}));
            EXPECT_EQ(overlay.Size(), 100);
        } else {
            EXPECT_TRUE(overlay.Empty());
            EXPECT_EQ(overlay.Offset(), -1);
        }
    }
}

TEST(Entropy, BitsPerByte) {
    std::vector<uint8_t> all(256 * 4);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    EXPECT_DOUBLE_EQ(ShannonEntropy({}), 0.0);
    EXPECT_DOUBLE_EQ(ShannonEntropy(std::vector<uint8_t>(50, 7)), 0.0);
    EXPECT_DOUBLE_EQ(ShannonEntropy(std::vector<uint8_t>{0, 1, 0, 1}), 1.0);
    EXPECT_NEAR(ShannonEntropy(all), 8.0, 1e-12);
}

}  // namespace
}  // namespace ostrel
