/*
 * Keeps the signature database either as the raw bytes of a sigs.dat file, with record positions
 * found by ScanRecords, or as decoded entries once a change calls Materialize. Load only opens the
 * file; the first call of Size reads it through EnsureRead and ReadPending, once per Load.
 * GetCompiler builds an index on first use that files entries by the byte their signature's first
 * two hex digits spell. It compiles each entry when first looked at, into a byte-and-mask form in
 * the shared pools or a general pattern, and matches under the prepare lock. Every change or
 * reload calls Forget, so index and pools are rebuilt by the next query.
 */
#include "signatures/PESignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/AnsiText.h"
#include "core/Errors.h"
#include "core/Host.h"
#include "core/Text.h"
#include "signatures/SignaturePattern.h"

namespace ostrel {

namespace {

constexpr std::string_view kClassName = "clsPESignature";
// The largest value a 16-bit length field holds; Save cuts longer encoded texts to this many
// bytes.
constexpr size_t kMaxText = 0xFFFF;

// The error numbers and descriptions the reports use for failed file operations.
SignatureFileError FileError(int err, bool writing) {
    // `writing` matters only for a missing path: saving reports the folder as not found, reading
    // the file. Any errno not listed gives the general access error.
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return writing ? SignatureFileError{76, "Path not found"}
                           : SignatureFileError{53, "File not found"};
        case EACCES:
        case EPERM:
            return {70, "Permission denied"};
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return {61, "Disk full"};
        case EIO:
            return {57, "Device I/O error"};
        default:
            return {75, "Path/File access error"};
    }
}

// The room a fixed pattern takes in the pools: whole groups of eight, at least one.
size_t PaddedLength(size_t length) {
    // MatchFixed always loads eight bytes at a pattern's offset, so even a short pattern needs
    // eight; e.g. length 13 gives (20 / 8) * 8 = 16, length 3 gives 8.
    return std::max<size_t>(8, (length + 7) / 8 * 8);
}

// memcpy reads eight bytes at any alignment in native byte order; text, bytes and mask are all
// loaded this way, so the comparisons agree.
uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Low byte first; only the low 16 bits of `v` are kept.
void PutU16(std::string& out, size_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Writes all of `data` to `fd`; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
    // write may take fewer bytes than offered: the rest is sent again, and a call cut short by a
    // signal is retried.
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

clsPESignature::clsPESignature() = default;
clsPESignature::~clsPESignature() = default;
clsPESignature::clsPESignature(clsPESignature&&) noexcept = default;
clsPESignature& clsPESignature::operator=(clsPESignature&&) noexcept = default;

void clsPESignature::Fail(int number, std::string description) const {
    last_error_ = {number, std::move(description)};
}

// Drops any pending file and clears deferred_, so EnsureRead will not replace these bytes later;
// Forget makes the next query rebuild its index for the new records.
void clsPESignature::Adopt(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    entries_.clear();
    pending_.reset();
    deferred_ = false;
    raw_ = std::move(bytes);
    raw_size_ = size;
    lazy_ = true;
    ScanRecords();
    Forget();
}

void clsPESignature::ScanRecords() const {
    records_.clear();
    const size_t size = raw_size_;
    // Little-endian 16-bit value at `at`; every caller has checked that two bytes remain.
    auto u16 = [&](size_t at) { return size_t{raw_[at]} | size_t{raw_[at + 1]} << 8; };
    int32_t count = 0;
    // A file shorter than four bytes counts as zero entries; a negative count makes `wanted`
    // negative, so the loop never runs.
    if (size >= 4)
        count = static_cast<int32_t>(static_cast<uint32_t>(raw_[0]) | uint32_t{raw_[1]} << 8 |
                                     uint32_t{raw_[2]} << 16 | uint32_t{raw_[3]} << 24);
    // The count only bounds the loop: entries come from records actually present. A
    // record cut short keeps its name when that is whole, with an empty signature.
    const int32_t wanted = std::min(count, kMaxEntries);
    // Reserving at most size / 4 records keeps a large count in a short file from reserving a
    // million records.
    records_.reserve(static_cast<size_t>(std::clamp<int32_t>(wanted, 0, int32_t(size / 4))));
    size_t at = 4;
    for (int32_t i = 0; i < wanted; ++i) {
        Record r;
        // `at` starts at 4 even when the file is shorter, so min keeps the subtraction from
        // wrapping.
        if (size - std::min(at, size) < 2) break;
        r.name_length = u16(at);
        r.name_offset = at + 2;
        // Compared as a difference so a large length cannot overflow; a name running past the end
        // ends the scan without that record.
        if (size - r.name_offset < r.name_length) break;
        at = r.name_offset + r.name_length;
        // Both the length field and the signature must fit. Otherwise the record keeps signature
        // length 0 and `at` moves to the end, so the next pass stops. Example: size 10, name
        // length 3 at 4: the name is bytes 6 to 8, `at` becomes 9, only one byte remains, so the
        // record gets an empty signature.
        if (size - at >= 2 && size - (at + 2) >= u16(at)) {
            r.signature_length = u16(at);
            r.signature_offset = at + 2;
            at = r.signature_offset + r.signature_length;
        } else {
            at = size;
        }
        records_.push_back(r);
    }
}

// A pending file is read first, so its records become entries. Once decoded into UTF-8 strings the
// raw bytes are freed, and StoredSignature reads entries_ from then on.
void clsPESignature::Materialize() {
    EnsureRead();
    deferred_ = false;
    if (!lazy_) return;
    std::vector<Entry> entries;
    entries.reserve(records_.size());
    for (size_t i = 0; i < records_.size(); ++i)
        entries.push_back({NameAt(i), SignatureAt(i)});
    entries_ = std::move(entries);
    records_ = {};
    raw_.reset();
    raw_size_ = 0;
    lazy_ = false;
}

// A view into raw_ or into entries_; it stays valid only until the next change or load.
std::string_view clsPESignature::StoredSignature(size_t i) const {
    if (!lazy_) return entries_[i].signature;
    const Record& r = records_[i];
    return {reinterpret_cast<const char*>(raw_.get()) + r.signature_offset, r.signature_length};
}

std::string clsPESignature::NameAt(size_t i) const {
    if (!lazy_) return entries_[i].compiler;
    const Record& r = records_[i];
    // The name is decoded again on each call and nothing is cached.
    return AnsiCodec::Default().Decode(std::span(raw_.get() + r.name_offset, r.name_length));
}

std::string clsPESignature::SignatureAt(size_t i) const {
    if (!lazy_) return entries_[i].signature;
    return AnsiCodec::Default().Decode(StoredSignature(i));
}

// Copies the bytes, so the caller's buffer need not outlive the database; memcpy is skipped for an
// empty span, whose data pointer may be null.
void clsPESignature::LoadBytes(std::span<const uint8_t> bytes) {
    last_error_ = {};
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    Adopt(std::move(copy), bytes.size());
}

bool clsPESignature::Load(const std::string& path) {
    last_error_ = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // This returns before anything is cleared, so the entries already held stay.
        if (errno == ENOENT || errno == ENOTDIR) return true;  // no database yet
        const auto e = FileError(errno, false);
        Fail(e.number, e.description);
        return false;
    }
    struct stat st {};
    // A folder can be opened for reading but not read as a file, so it is reported here as an
    // access error.
    if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        Fail(75, "Path/File access error");
        return false;
    }

