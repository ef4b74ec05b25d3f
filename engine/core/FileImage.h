// The one file under analysis: its bytes (at most 40,000,000 of them unless the
// load limit is raised), its file-system facts and its format code. Every reader
// reads through MemoryCopy or the typed reads built on it, which refuse anything
// outside the loaded bytes.
// The file shows nothing and asks nothing itself: whoever loads it asks the
// question of a large file and tells why a load failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

// Format codes: what detection names a file.
namespace fmt {
inline constexpr int32_t kUnknown = 0;
inline constexpr int32_t kShellLink = 76;
inline constexpr int32_t kW3 = 13143;
inline constexpr int32_t kLE = 17740;
inline constexpr int32_t kLX = 22604;
inline constexpr int32_t kNE = 17742;
inline constexpr int32_t kPE = 17744;
inline constexpr int32_t kDOS = 23117;
inline constexpr int32_t kELF = 1179403647;
inline constexpr int32_t kRes = 90001;
inline constexpr int32_t kZeroWord = 90002;
}  // namespace fmt

inline constexpr int64_t kMaxImageSize = 40'000'000;
// The most a larger load limit may load: readers keep file offsets in 32 bits.
inline constexpr int64_t kMaxLoadLimit = 0x7FFF'FFFF;
inline constexpr uint16_t kMzSignature = 0x5A4D;  // "MZ", the first word of a DOS file

// The 64-byte DOS header: each field's offset from its start.
namespace dos {
inline constexpr int kHeaderSize = 64;
inline constexpr int kCblp = 0x02, kCp = 0x04, kCrlc = 0x06, kCparhdr = 0x08;
inline constexpr int kMinalloc = 0x0A, kMaxalloc = 0x0C, kSs = 0x0E, kSp = 0x10, kCsum = 0x12;
inline constexpr int kIp = 0x14, kCs = 0x16, kLfarlc = 0x18, kOvno = 0x1A, kRes = 0x1C;
inline constexpr int kOemid = 0x24, kOeminfo = 0x26, kRes2 = 0x28, kLfanew = 0x3C;
inline constexpr int kResWords = 4, kRes2Words = 10;  // the reserved words as bytes: 8 and 20
}  // namespace dos

// File-system facts of the loaded file, as the platform gives them.
struct FileFacts {
    bool valid = false;
    int64_t create_sec = 0, access_sec = 0, write_sec = 0;  // seconds since 1970 (UTC)
    bool archive = false, directory = false, hidden = false, read_only = false, system = false;
    uint64_t links = 0;
    uint64_t size = 0;
};

// Told the offset of every accepted read (the progress indicator follows them).
class ReadObserver {
  public:
    virtual ~ReadObserver() = default;
    virtual void BytesRead(int64_t offset) = 0;
};

// Why the last MapFile did not load the file.
enum class LoadFailure {
    None,
    NotFound,    // no regular file at the path
    Empty,       // a file of 0 bytes
    Declined,    // the load limit's bytes or more, and its first part was not wanted
    NoMemory,    // no room for the image
    Unreadable,  // the file could not be opened or read
};

// Asked when the file holds as many bytes as the load limit (kMaxImageSize by
// default) or more: true loads its first part of that size, false loads nothing.
using LoadFirstPart = std::function<bool()>;

class clsFile {
  public:
    explicit clsFile(ReadObserver* observer = nullptr);
    ~clsFile();
    clsFile(const clsFile&) = delete;
    clsFile& operator=(const clsFile&) = delete;

    // Loads the file at `path`. A file of `limit` bytes or more (kMaxImageSize by
    // default; a limit between it and kMaxLoadLimit raises it) asks `load_first_part`
    // (without one, its first `limit` bytes are loaded). False when nothing was
    // loaded; LastFailure tells why.
    bool MapFile(const std::string& path, const LoadFirstPart& load_first_part = {},
                 int64_t limit = kMaxImageSize);
    LoadFailure LastFailure() const { return failure_; }
    // Takes bytes that are already in memory as the image of a file named `name`
    // (tests and the fuzzer); no size question, no file facts.
    bool MapBytes(const std::string& name, std::vector<uint8_t> bytes);

