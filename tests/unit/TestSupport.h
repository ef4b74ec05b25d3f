// Small helpers for the unit tests: byte builders, temporary files, a recording host.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Host.h"

namespace ostrel::test {

using Bytes = std::vector<uint8_t>;

// The folder of real files: OSTREL_CORPUS, else ../shared/corpus beside the source tree.
inline std::filesystem::path CorpusDir() {
    if (const char* env = std::getenv("OSTREL_CORPUS")) return env;
#ifdef OSTREL_CORPUS_DEFAULT
    return OSTREL_CORPUS_DEFAULT;
#else
    return std::filesystem::path(__FILE__).parent_path() / "../../../shared/corpus";
#endif
}

inline void Put16(Bytes& b, size_t off, uint16_t v) {
    if (b.size() < off + 2) b.resize(off + 2);
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t off, uint32_t v) {
    Put16(b, off, static_cast<uint16_t>(v));
    Put16(b, off + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutText(Bytes& b, size_t off, std::string_view s) {
    if (b.size() < off + s.size()) b.resize(off + s.size());
    for (size_t i = 0; i < s.size(); ++i)
        b[off + i] = static_cast<uint8_t>(s[i]);
}

// An MZ file of `size` bytes whose new-header offset is `lfanew`, with `sig` there.
inline Bytes Mz(int32_t lfanew, std::string_view sig = {}, size_t size = 0x200) {
    Bytes b(size, 0);
    PutText(b, 0, "MZ");
    Put32(b, 0x3C, static_cast<uint32_t>(lfanew));
    if (!sig.empty() && lfanew >= 0) PutText(b, static_cast<size_t>(lfanew), sig);
    return b;
}

// A damaged NE file of 0x400 bytes: `segments` segments whose bytes all lie past the
// end of the file (segment i at 0x1000 + 0x10 * i, 0x40 bytes long) and `resources`
// RCDATA resources whose data does too (resource i at 0x2000 + 0x40 * i, 0x40 bytes).
inline Bytes DamagedNe(int segments, int resources) {
    constexpr size_t ne = 0x80;
    const size_t segment_table = 0x40;
    const size_t resource_table = segment_table + 8 * static_cast<size_t>(segments);
    const size_t names = resource_table + 2 + 8 + 12 * static_cast<size_t>(resources) + 2;
    Bytes b = Mz(ne, "NE", 0x400);
    b[ne + 2] = 5;
    Put16(b, ne + 0x1C, static_cast<uint16_t>(segments));
    Put16(b, ne + 0x22, static_cast<uint16_t>(segment_table));
    Put16(b, ne + 0x24, static_cast<uint16_t>(resource_table));
    Put16(b, ne + 0x26, static_cast<uint16_t>(names));
    Put16(b, ne + 0x28, static_cast<uint16_t>(names + 8));
    Put16(b, ne + 0x2A, static_cast<uint16_t>(names + 8));
    Put16(b, ne + 0x32, 4);
    b[ne + 0x36] = 2;
    for (int i = 0; i < segments; ++i) {
        const size_t s = ne + segment_table + 8 * static_cast<size_t>(i);
        Put16(b, s, static_cast<uint16_t>(0x100 + i));
        Put16(b, s + 2, 0x40);
    }
    size_t r = ne + resource_table;
    Put16(b, r, 4);
    Put16(b, r + 2, 0x800A);
    Put16(b, r + 4, static_cast<uint16_t>(resources));
    for (int i = 0; i < resources; ++i) {
        const size_t e = r + 10 + 12 * static_cast<size_t>(i);
        Put16(b, e, static_cast<uint16_t>(0x200 + i * 4));  // in units of 16 bytes
        Put16(b, e + 2, 4);
        Put16(b, e + 6, static_cast<uint16_t>(0x8001 + i));
    }
    PutText(b, ne + names,
            "\x04"
            "DAMG");
    return b;
}

// A folder removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

  private:
    std::filesystem::path path_;
};

// Records message boxes and answers questions with a fixed answer.
class RecordingHost : public Host {
  public:
    struct Message {
        std::string text, title;
        MsgIcon icon;
        MsgButtons buttons;
    };
    MsgAnswer answer = MsgAnswer::Yes;
    std::vector<Message> messages;
    std::vector<std::string> load_info;
    int64_t progress_max = 0, progress_pos = -1;
    int progress_calls = 0;

    MsgAnswer MessageBox(std::string_view text, std::string_view title, MsgIcon icon,
                         MsgButtons buttons) override {
        messages.push_back({std::string(text), std::string(title), icon, buttons});
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : answer;
    }
    void ChangeLoadInfo(std::string_view text) override { load_info.emplace_back(text); }
    void SetProgressRange(int64_t m) override { progress_max = m; }
    void SetProgressPosition(int64_t p) override {
        progress_pos = p;
        ++progress_calls;
    }
};

}  // namespace ostrel::test