    // Until the file is read, Size sees a lazy database with no records; EnsureRead fills it on
    // first use.
    entries_.clear();
    records_.clear();
    raw_.reset();
    raw_size_ = 0;
    lazy_ = true;
    Forget();
    pending_.reset(f);
    deferred_ = true;
    // A once_flag cannot be reset, so each Load gets a new one and its own file is read exactly
    // once, even by concurrent queries.
    read_once_ = std::make_unique<std::once_flag>();
    return true;
}

// `expected` is the size fstat reports, or 0. Example: if fstat gives 0, the first fread asks for
// nothing, have == expected holds, and the loop reads the whole file in 4096-byte chunks. After a
// short first read, the loop does not run.
void clsPESignature::ReadPending() const {
    std::FILE* f = pending_.get();
    struct stat st {};
    const size_t expected =
        ::fstat(::fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // The whole file in one go: records are found in memory, and their texts are
    // decoded only when asked for.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(expected);
    size_t have = std::fread(buffer.get(), 1, expected, f);
    std::vector<uint8_t> more;  // what the file grew by since fstat
    uint8_t chunk[4096];
    for (size_t n; have == expected && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        more.insert(more.end(), chunk, chunk + n);
    if (!more.empty()) {
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(have + more.size());
        std::memcpy(grown.get(), buffer.get(), have);
        std::memcpy(grown.get() + have, more.data(), more.size());
        buffer = std::move(grown);
        have += more.size();
    }
    const bool failed = std::ferror(f) != 0;
    // errno is taken before the file is closed, which may change it.
    const int err = errno;
    pending_.reset();
    raw_ = std::move(buffer);
    raw_size_ = have;
    ScanRecords();
    if (failed) {
        // What was read stays; the failure is kept for LastError.
        const auto e = FileError(err, false);
        Fail(e.number, e.description);
    }
}

bool clsPESignature::Load(const std::string& path, Host& host) {
    if (Load(path)) return true;
    host.MessageBox(
        ErrorText(last_error_.number, last_error_.description, "Load", kKindClass, kClassName),
        kDefaultTitle, MsgIcon::None, MsgButtons::Ok);
    return false;
}

bool clsPESignature::Save(const std::string& path) const {
    last_error_ = {};
    const AnsiCodec& codec = AnsiCodec::Default();
    std::string data;
    // Size also reads a pending file, so saving an unread database writes its records. The count
    // goes out as two 16-bit halves, low half first: one 32-bit little-endian integer.
    const auto count = static_cast<uint32_t>(Size());
    PutU16(data, count & 0xFFFF);
    PutU16(data, count >> 16);
    for (size_t i = 0; i < Size(); ++i) {
        for (const std::string& t : {NameAt(i), SignatureAt(i)}) {
            std::string bytes = codec.Encode(t);
            // Example: a 70000-byte name is cut to 65535 bytes and its length written as FF FF.
            if (bytes.size() > kMaxText) bytes.resize(kMaxText);
            PutU16(data, bytes.size());
            data += bytes;
        }
    }

    // A temporary file in the same folder, renamed over the old one once complete.
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the six X characters with a unique name and creates the file, so it needs
    // the writable buffer tmp.data().
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        const auto e = FileError(errno, true);
        Fail(e.number, e.description);
        return false;
    }
    struct stat st {};
    // The new file takes the permission bits of the file it replaces, or 0644 when there is none,
    // instead of those mkstemp gives it.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) {
        // a mode that cannot be set is no reason to fail
    }
    // fsync comes before rename, so the contents are on disk before the name points at them. errno
    // is taken at once, and a close failure counts only when nothing failed before, so the first
    // error is reported.
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // Without a rename the old file is untouched; only the temporary file is removed.
    if (!ok) {
        ::unlink(tmp.c_str());
        const auto e = FileError(err, true);
        Fail(e.number, e.description);
    }
    return ok;
}