    int32_t GetFileType() const { return format_; }

    // Copies `size` bytes from image offset `source` into `dest` when the whole
    // range lies inside the loaded bytes: 0 accepted, 1 refused by the range test,
    // 2 source outside the image (or no image). A refused read leaves `dest` as it was.
    int MemoryCopy(void* dest, int64_t source, int64_t size);

    // Little-endian typed reads; a refused read gives 0.
    uint8_t U8(int64_t offset) { return Read<uint8_t>(offset); }
    uint16_t U16(int64_t offset) { return Read<uint16_t>(offset); }
    uint32_t U32(int64_t offset) { return Read<uint32_t>(offset); }
    uint64_t U64(int64_t offset) { return Read<uint64_t>(offset); }
    int16_t I16(int64_t offset) { return static_cast<int16_t>(U16(offset)); }
    int32_t I32(int64_t offset) { return static_cast<int32_t>(U32(offset)); }
    // Up to `size` bytes from `offset`, cut at the end of the loaded bytes.
    std::vector<uint8_t> Bytes(int64_t offset, int64_t size);
    // Fills `dest` from `offset`: what lies past the end of the loaded bytes reads as
    // zero (a header or table cut by the end of the file keeps what is there).
    void CopyZeroFilled(int64_t offset, std::span<uint8_t> dest);

    void Clear();

    bool HasImage() const { return image_ != nullptr; }
    // Keeps the loaded bytes (Image()) alive for as long as the handle lives, through
    // a load of another file or a Clear: what a window shows them through holds it.
    std::shared_ptr<const void> ImageOwner() const { return image_; }
    // The loaded bytes as a window of bounds-checked reads (they move no progress).
    ByteView View() const { return ByteView(Image()); }
    // The loaded bytes, without the extra element behind them.
    std::span<const uint8_t> Image() const {
        return image_ ? std::span<const uint8_t>(image_.get(), static_cast<size_t>(size_))
                      : std::span<const uint8_t>();
    }

    int64_t FileSize() const { return size_; }
    // Changes with every load or clear of the image: what was worked out from one
    // image (indexes, texts) is stale once this differs.
    uint64_t Generation() const { return generation_; }
    const std::string& Filename() const { return filename_; }
    const std::string& Extension() const { return extension_; }
    std::string FilePath() const;
    std::string Attributes() const;
    uint64_t NumberOfLinks() const { return facts_.links; }
    std::string Time_Create() const;
    std::string Time_LastAccess() const;
    std::string Time_LastWrite() const;
    const FileFacts& Facts() const { return facts_; }

    void SetReadObserver(ReadObserver* observer) { observer_ = observer; }

  private:
    template <typename T>
    T Read(int64_t offset) {
        unsigned char raw[sizeof(T)] = {};
        MemoryCopy(raw, offset, sizeof(T));
        T value = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>((value << 8) | raw[i]);
        return value;
    }
    void Detect();
    void Reset(const std::string& path);

    ReadObserver* observer_;
    LoadFailure failure_ = LoadFailure::None;
    std::string filename_;
    std::string extension_;
    struct FreeBytes {
        void operator()(uint8_t* p) const;
    };
    // size_ + 1 bytes while loaded; the last one is always zero.
    // Shared with whoever shows the bytes (ImageOwner), so they outlive a new load.
    std::shared_ptr<uint8_t> image_;
    int64_t size_ = 0;
    uint64_t generation_ = 0;
    int32_t format_ = 0;
    FileFacts facts_;
};

// The format code of an MZ image: the 16-bit signature at the new-header offset
// (sign-extended) when that offset lies behind the 64-byte DOS header, "PE" for a
// complete "PE\0\0" header inside or right behind it, else the MZ code 23117.
int32_t MzFormatCode(ByteView image);

// Reads the file-system facts of `path`; false when the file cannot be examined.
bool ReadFileFacts(const std::string& path, FileFacts& facts);
// "d.m.yyyy  h:m:s" in local time, numbers without leading zeros.
std::string LocalTimeText(int64_t seconds_since_1970);

}  // namespace ostrel
