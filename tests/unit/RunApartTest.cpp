#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "core/RunApart.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

struct Taken {
    std::vector<std::string> texts;  // "-" for an item without a text
    size_t cost = 0;
};

// Runs `work` apart over `count` items and records what comes back; `stop_at`
// makes `take` refuse that item.
size_t RunAndTake(size_t count, const std::function<ApartResult(size_t)>& work, Taken& taken,
                  size_t stop_at = SIZE_MAX, std::chrono::milliseconds patience = 300ms) {
    return RunApart(count, work, patience, size_t{32} << 20, [&](size_t i, ApartResult&& r) {
        if (i == stop_at) return false;
        EXPECT_EQ(i, taken.texts.size());
        taken.texts.push_back(r.text ? *r.text : "-");
        taken.cost += r.cost;
        return true;
    });
}

TEST(RunApart, HandsOverResultsInOrderUntilAnItemFails) {
    // Results of every size, in order, with and without text.
    Taken taken;
    EXPECT_EQ(RunAndTake(
                  5,
                  [](size_t i) {
                      ApartResult r;
                      r.cost = i;
                      if (i != 2) r.text = std::string(i * 70000, static_cast<char>('a' + i));
                      return r;
                  },
                  taken),
              5u);
    ASSERT_EQ(taken.texts.size(), 5u);
    EXPECT_EQ(taken.texts[0], "");
    EXPECT_EQ(taken.texts[2], "-");
    EXPECT_EQ(taken.texts[4], std::string(280000, 'e'));
    EXPECT_EQ(taken.cost, 10u);

    // An item that takes too long, takes too much memory or ends the child gives up the
    // items after it; so does refusing a result.
    const auto slow = [](size_t i) {
        if (i == 1) std::this_thread::sleep_for(5s);
        return ApartResult{std::string("x"), 1};
    };
    const auto dies = [](size_t i) {
        if (i == 2) std::raise(SIGKILL);
        return ApartResult{std::string("y"), 1};
    };
    const auto fat = [](size_t i) {
        if (i == 1) {
            std::vector<char> memory(size_t{256} << 20, 1);  // touched: resident
            std::this_thread::sleep_for(5s);
            return ApartResult{std::string(memory.data(), 1), 1};
        }
        return ApartResult{std::string("w"), 1};
    };
    const auto fine = [](size_t) { return ApartResult{std::string("z"), 1}; };
    const struct {
        std::function<ApartResult(size_t)> work;
        size_t stop_at;
        size_t handed;
        std::chrono::milliseconds patience = 300ms;
    } cases[] = {{slow, SIZE_MAX, 1}, {dies, SIZE_MAX, 2}, {fat, SIZE_MAX, 1, 60s}, {fine, 3, 3}};
    for (const auto& c : cases) {
        Taken t;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunAndTake(4, c.work, t, c.stop_at, c.patience), c.handed);
        EXPECT_EQ(t.texts.size(), c.handed);
        // The slow and the fat child are ended, not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    }
}

}  // namespace
}  // namespace ostrel