bool clsPESignature::Save(const std::string& path, Host& host) const {
    if (Save(path)) return true;
    host.MessageBox(
        ErrorText(last_error_.number, last_error_.description, "Save", kKindClass, kClassName),
        kDefaultTitle, MsgIcon::None, MsgButtons::Ok);
    return false;
}

clsPESignature::Compiled clsPESignature::Compile(std::string_view signature) const {
    Compiled c;
    c.kind = Compiled::Kind::Never;
    // Kind stays Never for an empty signature and for a pattern that is not Valid; Prepare stores
    // it, so such an entry is never compiled again.
    if (signature.empty()) return c;  // would be "*", but an empty signature never matches
    // Nearly every signature is hex digits and "?": those need no pattern parser.
    const bool plain = std::all_of(signature.begin(), signature.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x80 && ch != '*' && ch != '#' && ch != '[' && ch != ']';
    });
    std::unique_ptr<SignaturePattern> pattern;
    // Plain text is compared character by character. A signature with pattern characters goes
    // through SignaturePattern, and only fixed patterns use the pools.
    if (!plain) {
        pattern = std::make_unique<SignaturePattern>(std::string(signature));
        if (!pattern->Valid()) return c;
        if (!pattern->Fixed()) {
            c.kind = Compiled::Kind::General;
            c.general = std::move(pattern);
            return c;
        }
    }
    c.kind = Compiled::Kind::Fixed;
    c.length = static_cast<uint32_t>(pattern ? pattern->FixedLength() : signature.size());
    // Every addition is padded to a multiple of eight, so the current pool size is the next
    // aligned offset.
    c.offset = pool_bytes_.size();
    const size_t padded = PaddedLength(c.length);
    if (pattern) {
        pool_bytes_ += pattern->FixedBytes();
        pool_mask_ += pattern->FixedMask();
    } else {
        pool_bytes_ += signature;
        pool_mask_.append(signature.size(), '\xFF');
        for (size_t k = 0; k < signature.size(); ++k)
            if (signature[k] == '?') pool_bytes_[c.offset + k] = pool_mask_[c.offset + k] = '\0';
    }
    // Zero padding in the mask makes the characters past `length` count for nothing in the last
    // eight-byte comparison.
    pool_bytes_.resize(c.offset + padded, '\0');
    pool_mask_.resize(c.offset + padded, '\0');
    c.head = Load64(pool_bytes_.data() + c.offset);
    c.head_mask = Load64(pool_mask_.data() + c.offset);
    return c;
}

