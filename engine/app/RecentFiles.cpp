#include "app/RecentFiles.h"

#include "core/Settings.h"

namespace ostrel {

namespace {
std::string KeyOf(int entry) {
    return "Settings/file" + std::to_string(entry);
}
}  // namespace

void RecentFiles::Load(const SettingsStore& store) {
    for (int i = 1; i <= kCount; ++i)
        captions_[static_cast<size_t>(i - 1)] = store.Get(KeyOf(i));
}

void RecentFiles::Add(SettingsStore& store, const std::string& path) {
    for (int c = kCount - 1; c >= 1; --c) {
        const std::string value = store.Get(KeyOf(c));
        if (value.empty()) continue;
        store.Set(KeyOf(c + 1), value);
    }
    store.Set(KeyOf(1), path);
    Load(store);
}

}  // namespace ostrel
