// What made a PE file: compilers, linkers, runtimes, packers, protectors and
// installers, each named with the evidence for the verdict. Most verdicts come
// from a table of rules (section names, byte strings in bounded windows, imports,
// magic in the overlay); the Rich header and the .NET metadata add their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteView.h"
#include "core/DetailList.h"

namespace ostrel {

class clsPE_Info;

struct DetectionRule {
    const char* kind = "";  // "Compiler", "Language", "Packer", "Protector", "Installer"
    const char* name = "";
    // Section names; a trailing '*' matches every name with that start.
    std::vector<std::string_view> sections;
    // Byte strings, searched in the sections named by `string_sections` (the first
    // kSearchWindow bytes of each), or in the first kSearchWindow bytes of the file
    // when none are named.
    std::vector<std::string_view> strings;
    std::vector<std::string_view> string_sections;
    // Imported modules ("msvbvm60.dll") or functions ("module!function"), any case.
    std::vector<std::string_view> imports;
    // Byte strings within the first kOverlayWindow bytes of the overlay.
    std::vector<std::string_view> overlay;
    // A COFF symbol table behind the image (PointerToSymbolTable and NumberOfSymbols
    // set): GNU ld keeps one, Microsoft's linker never writes one into an image.
    bool coff_symbols = false;
    // Distinct conditions that must hold (one section, string, import or magic each).
    int min_hits = 1;
    // A version read behind the first match of this string ("go1." gives "1.21.3").
    std::string_view version_after;
    // Packers and protectors: the entropy of the entry point's section and where the
    // entry point lies are added as supporting evidence.
    bool packer = false;
};

inline constexpr int64_t kSearchWindow = 8 << 20;
inline constexpr int64_t kSearchBudget = 2 * kSearchWindow;
inline constexpr int64_t kOverlayWindow = 64 << 10;
inline constexpr double kPackedEntropy = 7.0;

const std::vector<DetectionRule>& DetectionRules();

struct Detection {
    std::string kind;
    std::string name;
    std::string version;
    std::string evidence;
    std::vector<ByteRange> ranges;
};

// Evaluates the rules and the Rich header and .NET checks on the loaded file.
std::vector<Detection> DetectToolchain(const clsPE_Info& pe, ByteView file);
// The same for one rule (the rest of the engine's input is the same).
bool MatchRule(const DetectionRule& rule, const clsPE_Info& pe, ByteView file, Detection& out);

}  // namespace ostrel
