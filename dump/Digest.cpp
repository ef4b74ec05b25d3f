#include "Digest.h"

#include <openssl/evp.h>

namespace ostrel::dump {

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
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
    std::lock_guard lock(mutex_);
    const size_t job = ranges_.size();
    ranges_.push_back(bytes);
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
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping with nothing left
        const size_t job = pending_.front();
        pending_.pop_front();
        const std::span<const uint8_t> bytes = ranges_[job];
        lock.unlock();
        std::string digest = Sha256Hex(bytes);
        lock.lock();
        results_[job] = std::move(digest);
        done_[job] = true;
        changed_.notify_all();
    }
}

}  // namespace ostrel::dump
