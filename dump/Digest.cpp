#include "Digest.h"

#include "HeapSetup.h"
#include "pe/FileHashes.h"

namespace ostrel::dump {

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    return DigestHex("sha256", bytes, {{0, static_cast<int64_t>(bytes.size())}});
}

DigestQueue::~DigestQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

size_t DigestQueue::Submit(std::span<const uint8_t> bytes) {
    return Submit([bytes] { return Sha256Hex(bytes); });
}

size_t DigestQueue::Submit(std::function<std::string()> make) {
    std::lock_guard lock(mutex_);
    const size_t job = jobs_.size();
    jobs_.push_back(std::move(make));
    results_.emplace_back();
    done_.push_back(false);
    pending_.push_back(job);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    changed_.notify_all();
    return job;
}

std::string DigestQueue::Result(size_t job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_[job]; });
    return results_[job];
}

void DigestQueue::Work() {
    SetUpThreadHeap();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping with nothing left
        const size_t job = pending_.front();
        pending_.pop_front();
        const std::function<std::string()> make = std::move(jobs_[job]);
        lock.unlock();
        std::string digest = make();
        lock.lock();
        results_[job] = std::move(digest);
        done_[job] = true;
        changed_.notify_all();
    }
}

}  // namespace ostrel::dump
