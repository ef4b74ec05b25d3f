// A small PE32 / PE32+ image builder for the tests: headers, a code section, a
// data section that collects the tables (imports, exports, debug directory,
// version resource), extra sections and a certificate behind the sections.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TestSupport.h"

namespace ostrel::test {

class PeBuilder {
  public:
    // Fixed layout: headers up to 0x400, ".text" at RVA 0x1000 (file 0x400, 0x200
    // bytes), ".rdata" at RVA 0x2000 (file 0x600) holding every table, then the
    // extra sections, then the certificate.
    static constexpr uint32_t kHeaderSize = 0x400;
    static constexpr uint32_t kCodeRva = 0x1000, kCodeRaw = 0x400, kCodeSize = 0x200;
    static constexpr uint32_t kDataRva = 0x2000, kDataRaw = 0x600;

    struct Section {
        std::string name;  // up to 8 bytes
        uint32_t va = 0, vsize = 0;
        Bytes data;
        uint32_t characteristics = 0x40000040;
    };
    using Function = std::variant<std::string, uint16_t>;  // by name or by ordinal
    struct Import {
        std::string module;
        std::vector<Function> functions;
        bool lookup_table = true;  // OriginalFirstThunk present
    };

    bool pe64 = false;
    uint16_t machine = 0x14C;
    uint32_t time_date_stamp = 0;
    uint16_t characteristics = 0x0102;
    uint8_t linker_major = 6, linker_minor = 0;
    uint32_t entry = kCodeRva;
    uint64_t image_base = 0x400000;
    uint16_t os_major = 4, os_minor = 0, image_major = 0, image_minor = 0;
    uint16_t subsystem_major = 4, subsystem_minor = 0;
    uint32_t size_of_image = 0x4000, checksum = 0;
    uint16_t subsystem = 3, dll_characteristics = 0;
    uint32_t rva_count = 16;
    uint32_t lfanew = 0x80;
    bool code_section = true;
    Bytes code = Bytes(kCodeSize, 0x90);
    Bytes data;                                              // contents of ".rdata"
    std::vector<Section> extra;                              // behind ".rdata"
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> dirs;  // index -> (va, size)
    Bytes certificate;  // behind the sections; sets directory 4

    static uint32_t DataOffset(uint32_t rva) { return rva - kDataRva + kDataRaw; }
    uint32_t Width() const { return pe64 ? 8 : 4; }

    // Appends a blob to ".rdata" and returns its RVA.
    uint32_t Add(const Bytes& blob, uint32_t align = 4) {
        while (data.size() % align)
            data.push_back(0);
        const uint32_t rva = kDataRva + static_cast<uint32_t>(data.size());
        data.insert(data.end(), blob.begin(), blob.end());
        return rva;
    }
    uint32_t AddString(std::string_view s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return Add(b, 2);
    }
    uint32_t NextRva(uint32_t align = 4) const {
        return kDataRva + static_cast<uint32_t>((data.size() + align - 1) / align * align);
    }
    void SetDir(uint32_t index, uint32_t va, uint32_t size) { dirs[index] = {va, size}; }

    Bytes Thunks(const std::vector<uint64_t>& values) const {
        Bytes b((values.size() + 1) * Width(), 0);
        for (size_t i = 0; i < values.size(); ++i)
            for (uint32_t k = 0; k < Width(); ++k)
                b[i * Width() + k] = static_cast<uint8_t>(values[i] >> (8 * k));
        return b;
    }

    // An address-sized value (4 bytes in PE32, 8 in PE32+) at `off`.
    void PutWord(Bytes& b, size_t off, uint64_t value) const {
        Put32(b, off, static_cast<uint32_t>(value));
        if (pe64) Put32(b, off + 4, static_cast<uint32_t>(value >> 32));
    }

