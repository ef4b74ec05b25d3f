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

    // Reads every entry from the store: an entry whose setting is empty holds no
    // file, whatever it held before.
    void Load(const SettingsStore& store);
    // Enters `path` as entry 1 and moves the others down; the oldest falls out.
    // There is no duplicate check, and an empty setting is not moved. The entries
    // are then read back from the store.
    void Add(SettingsStore& store, const std::string& path);
    // Entry 1 to 5: its file name, empty when it holds none.
    const std::string& Caption(int entry) const {
        return captions_[static_cast<size_t>(entry - 1)];
    }
    bool Holds(int entry) const { return !Caption(entry).empty(); }

  private:
    std::array<std::string, kCount> captions_;
};

}  // namespace ostrel
