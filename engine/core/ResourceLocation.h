// Where a resource of a loaded file lies: the record every format reader with
// resources offers by resource position (1-based, the number after the last "r"
// of a resource node's key). The resource viewer copies the bytes through it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

struct ResourceLocation {
    int32_t type = 0;    // type number; 0 for a type given by name
    std::string name;    // name text as resources are looked up by it ("1", "MAINICON")
    int64_t size = 0;    // bytes
    int64_t offset = 0;  // file offset of the data; 0 when the format gives none (LE, LX)
    std::optional<uint16_t> language;   // language ID where the format stores one (PE, .res)
    std::optional<uint32_t> code_page;  // code page where the format stores one (PE)
    // Set by Languages: the text the viewer lists the language by, and the number
    // LocateLanguage finds it again by.
    std::string language_text = "Standard";
    int32_t item = 0;
};

// How the strings of a string-table block are stored: a 16-bit length and 16-bit
// characters (PE and compiled resource files), or an 8-bit length and 8-bit
// characters (NE, LE and LX files).
enum class StringLayout { Wide, Narrow };

// How accelerator entries are stored: 8 bytes (flags word, key word, command word,
// padding word: PE and compiled resource files) or 5 bytes (flags byte, key word,
// command word: NE files; the last entry is flagged 0x80).
enum class AcceleratorLayout { Wide, Narrow };

// How the describers read the resources of a format.
struct ResourceConventions {
    StringLayout strings = StringLayout::Narrow;
    AcceleratorLayout accelerators = AcceleratorLayout::Wide;
    bool menus = false;  // menus are described (else their text pane stays empty)
};

class ResourceLocator {
  public:
    virtual ~ResourceLocator() = default;

    virtual int LocatorCount() const = 0;
    // The resource at `position` (1-based); nothing for a position outside the list.
    virtual std::optional<ResourceLocation> LocateResource(int position) const = 0;

    // The first resource, counting from position 1, whose type number is `type` and
    // whose name text is `name` exactly (case-sensitive). The resources of a type
    // are indexed by name on its first look-up (icon groups look up each member).
    virtual std::optional<ResourceLocation> LocateResourceByTypeAndName(
        int32_t type, std::string_view name) const;

    // Whether the resources of a leaf have a language level of their own, numbered
    // 1, 2, ... within the leaf (the viewer captions its drop-down with their
    // number); else a leaf is one resource in one language.
    virtual bool NumbersLanguages() const { return false; }
    // The languages of the leaf at `leaf_position`, in stored order, each with its
    // `language_text` and `item`. One entry "Standard" by default, `item` the leaf
    // position (also for a position outside the list, then without data). A
    // format with a language level may leave `name` empty: it is the leaf's.
    virtual std::vector<ResourceLocation> Languages(int leaf_position) const;
    // The resource of a language of the leaf, by the `item` Languages gave it.
    virtual std::optional<ResourceLocation> LocateLanguage(int leaf_position, int item) const {
        (void)leaf_position;
        return LocateResource(item);
    }

    // The block number of a string table at `leaf_position`: the number the
    // resource is named by; nothing when its name is not a number.
    virtual std::optional<int32_t> StringBlock(int leaf_position) const;

    virtual ResourceConventions Conventions() const { return {}; }
    // Whether the locations give where the data lie in the file (LE and LX files
    // give no offset: their resources are shown without data).
    virtual bool LocatesData() const { return true; }

  protected:
    // Readers call it when they read another file: the look-up index goes.
    void ForgetLocations() { by_type_and_name_.clear(); }

  private:
    // type -> name text -> position of its first resource
    mutable std::map<int32_t, std::unordered_map<std::string, int>> by_type_and_name_;
};

// The whole text is a decimal number (the name of a resource named by number).
std::optional<int32_t> DecimalName(std::string_view text);

}  // namespace ostrel