    // A TLS directory (data directory 9) whose callback array holds `callbacks`
    // (VAs) and then a zero entry, the array added last; returns the array's RVA.
    uint32_t AddTls(const std::vector<uint64_t>& callbacks, uint32_t zero_fill = 0x10,
                    uint32_t characteristics = 0x00300000) {
        Bytes dir(4 * Width() + 8, 0);
        const uint32_t dir_rva = Add(dir, 8);
        const uint32_t array = Add(Thunks(callbacks), 8);
        const size_t at = DataOffset(dir_rva) - kDataRaw;
        PutWord(data, at, image_base + kDataRva + 0x100);  // StartAddressOfRawData
        PutWord(data, at + Width(), image_base + kDataRva + 0x110);
        PutWord(data, at + 2 * Width(), image_base + kDataRva + 0x120);  // AddressOfIndex
        PutWord(data, at + 3 * Width(), image_base + array);
        Put32(data, at + 4 * Width(), zero_fill);
        Put32(data, at + 4 * Width() + 4, characteristics);
        SetDir(9, dir_rva, static_cast<uint32_t>(dir.size()));
        return array;
    }

    void AddImports(const std::vector<Import>& modules) {
        const uint64_t ordinal_flag = pe64 ? uint64_t{1} << 63 : uint64_t{1} << 31;
        std::vector<std::pair<uint32_t, uint32_t>> thunks;  // (lookup, address)
        std::vector<uint32_t> names;
        for (const Import& m : modules) {
            std::vector<uint64_t> values;
            for (const Function& f : m.functions) {
                if (const auto* name = std::get_if<std::string>(&f)) {
                    Bytes hint_name{0x01, 0x00};
                    hint_name.insert(hint_name.end(), name->begin(), name->end());
                    hint_name.push_back(0);
                    values.push_back(Add(hint_name, 2));
                } else {
                    values.push_back(ordinal_flag | std::get<uint16_t>(f));
                }
            }
            names.push_back(AddString(m.module));
            const uint32_t lookup = m.lookup_table ? Add(Thunks(values), 8) : 0;
            thunks.emplace_back(lookup, Add(Thunks(values), 8));
        }
        Bytes descriptors((modules.size() + 1) * 20, 0);
        for (size_t i = 0; i < modules.size(); ++i) {
            Put32(descriptors, i * 20, thunks[i].first);
            Put32(descriptors, i * 20 + 12, names[i]);
            Put32(descriptors, i * 20 + 16, thunks[i].second);
        }
        SetDir(1, Add(descriptors), static_cast<uint32_t>(descriptors.size()));
    }

    // Delay-load descriptors (directory 13), one per module, with a name table and
    // an address table. `va_form` stores the old form: Attributes 0 and every
    // address (names, tables, name-table entries) as a VA.
    void AddDelayImports(const std::vector<Import>& modules, bool va_form = false) {
        const uint64_t ordinal_flag = pe64 ? uint64_t{1} << 63 : uint64_t{1} << 31;
        const uint64_t shift = va_form ? image_base : 0;
        Bytes descriptors((modules.size() + 1) * 32, 0);
        for (size_t i = 0; i < modules.size(); ++i) {
            std::vector<uint64_t> values;
            for (const Function& f : modules[i].functions) {
                if (const auto* name = std::get_if<std::string>(&f)) {
                    Bytes hint_name{0x02, 0x00};
                    hint_name.insert(hint_name.end(), name->begin(), name->end());
                    hint_name.push_back(0);
                    values.push_back(Add(hint_name, 2) + shift);
                } else {
                    values.push_back(ordinal_flag | std::get<uint16_t>(f));
                }
            }
            const uint32_t name = AddString(modules[i].module);
            const uint32_t names = Add(Thunks(values), 8);
            const uint32_t addresses = Add(Thunks(values), 8);
            Put32(descriptors, i * 32, va_form ? 0 : 1);
            Put32(descriptors, i * 32 + 4, static_cast<uint32_t>(name + shift));
            Put32(descriptors, i * 32 + 12, static_cast<uint32_t>(addresses + shift));
            Put32(descriptors, i * 32 + 16, static_cast<uint32_t>(names + shift));
        }
        SetDir(13, Add(descriptors), static_cast<uint32_t>(descriptors.size()));
    }

