// The five most recently opened files, newest first, kept in the settings store
// under "Settings/file1" to "Settings/file5".
#pragma once

#include <array>
#include <string>

namespace ostrel {

class SettingsStore;

class RecentFiles {
  public:
    static constexpr int kCount = 5;
    // The caption an entry keeps while its setting is empty.
    static constexpr const char* kTemplateCaption = "1";

    RecentFiles() { captions_.fill(kTemplateCaption); }
    // Reads the captions from the store (the window's load handler).
    void Load(const SettingsStore& store);
    // Enters `path` as entry 1 and moves the others down; the oldest falls out.
    // There is no duplicate check, and an empty setting is not moved.
    void Add(SettingsStore& store, const std::string& path);
    // Entry 1 to 5.
    const std::string& Caption(int entry) const {
        return captions_[static_cast<size_t>(entry - 1)];
    }

  private:
    std::array<std::string, kCount> captions_;
};

}  // namespace ostrel
