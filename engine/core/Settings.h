// The per-user settings store as the engine sees it. The window backs it with the
// platform's store; the dump tool and tests use one in memory.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ostrel {

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // Keys are "Settings/<name>".
    virtual std::string Get(std::string_view key, std::string_view fallback = {}) const = 0;
    virtual void Set(std::string_view key, std::string_view value) = 0;
};

class MemorySettings : public SettingsStore {
  public:
    std::string Get(std::string_view key, std::string_view fallback = {}) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? std::string(fallback) : it->second;
    }
    void Set(std::string_view key, std::string_view value) override {
        values_[std::string(key)] = std::string(value);
    }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace ostrel