    // Slots with their RVAs; names with the 0-based slot each points to.
    void AddExports(uint32_t base, const std::vector<uint32_t>& slots,
                    const std::vector<std::pair<std::string, uint16_t>>& names) {
        Bytes functions;
        for (uint32_t rva : slots)
            Put32(functions, functions.size(), rva);
        const uint32_t functions_rva = slots.empty() ? 0 : Add(functions);
        Bytes name_rvas, ordinals;
        for (const auto& [name, slot] : names) {
            Put32(name_rvas, name_rvas.size(), AddString(name));
            Put16(ordinals, ordinals.size(), slot);
        }
        const uint32_t names_rva = names.empty() ? 0 : Add(name_rvas);
        const uint32_t ordinals_rva = names.empty() ? 0 : Add(ordinals);
        Bytes dir(40, 0);
        Put32(dir, 12, AddString("test.dll"));
        Put32(dir, 16, base);
        Put32(dir, 20, static_cast<uint32_t>(slots.size()));
        Put32(dir, 24, static_cast<uint32_t>(names.size()));
        Put32(dir, 28, functions_rva);
        Put32(dir, 32, names_rva);
        Put32(dir, 36, ordinals_rva);
        SetDir(0, Add(dir), 40);
    }

    // One 28-byte debug entry of `type` whose data is `payload` (in ".rdata").
    Bytes DebugEntry(uint32_t type, const Bytes& payload) {
        const uint32_t rva = Add(payload);
        Bytes e(28, 0);
        Put32(e, 12, type);
        Put32(e, 16, static_cast<uint32_t>(payload.size()));
        Put32(e, 20, rva);
        Put32(e, 24, DataOffset(rva));
        return e;
    }
    // The entries one after the other; the directory's Size is `size` (default: all).
    void AddDebug(const std::vector<Bytes>& entries, uint32_t size = 0) {
        Bytes all;
        for (const Bytes& e : entries)
            all.insert(all.end(), e.begin(), e.end());
        all.resize(all.size() + 28, 0);  // an empty entry ends the list
        SetDir(6, Add(all), size ? size : static_cast<uint32_t>(entries.size() * 28));
    }

    // A resource directory with one version resource (type 16, name 1, language
    // 0x409) whose fixed block holds these fields.
    void AddVersion(uint32_t file_type, uint32_t subtype = 0, uint32_t flags = 0,
                    uint32_t version_ms = 0x00010002, uint32_t version_ls = 0x00030004,
                    uint32_t flags_mask = 0x3F) {
        const uint32_t base = NextRva();
        Bytes r(88 + 92, 0);
        auto table = [&r](size_t at, uint32_t id, uint32_t target) {
            Put16(r, at + 14, 1);  // one id entry
            Put32(r, at + 16, id);
            Put32(r, at + 20, target);
        };
        table(0, 16, 0x80000000u | 24);
        table(24, 1, 0x80000000u | 48);
        table(48, 0x409, 72);
        Put32(r, 72, base + 88);  // data entry: RVA, size
        Put32(r, 76, 92);
        Put16(r, 88, 92);  // VS_VERSIONINFO: wLength, wValueLength, wType, key
        Put16(r, 90, 52);
        const std::string key = "VS_VERSION_INFO";
        for (size_t i = 0; i < key.size(); ++i)
            Put16(r, 94 + 2 * i, static_cast<uint8_t>(key[i]));
        const uint32_t fixed[13] = {0xFEEF04BD, 0x10000,    version_ms, version_ls, version_ms,
                                    version_ls, flags_mask, flags,      0x40004,    file_type,
                                    subtype,    0,          0};
        for (int i = 0; i < 13; ++i)
            Put32(r, 128 + 4 * i, fixed[i]);
        SetDir(2, Add(r), static_cast<uint32_t>(r.size()));
    }

