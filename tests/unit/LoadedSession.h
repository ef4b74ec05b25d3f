// A session that has loaded bytes built by a test, as the window's session loads a
// file: the tests of whole-file passes and of the disassembly start from it.
#pragma once

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"

namespace ostrel::test {

struct LoadedSession {
    RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    explicit LoadedSession(const Bytes& bytes, const char* name = "test.exe") {
        EXPECT_TRUE(LoadBytes(ctx, name, bytes));
    }
};

}  // namespace ostrel::test
