#include "core/FileImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/Parallel.h"

namespace ostrel {

namespace {

constexpr uint16_t kShellLinkWord = 76, kElfWord = 0x457F;

// The extension of `path` in ASCII lower case, without the dot.
std::string ExtensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    std::string out = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsRegularFile(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Zeroed room for `size` bytes. Large images come straight from fresh pages, which
// are zero already, so nothing is written twice; they are asked for in huge pages,
// which makes the first touch of a 40 MB image cheap.
uint8_t* AllocateImage(size_t size) {
    auto* p = static_cast<uint8_t*>(std::calloc(size, 1));
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (p && size >= 2 * kHuge) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    return p;
}
// Reads up to `size` bytes from offset `at`; fewer only at the end of the file or on
// an error.
size_t ReadRange(int fd, uint8_t* dest, size_t at, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, dest + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Reads the first `size` bytes of the file into `dest` and returns how many there
// were. A large file is read in parts on all cores: most of the time goes into
// the first touch of fresh memory, which then happens side by side.
size_t ReadAt(int fd, uint8_t* dest, size_t size) {
    constexpr size_t kPart = size_t{8} << 20, kAlign = size_t{2} << 20;
    const size_t parts = std::min<size_t>(size / kPart, 4);
    if (parts <= 1) return ReadRange(fd, dest, 0, size);
    auto bound = [&](size_t i) { return i == parts ? size : (size * i / parts) & ~(kAlign - 1); };
    std::vector<size_t> got(parts);
    ParallelFor(parts, 2, [&](size_t i) {
        got[i] = ReadRange(fd, dest + bound(i), bound(i), bound(i + 1) - bound(i));
    });
    // Only the bytes up to the first short part count (the file shrank while read).
    size_t done = 0;
    for (size_t i = 0; i < parts; ++i) {
        done = bound(i) + got[i];
        if (got[i] < bound(i + 1) - bound(i)) break;
    }
    return done;
}
}  // namespace

void clsFile::FreeBytes::operator()(uint8_t* p) const {
    std::free(p);
}

clsFile::clsFile(ReadObserver* observer) : observer_(observer) {}
clsFile::~clsFile() = default;

void clsFile::Reset(const std::string& path) {
    ++generation_;
    failure_ = LoadFailure::None;
    size_ = 0;
    format_ = fmt::kUnknown;  // a load that fails keeps nothing of the previous file
    filename_ = path;
    image_.reset();
}

bool clsFile::MapFile(const std::string& path, const LoadFirstPart& load_first_part,
                      int64_t limit) {
    limit = std::clamp(limit, kMaxImageSize, kMaxLoadLimit);
    Reset(path);
    struct stat st {};
    if (!IsRegularFile(path, st)) {
        failure_ = LoadFailure::NotFound;
        return false;
    }
    if (st.st_size == 0) {
        failure_ = LoadFailure::Empty;
        return false;
    }
    extension_ = ExtensionOf(path);
    ReadFileFacts(path, facts_);

    size_ = st.st_size;
    if (size_ >= limit) {
        if (load_first_part && !load_first_part()) {
            failure_ = LoadFailure::Declined;  // the full length stays
            return false;
        }
        size_ = limit;
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        size_ = 0;
        failure_ = LoadFailure::Unreadable;
        return false;
    }
    // One read of the loaded range; the byte behind it stays zero.
    const size_t want = static_cast<size_t>(size_);
    std::unique_ptr<uint8_t, FreeBytes> image(AllocateImage(want + 1));
    if (!image) {
        ::close(fd);
        size_ = 0;
        failure_ = LoadFailure::NoMemory;
        return false;
    }
    const size_t done = ReadAt(fd, image.get(), want);
    ::close(fd);
    if (done < static_cast<size_t>(size_)) {
        // The file shrank while we read it: keep what is there.
        size_ = static_cast<int64_t>(done);
        image.get()[done] = 0;
        if (done == 0) {
            size_ = 0;
            failure_ = LoadFailure::Unreadable;
            return false;
        }
    }
    image_ = std::shared_ptr<uint8_t>(image.release(), FreeBytes{});
    Detect();
    return true;
}

bool clsFile::MapBytes(const std::string& name, std::vector<uint8_t> bytes) {
    Reset(name);
    facts_ = FileFacts{};
    extension_ = ExtensionOf(name);
    if (bytes.empty()) return false;
    size_ = std::min<int64_t>(static_cast<int64_t>(bytes.size()), kMaxImageSize);
    if (uint8_t* bytes_copy = AllocateImage(static_cast<size_t>(size_) + 1))
        image_ = std::shared_ptr<uint8_t>(bytes_copy, FreeBytes{});
    if (!image_) {
        size_ = 0;
        return false;
    }
    std::memcpy(image_.get(), bytes.data(), static_cast<size_t>(size_));
    facts_.valid = true;
    facts_.size = static_cast<uint64_t>(size_);
    facts_.links = 1;
    Detect();
    return true;
}

void clsFile::Detect() {
    format_ = fmt::kUnknown;
    const ByteView image = View();
    const uint16_t word = image.ReadOrZero<uint16_t>(0);
    if (word == 0) {
        if (extension_ != "res") {
            format_ = fmt::kZeroWord;
        } else {
            static constexpr uint32_t kEmptyEntry[8] = {0, 32, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
            bool match = size_ >= 32;
            for (int i = 0; match && i < 8; ++i)
                match = image.ReadOrZero<uint32_t>(i * 4) == kEmptyEntry[i];
            if (match) format_ = fmt::kRes;
        }
    } else if (word == kMzSignature) {
        format_ = MzFormatCode(image);
    } else if (word == kShellLinkWord) {
        format_ = fmt::kShellLink;
    } else if (word == kElfWord) {
        format_ = fmt::kELF;
    }
}

int32_t MzFormatCode(ByteView image) {
    // A header cut short by the end of the file reads as zeros behind the end.
    uint8_t header[dos::kHeaderSize] = {};
    const std::span<const uint8_t> present = image.Sub(0, dos::kHeaderSize).Bytes();
    std::copy(present.begin(), present.end(), header);
    const int32_t offset = static_cast<int32_t>(Le32(header, dos::kLfanew));
    if (offset > dos::kHeaderSize) {
        const auto signature = image.Read<uint16_t>(offset);
        return static_cast<int16_t>(signature.value_or(kMzSignature));
    }
    // Tiny PE files put their header right behind or inside the DOS header; the
    // loader accepts them, so a complete "PE\0\0" there is followed.
    if (offset >= 4 && image.Read<uint32_t>(offset) == 0x00004550u) return fmt::kPE;
    return static_cast<int16_t>(kMzSignature);
}

int clsFile::MemoryCopy(void* dest, int64_t source, int64_t size) {
    if (!image_ || source < 0 || source > size_) return 2;
    if (size < 0 || size > size_ - source) return 1;
    if (dest && size > 0) std::memcpy(dest, image_.get() + source, static_cast<size_t>(size));
    if (observer_) observer_->BytesRead(source);
    return 0;
}

std::vector<uint8_t> clsFile::Bytes(int64_t offset, int64_t size) {
    if (!image_ || offset < 0 || offset >= size_ || size <= 0) return {};
    const int64_t n = std::min(size, size_ - offset);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    MemoryCopy(out.data(), offset, n);
    return out;
}

void clsFile::CopyZeroFilled(int64_t offset, std::span<uint8_t> dest) {
    std::fill(dest.begin(), dest.end(), uint8_t{0});
    if (!image_ || offset < 0 || offset >= size_) return;
    const int64_t n = std::min(static_cast<int64_t>(dest.size()), size_ - offset);
    MemoryCopy(dest.data(), offset, n);
}

void clsFile::Clear() {
    ++generation_;
    image_.reset();
}

std::string clsFile::FilePath() const {
    const auto slash = filename_.rfind('/');
    return slash == std::string::npos ? std::string() : filename_.substr(0, slash + 1);
}

std::string clsFile::Attributes() const {
    std::string out;
    auto add = [&out](bool set, const char* name) {
        if (!set) return;
        if (!out.empty()) out += " | ";
        out += name;
    };
    add(facts_.archive, "Archive");
    add(facts_.directory, "Directory");
    add(facts_.hidden, "Hidden");
    add(facts_.read_only, "ReadOnly");
    add(facts_.system, "System");
    return out;
}

std::string clsFile::Time_Create() const {
    return LocalTimeText(facts_.create_sec);
}
std::string clsFile::Time_LastAccess() const {
    return LocalTimeText(facts_.access_sec);
}
std::string clsFile::Time_LastWrite() const {
    return LocalTimeText(facts_.write_sec);
}

bool ReadFileFacts(const std::string& path, FileFacts& facts) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    FileFacts f;
    f.valid = true;
    f.create_sec = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    f.access_sec = sx.stx_atime.tv_sec;
    f.write_sec = sx.stx_mtime.tv_sec;
    f.directory = S_ISDIR(sx.stx_mode);
    f.read_only = (sx.stx_mode & S_IWUSR) == 0;
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    f.hidden = !base.empty() && base[0] == '.';
    f.links = sx.stx_nlink;
    f.size = sx.stx_size;
    facts = f;
    return true;
}

std::string LocalTimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return {};
    return std::to_string(tm.tm_mday) + "." + std::to_string(tm.tm_mon + 1) + "." +
           std::to_string(tm.tm_year + 1900) + "  " + std::to_string(tm.tm_hour) + ":" +
           std::to_string(tm.tm_min) + ":" + std::to_string(tm.tm_sec);
}

}  // namespace ostrel