    Bytes Build() const {
        std::vector<Section> sections;
        if (code_section) sections.push_back({".text", kCodeRva, kCodeSize, code, 0x60000020});
        if (!data.empty()) {
            sections.push_back(
                {".rdata", kDataRva, static_cast<uint32_t>(data.size()), data, 0x40000040});
        }
        sections.insert(sections.end(), extra.begin(), extra.end());

        Bytes b = Mz(static_cast<int32_t>(lfanew), "PE\0\0", kHeaderSize);
        const size_t coff = lfanew + 4, opt = lfanew + 24;
        const uint32_t header = pe64 ? 112 : 96;
        Put16(b, coff, machine);
        Put16(b, coff + 2, static_cast<uint16_t>(sections.size()));
        Put32(b, coff + 4, time_date_stamp);
        Put16(b, coff + 16, static_cast<uint16_t>(header + 8 * rva_count));  // table behind
        Put16(b, coff + 18, characteristics);
        Put16(b, opt, pe64 ? 0x20B : 0x10B);
        b[opt + 2] = linker_major;
        b[opt + 3] = linker_minor;
        Put32(b, opt + 16, entry);
        if (pe64) {
            Put32(b, opt + 24, static_cast<uint32_t>(image_base));
            Put32(b, opt + 28, static_cast<uint32_t>(image_base >> 32));
        } else {
            Put32(b, opt + 28, static_cast<uint32_t>(image_base));
        }
        Put32(b, opt + 32, 0x1000);
        Put32(b, opt + 36, 0x200);
        Put16(b, opt + 40, os_major);
        Put16(b, opt + 42, os_minor);
        Put16(b, opt + 44, image_major);
        Put16(b, opt + 46, image_minor);
        Put16(b, opt + 48, subsystem_major);
        Put16(b, opt + 50, subsystem_minor);
        Put32(b, opt + 56, size_of_image);
        Put32(b, opt + 60, kHeaderSize);
        Put32(b, opt + 64, checksum);
        Put16(b, opt + 68, subsystem);
        Put16(b, opt + 70, dll_characteristics);
        Put32(b, opt + header - 4, rva_count);
        const size_t first_dir = opt + header;
        auto directories = dirs;
        size_t raw = kHeaderSize;
        std::vector<size_t> raw_at;
        for (const Section& s : sections) {
            raw_at.push_back(raw);
            raw += (s.data.size() + 0x1FF) / 0x200 * 0x200;
        }
        if (!certificate.empty())
            directories[4] = {static_cast<uint32_t>(raw),
                              static_cast<uint32_t>(certificate.size())};
        for (const auto& [index, entry] : directories) {
            if (index >= rva_count) continue;
            Put32(b, first_dir + 8 * index, entry.first);
            Put32(b, first_dir + 8 * index + 4, entry.second);
        }
        const size_t table = first_dir + 8 * size_t{rva_count};
        for (size_t i = 0; i < sections.size(); ++i) {
            const Section& s = sections[i];
            const size_t at = table + 40 * i;
            PutText(b, at, s.name.substr(0, 8));
            Put32(b, at + 8, s.vsize);
            Put32(b, at + 12, s.va);
            Put32(b, at + 16, static_cast<uint32_t>((s.data.size() + 0x1FF) / 0x200 * 0x200));
            Put32(b, at + 20, static_cast<uint32_t>(raw_at[i]));
            Put32(b, at + 36, s.characteristics);
        }
        b.resize(std::max(b.size(), size_t{kHeaderSize}));
        for (size_t i = 0; i < sections.size(); ++i) {
            b.resize(raw_at[i] + (sections[i].data.size() + 0x1FF) / 0x200 * 0x200, 0);
            std::copy(sections[i].data.begin(), sections[i].data.end(), b.begin() + raw_at[i]);
        }
        b.insert(b.end(), certificate.begin(), certificate.end());
        return b;
    }
};

}  // namespace ostrel::test
