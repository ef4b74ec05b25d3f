// SHA-256 of the bytes a view shows, as lower-case hex. Large ranges of the loaded
// file can be hashed on a second thread while the report goes on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::dump {

std::string Sha256Hex(std::span<const uint8_t> bytes);

// Hashes the ranges it is given (or runs the digests it is given), in order, on one
// worker thread. The bytes must stay unchanged until Result() has answered for them.
class DigestQueue {
  public:
    DigestQueue() = default;
    ~DigestQueue();
    DigestQueue(const DigestQueue&) = delete;
    DigestQueue& operator=(const DigestQueue&) = delete;

    // Returns the number by which Result() gives the digest.
    size_t Submit(std::span<const uint8_t> bytes);
    // The same for a digest that `make` gives.
    size_t Submit(std::function<std::string()> make);
    std::string Result(size_t job);

  private:
    void Work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<size_t> pending_;
    std::vector<std::function<std::string()>> jobs_;
    std::vector<std::string> results_;
    std::vector<bool> done_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace ostrel::dump
