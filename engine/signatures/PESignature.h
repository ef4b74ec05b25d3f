// The signature database: compiler and packer names with patterns over the
// hexadecimal text of the bytes at a program's entry point, kept in sigs.dat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class clsPESignature {
public:
    // Replaces the entries with the contents of the file at `path`; nothing happens
    // when it does not exist.
    bool Load(const std::string& path);
    // Writes every entry to `path`, replacing the file.
    bool Save(const std::string& path) const;
    void AddSignature(const std::string& compiler, const std::string& signature);
    // Removes entry `index` (1 to Count).
    void RemoveSignature(int index);
    // The names of all entries matching `entry_text`, joined by " / ", or "<unknown>".
    std::string GetCompiler(const std::string& entry_text) const;
    // Entry `index` (1 to Count).
    void GetInfo(int index, std::string& compiler, std::string& signature) const;
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        std::string compiler;
        std::string signature;
    };
    std::vector<Entry> entries_;
};

// The entry text of the bytes at an entry point: two upper-case hex digits per byte.
std::string EntryText(const std::vector<uint8_t>& bytes);

}  // namespace ostrel