// compiled_ holds offsets into the pools, so both are cleared together; index_ready_ false makes
// the next GetCompiler rebuild everything.
void clsPESignature::Forget() const {
    compiled_.clear();
    buckets_.clear();
    pool_bytes_.clear();
    pool_mask_.clear();
    index_ready_ = false;
}

namespace {
// Upper-case only: a lower-case digit gives -1, and its entry goes to the loose bucket.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The byte that two leading upper-case hex digits spell, or -1.
int LeadingByte(std::string_view text) {
    if (text.size() < 2) return -1;
    const int high = HexDigit(text[0]), low = HexDigit(text[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

// Buckets 0 to 255 are indexed by the leading byte, and one more holds the loose entries. Indices
// are pushed in increasing order, so every bucket is sorted, which the merge in GetCompiler relies
// on. compiled_ starts with every entry Unprepared.
void clsPESignature::BuildIndex() const {
    Forget();
    compiled_.resize(Size());
    buckets_.resize(kLooseBucket + 1);
    for (size_t i = 0; i < Size(); ++i) {
        // Hex digits are literal characters in every signature, plain or pattern.
        const int lead = LeadingByte(StoredSignature(i));
        buckets_[lead < 0 ? kLooseBucket : static_cast<size_t>(lead)].push_back(
            static_cast<uint32_t>(i));
    }
    index_ready_ = true;
}

void clsPESignature::Prepare(size_t i) const {
    if (compiled_[i].kind != Compiled::Kind::Unprepared) return;
    const std::string_view stored = StoredSignature(i);
    // ASCII bytes are the same in ANSI and UTF-8, so they compile as stored; other signatures are
    // decoded to UTF-8 first.
    const bool ascii = std::all_of(stored.begin(), stored.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    compiled_[i] = ascii ? Compile(stored) : Compile(SignatureAt(i));
}

void clsPESignature::AddSignature(const std::string& compiler, const std::string& signature) {
    // Each addition converts a lazy database into entries, appends without checking duplicates,
    // and discards the index.
    Materialize();
    entries_.push_back({compiler, signature});
    Forget();
}

void clsPESignature::RemoveSignature(int index) {
    // Count reads a pending file first, so the check uses the real size; indices count from 1.
    if (index < 1 || index > Count())
        throw std::out_of_range("signature index " + std::to_string(index) + " outside 1 to " +
                                std::to_string(Count()));
    Materialize();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index - 1));
    Forget();
}

bool clsPESignature::MatchFixed(const Compiled& c, std::string_view padded,
                                size_t text_size) const {
    // A text shorter than the pattern cannot start with it.
    if (c.length > text_size) return false;
    // `padded` holds the text and eight zero bytes, so every eight-byte load stays inside.
    if ((Load64(padded.data()) & c.head_mask) != c.head) return false;
    const char* bytes = pool_bytes_.data() + c.offset;
    const char* mask = pool_mask_.data() + c.offset;
    // Example: length 20: the head covers characters 0 to 7, then k = 8 and 16 load 8 to 15 and 16
    // to 23. Mask padding zeroes 20 to 23, and the eight zero bytes added to the text keep the
    // load at 16 inside.
    for (size_t k = 8; k < c.length; k += 8)
        if ((Load64(padded.data() + k) & Load64(mask + k)) != Load64(bytes + k)) return false;
    return true;
}

std::string clsPESignature::GetCompiler(const std::string& entry_text) const {
    // The byte form holds only for ASCII text; any other text is matched as code points by the
    // pattern language.
    const bool ascii = std::all_of(entry_text.begin(), entry_text.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // The lock covers the whole query, because compiled_, buckets_ and the pools are filled as
    // entries are first looked at.
    std::lock_guard lock(prepare_.mutex);
    if (!index_ready_) BuildIndex();  // the entries are filed when first needed
    std::string padded = entry_text;
    padded.append(8, '\0');
    std::u32string wide;
    bool have_wide = false;

    std::string result;
    auto check = [&](size_t i) {
        Prepare(i);
        const Compiled& c = compiled_[i];
        bool match = false;
        if (c.kind == Compiled::Kind::Never) return;
        if (c.kind == Compiled::Kind::Fixed && ascii) {
            match = MatchFixed(c, padded, entry_text.size());
        } else {
            if (!have_wide) {
                wide = Utf8ToCodePoints(entry_text);
                have_wide = true;
            }
            // An entry compiled as Fixed has no pattern of its own, so a non-ASCII text builds one
            // from its signature on each check.
            if (c.general)
                match = c.general->MatchesStart(wide);
            else
                match = SignaturePattern(SignatureAt(i)).MatchesStart(wide);
        }
        if (!match) return;
        const std::string name = NameAt(i);
        // A plain substring search: with "UPX 0.89" already in the answer, a later entry named
        // "UPX" adds nothing, so database order decides which names appear.
        if (result.find(name) != std::string::npos) return;
        result += " / ";
        result += name;
    };
    // A text that does not start with a byte's two digits may match any entry; one
    // that does can only match the entries filed under that byte and the loose ones.
    // Either way the entries are checked in database order.
    const int lead = ascii ? LeadingByte(entry_text) : -1;
    if (lead < 0) {
        for (size_t i = 0; i < Size(); ++i)
            check(i);
    } else {
        const std::vector<uint32_t>& filed = buckets_[static_cast<size_t>(lead)];
        const std::vector<uint32_t>& loose = buckets_[kLooseBucket];
        size_t a = 0, b = 0;
        while (a < filed.size() || b < loose.size()) {
            if (b == loose.size() || (a < filed.size() && filed[a] < loose[b]))
                check(filed[a++]);
            else
                check(loose[b++]);
        }
    }
    // substr(3) drops the " / " before the first name.
    return result.empty() ? kUnknownCompiler : result.substr(3);
}

void clsPESignature::GetInfo(int index, std::string& compiler, std::string& signature) const {
    if (index < 1 || index > Count()) {
        compiler.clear();
        signature.clear();
        return;
    }
    // The 1-based index is turned into the 0-based position NameAt and SignatureAt use.
    compiler = NameAt(static_cast<size_t>(index) - 1);
    signature = SignatureAt(static_cast<size_t>(index) - 1);
}

std::string EntryText(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Two characters per byte, so the length is known in advance.
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
        out += HexPadded(b, 2);
    return out;
}

std::string DefaultSignatureFile(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        // Without /proc/self/exe the path comes from argv0 made absolute. With neither, the path
        // is empty and SignatureFileFor gives the bare "sigs.dat", relative to the current folder.
        exe = argv0 ? fs::absolute(fs::path(argv0), ec) : fs::path();
        if (ec) exe.clear();
    }
    return SignatureFileFor(exe.string());
}

std::string UserSignatureFile() {
    namespace fs = std::filesystem;
    fs::path base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only absolute values are taken; XDG_DATA_HOME wins over HOME.
    if (data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".local" / "share";
    }
    return base.empty() ? std::string() : (base / "ostrel" / kSignatureFileName).string();
}

std::string SignatureFileFor(const std::string& exePath) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(exePath).parent_path();
    const fs::path beside = dir / kSignatureFileName;
    const fs::path shared = dir / ".." / "share" / "ostrel" / kSignatureFileName;
    const std::string user = UserSignatureFile();
    std::error_code ec;
    // The file beside the program wins whatever its kind; the user and installed copies must be
    // regular files. The installed path is normalized to drop its "..".
    if (fs::exists(beside, ec)) return beside.string();
    if (!user.empty() && fs::is_regular_file(user, ec)) return user;
    if (fs::is_regular_file(shared, ec)) return shared.lexically_normal().string();
    // With no file anywhere the name beside the program is returned; Load then finds nothing and
    // starts empty.
    return beside.string();
}

std::string SignatureSaveFile(const std::string& loadPath) {
    namespace fs = std::filesystem;
    const fs::path path(loadPath);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Saving renames a new file over the old one: the folder must take new files.
    if (::access(dir.c_str(), W_OK) == 0 && (!exists || ::access(path.c_str(), W_OK) == 0))
        return loadPath;
    const std::string user = UserSignatureFile();
    // With no user folder known, `loadPath` comes back, and Save will report its own failure.
    if (user.empty()) return loadPath;
    // Errors creating the folder are ignored; Save reports any that matter.
    fs::create_directories(fs::path(user).parent_path(), ec);
    return user;
}

}  // namespace ostrel
