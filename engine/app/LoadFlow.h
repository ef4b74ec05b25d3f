// The load flow: the one road through which every file is opened and analysed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resources/RgbaImage.h"

namespace ostrel {

class Context;
class SettingsStore;

// The size from which a file gets the question of a large file and loads only its
// first part: the setting LoadLimit in bytes, clamped to kMaxImageSize (40 MB, also
// when the setting is absent or no number) and kMaxLoadLimit.
int64_t LoadLimit(const SettingsStore& settings);
// The question asked of a file of `limit` bytes or more ("File ist bigger then
// 40MB!\r\nLoad first 40MB?" for the default limit).
std::string LargeFileQuestion(int64_t limit);

// Resets the views, records the file among the recent files (with `menu_update`),
// loads it, builds its tree and shows its properties. True when the file image
// was loaded.
bool LoadData(Context& ctx, const std::string& filename, bool menu_update);

// The same for bytes already in memory, named `name` (tests and the fuzzer):
// no recent files, no file-system facts, no data streams.
bool LoadBytes(Context& ctx, const std::string& name, std::vector<uint8_t> bytes);

// The first icon of the file at `path` (FirstIcon), read into a session of its own.
std::optional<RgbaImage> FirstIconOfFile(const std::string& path, int size = 32);

}  // namespace ostrel
