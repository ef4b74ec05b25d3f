// 8-bit names read from files, decoded with the code page the user chose
// (Windows-1252 by default) into UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel {

class AnsiCodec {
  public:
    // `code_page` is an ICU converter name or a Windows code-page number ("1252", "932");
    // an unknown name falls back to Windows-1252.
    explicit AnsiCodec(const std::string& code_page = "windows-1252");
    ~AnsiCodec();
    AnsiCodec(const AnsiCodec&) = delete;
    AnsiCodec& operator=(const AnsiCodec&) = delete;

    // Every byte becomes text, NULs included.
    std::string Decode(std::span<const uint8_t> bytes) const;
    std::string Decode(std::string_view bytes) const {
        return Decode(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // UTF-8 text back to the code page's bytes; a character the code page cannot
    // hold becomes "?". Text decoded with the same codec comes back byte for byte.
    std::string Encode(std::string_view utf8) const;
    const std::string& Name() const {
        Prepare();
        return name_;
    }

    static const AnsiCodec& Default();

  private:
    // Opens the converter and fills the tables, once, on the first text that needs
    // them: most names in a file are ASCII, and a program that reads only those never
    // loads a converter.
    void Prepare() const;

    std::string requested_;
    bool ascii_same_ = false;  // ASCII decodes to itself without preparing
    mutable std::once_flag prepared_;
    mutable std::string name_;
    mutable bool single_byte_ = true;
    mutable std::array<std::string, 256> table_;           // single-byte code pages
    mutable std::unordered_map<uint32_t, uint8_t> bytes_;  // code point -> byte, single-byte pages
};

}  // namespace ostrel
