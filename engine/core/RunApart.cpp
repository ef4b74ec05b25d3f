#include "core/RunApart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrel {

namespace {

// A record: the cost (8 bytes), the text's length (4 bytes, kNoText when there is
// none), the text.
constexpr uint32_t kNoText = 0xFFFFFFFF;
constexpr size_t kHeader = 12;
constexpr uint32_t kMaxText = uint32_t{1} << 30;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void ChildMain(int fd, pid_t parent, size_t count,
                            const std::function<ApartResult(size_t)>& work) {
    // The child must not outlive a parent that is gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    try {
        for (size_t i = 0; i < count; ++i) {
            const ApartResult result = work(i);
            char header[kHeader];
            const uint64_t cost = result.cost;
            const uint32_t length = result.text && result.text->size() < kMaxText
                                        ? static_cast<uint32_t>(result.text->size())
                                        : kNoText;
            std::memcpy(header, &cost, 8);
            std::memcpy(header + 8, &length, 4);
            if (!WriteAll(fd, header, kHeader)) _exit(1);
            if (length != kNoText && !WriteAll(fd, result.text->data(), length)) _exit(1);
        }
    } catch (...) {
        _exit(1);
    }
    // No exit handlers: they belong to the parent.
    _exit(0);
}

// The resident memory of a process; 0 when it cannot be read.
size_t ResidentBytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%lu %lu", &size, &resident) == 2;
    std::fclose(file);
    return read ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

constexpr int64_t kLookEvery = 10;  // milliseconds

}  // namespace

size_t RunApart(size_t count, const std::function<ApartResult(size_t)>& work,
                std::chrono::milliseconds patience, size_t memory,
                const std::function<bool(size_t, ApartResult&&)>& take) {
    if (count == 0) return 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        close(fds[0]);
        ChildMain(fds[1], parent, count, work);
    }
    close(fds[1]);

    using Clock = std::chrono::steady_clock;
    size_t first_resident = ResidentBytes(pid);
    auto deadline = Clock::now() + patience;
    std::string buffer;
    size_t pos = 0;  // the first byte of `buffer` not yet taken
    size_t done = 0;
    bool stop = false;
    while (!stop && done < count) {
        // Hand over every complete record.
        while (buffer.size() - pos >= kHeader) {
            uint64_t cost = 0;
            uint32_t length = 0;
            std::memcpy(&cost, buffer.data() + pos, 8);
            std::memcpy(&length, buffer.data() + pos + 8, 4);
            if (length != kNoText && length >= kMaxText) {
                stop = true;
                break;
            }
            const size_t size = length == kNoText ? 0 : length;
            if (buffer.size() - pos - kHeader < size) break;
            ApartResult result;
            result.cost = static_cast<size_t>(cost);
            if (length != kNoText) result.text.emplace(buffer, pos + kHeader, size);
            pos += kHeader + size;
            deadline = Clock::now() + patience;
            if (!take(done, std::move(result))) {
                stop = true;
                break;
            }
            if (++done == count) break;
        }
        if (stop || done == count) break;
        if (pos > 0 && pos * 2 >= buffer.size()) {
            buffer.erase(0, pos);
            pos = 0;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;  // the item took too long
        // The child's memory is looked at every few milliseconds while it works.
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left, kLookEvery)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        if (polled == 0) {
            const size_t resident = ResidentBytes(pid);
            if (first_resident == 0) first_resident = resident;
            if (resident > first_resident && resident - first_resident > memory) break;
            continue;
        }
        char chunk[1 << 16];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is gone
        buffer.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    kill(pid, SIGKILL);  // not yet waited for: the number is still this child's
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return done;
}

}  // namespace ostrel
