// The signature database: compiler and packer names with patterns over the
// hexadecimal text of the bytes at a program's entry point, kept in sigs.dat.
//
// sigs.dat, all integers little-endian: a 32-bit signed count, then that many records
// of a 16-bit name length, the name, a 16-bit signature length and the signature. The
// texts are 8-bit characters of the ANSI code page (Windows-1252); in memory they are
// UTF-8. Signatures use the language of SignaturePattern.h; an entry matches an entry
// text when the text starts with something its signature matches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Host;
class SignaturePattern;

inline constexpr const char* kSignatureFileName = "sigs.dat";
inline constexpr const char* kUnknownCompiler = "<unknown>";

// Why reading or writing sigs.dat failed, as the error report states it.
struct SignatureFileError {
    int number = 0;
    std::string description;
};

class clsPESignature {
  public:
    // More entries than this are not read from a file (a real database holds thousands).
    static constexpr int kMaxEntries = 1'000'000;

    clsPESignature();
    ~clsPESignature();
    clsPESignature(clsPESignature&&) noexcept;
    clsPESignature& operator=(clsPESignature&&) noexcept;

    // Replaces the entries with the contents of the file at `path`; nothing happens
    // when it does not exist. A damaged file gives the records it holds completely (a
    // record cut short keeps its name when that is whole, with an empty signature).
    // Returns false when the file could not be read; the entries read before the
    // failure stay. The overload with a host shows the failure in the error box.
    bool Load(const std::string& path);
    bool Load(const std::string& path, Host& host);
    // As Load, from the bytes of a sigs.dat file.
    void LoadBytes(std::span<const uint8_t> bytes);
    // Writes every entry to `path`, replacing the file in one step: the new contents
    // go to a temporary file beside it that is then renamed over it, so a failure
    // leaves the old file as it was. Texts longer than 65535 bytes are cut there.
    bool Save(const std::string& path) const;
    bool Save(const std::string& path, Host& host) const;
    // Why the last Load or Save failed (number 0 after a success).
    const SignatureFileError& LastError() const { return last_error_; }

    void AddSignature(const std::string& compiler, const std::string& signature);
    // Removes entry `index` (1 to Count); any other index throws std::out_of_range,
    // which the calling command reports.
    void RemoveSignature(int index);
    // The names of all entries matching `entry_text`, joined by " / ", or "<unknown>".
    // An entry whose name already occurs in the answer (also as part of a longer
    // name) adds nothing.
    std::string GetCompiler(const std::string& entry_text) const;
    // Entry `index` (1 to Count); outside that range both texts become empty.
    void GetInfo(int index, std::string& compiler, std::string& signature) const;
    int Count() const { return static_cast<int>(Size()); }

  private:
    struct Entry {
        std::string compiler;
        std::string signature;
    };
    // Where a record's two texts lie in `raw_`: a database as read, not yet changed,
    // keeps its file's bytes and decodes a text only when it is asked for.
    struct Record {
        size_t name_offset = 0, name_length = 0;
        size_t signature_offset = 0, signature_length = 0;
    };
    // A signature prepared for matching. Most signatures are plain hex digits and "?":
    // they become bytes and a mask compared eight characters at a time.
    struct Compiled {
        enum class Kind : uint8_t { Unprepared, Never, Fixed, General } kind = Kind::Unprepared;
        uint32_t length = 0;               // Fixed: characters to compare
        size_t offset = 0;                 // Fixed: position in the pools, a multiple of 8
        uint64_t head = 0, head_mask = 0;  // Fixed: the first eight characters
        std::unique_ptr<SignaturePattern> general;
    };
    // Entries whose signature starts with two upper-case hex digits (literal characters
    // in the pattern language) can only match a text starting with the same two: they
    // are filed under that byte.
    // Every other entry is checked for every text.
    static constexpr size_t kLooseBucket = 256;

    // Takes the `size` bytes of a sigs.dat file as the database.
    void Adopt(std::unique_ptr<uint8_t[]> bytes, size_t size);
    // Finds the records in raw_.
    void ScanRecords() const;
    // A file opened by Load is read when its entries are first needed: a program that
    // never asks (a tree of a file's structure) reads nothing.
    void EnsureRead() const {
        if (deferred_) std::call_once(*read_once_, [this] { ReadPending(); });
    }
    void ReadPending() const;
    // Turns the records of a database as read into entries, before a change.
    void Materialize();
    size_t Size() const {
        EnsureRead();
        return lazy_ ? records_.size() : entries_.size();
    }
    std::string NameAt(size_t i) const;
    std::string SignatureAt(size_t i) const;
    // The signature's stored characters: ANSI bytes as read, or UTF-8 after a change.
    // The two agree on ASCII, which is all the filing and the plain form look at.
    std::string_view StoredSignature(size_t i) const;
    Compiled Compile(std::string_view signature) const;
    // Files every entry into its bucket; entries are compiled when first looked at.
    void BuildIndex() const;
    void Prepare(size_t i) const;
    void Forget() const;
    bool MatchFixed(const Compiled& c, std::string_view padded, size_t text_size) const;
    void Fail(int number, std::string description) const;

    std::vector<Entry> entries_;
    mutable std::unique_ptr<uint8_t[]> raw_;
    mutable size_t raw_size_ = 0;
    mutable std::vector<Record> records_;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    mutable std::unique_ptr<std::FILE, FileCloser> pending_;  // opened, not yet read
    bool deferred_ = false;                                   // entries come from pending_
    std::unique_ptr<std::once_flag> read_once_;
    bool lazy_ = false;  // the entries are records_ over raw_ (entries_ is empty)
    // Prepared on the first query (a program that asks none pays nothing).
    mutable std::vector<Compiled> compiled_;  // one per entry once index_ready_
    mutable std::vector<std::vector<uint32_t>> buckets_;
    mutable std::string pool_bytes_, pool_mask_;
    mutable bool index_ready_ = false;
    mutable SignatureFileError last_error_;
    // Queries may come from several threads at once (a load on its worker, a view in
    // the window): a query prepares what it needs and matches under this lock.
    // Changes of the entries are the owner's, made while nobody queries.
    struct PrepareLock {
        std::mutex mutex;
        PrepareLock() = default;
        PrepareLock(PrepareLock&&) noexcept {}
        PrepareLock& operator=(PrepareLock&&) noexcept { return *this; }
    };
    mutable PrepareLock prepare_;
};

// The entry text of the bytes at an entry point: two upper-case hex digits per byte.
std::string EntryText(const std::vector<uint8_t>& bytes);

// sigs.dat of the running program (found through /proc/self/exe, else through `argv0`),
// see SignatureFileFor.
std::string DefaultSignatureFile(const char* argv0 = nullptr);

// The sigs.dat the program `exePath` reads: the one beside it (a build folder or a
// portable copy); else the user's own copy (UserSignatureFile); else the installed one
// in ../share/ostrel relative to the program's folder; else (none exists) the name
// beside the program.
std::string SignatureFileFor(const std::string& exePath);
// The user's own sigs.dat: $XDG_DATA_HOME/ostrel/sigs.dat, or
// ~/.local/share/ostrel/sigs.dat; empty when neither variable names a folder.
std::string UserSignatureFile();
// Where changes to the database read from `loadPath` are saved: that file when its
// folder lets us replace it, else (an installed, read-only database) the user's own
// copy, whose folder is created; from then on the program reads that copy.
std::string SignatureSaveFile(const std::string& loadPath);

}  // namespace ostrel
