// The one session of the unit tests: a recording host, settings in memory and the
// session, empty or having loaded bytes built by a test as the window's session
// loads a file, with the look-ups at the tree and the views most tests make. A test
// file with look-ups of its own derives its Session from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"

namespace ostrel::test {

struct LoadedSession {
    RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};

    LoadedSession() = default;
    explicit LoadedSession(const Bytes& bytes, const char* name = "test.exe") {
        EXPECT_TRUE(LoadBytes(ctx, name, bytes));
    }

    // The view of the node `key`, as the dump walks it (a failure without the node).
    NodeViewResult Click(const std::string& key) {
        const int handle = ctx.tree.GetKeyNode(key);
        EXPECT_NE(handle, 0) << "no node " << key;
        return ViewOfNode(ctx, handle);
    }
    // The children of the node `key` as "key=caption".
    std::vector<std::string> Children(std::string_view key) const {
        std::vector<std::string> out;
        for (int h : ctx.tree.Children(ctx.tree.GetKeyNode(key)))
            out.push_back(ctx.tree.Node(h).key + "=" + ctx.tree.Node(h).caption);
        return out;
    }
    std::vector<std::string> TopKeys() const {
        std::vector<std::string> keys;
        for (int h : ctx.tree.Roots())
            keys.push_back(ctx.tree.Node(h).key);
        return keys;
    }
    // Whether a diagnostic of the load or a view holds `text`.
    bool Noted(const std::string& text) const {
        for (const Diagnostic& d : ctx.diagnostics.Entries())
            if (d.text.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace ostrel::test
