// The records of PE files: read from the PE reader's own records where it keeps
// them, from the views for the rest.
#include <algorithm>
#include <cstdlib>

#include "Analysis.h"
#include "Records.h"
#include "core/LittleEndian.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"
#include "pe/Tls.h"
#include "resources/VersionText.h"

namespace ostrel::python {

namespace {

const clsPE_Info* PeOf(Analysis& a) {
    const Context& ctx = a.ctx();
    if (ctx.file.GetFileType() != fmt::kPE || !ctx.pe || !ctx.file.HasImage()) return nullptr;
    return ctx.pe.get();
}

ByteView FileOf(Analysis& a) {
    return a.ctx().file.View();
}

int64_t PeHeaderOffset(const clsPE_Info& pe) {
    return pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize;
}

Value Sections(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    std::vector<Record> out;
    const int64_t file_size = FileOf(a).Size();
    for (int i = 1; i <= pe->SectionsRead(); ++i) {
        const SectionRecord* s = pe->Section(i);
        if (!s) continue;
        const std::span<const uint8_t> raw(s->raw);
        Record r("Section");
        r.Set("name", s->name)
            .Set("virtual_size", UInt(s->virtual_size))
            .Set("virtual_address", UInt(s->virtual_address))
            .Set("size_of_raw_data", UInt(s->size_of_raw_data))
            .Set("pointer_to_raw_data", UInt(s->pointer_to_raw_data))
            .Set("pointer_to_relocations", UInt(Le32(raw, 24)))
            .Set("pointer_to_linenumbers", UInt(Le32(raw, 28)))
            .Set("number_of_relocations", UInt(Le16(raw, 32)))
            .Set("number_of_linenumbers", UInt(Le16(raw, 34)))
            .Set("characteristics", UInt(s->characteristics));
        const int64_t header = pe->SectionTableOffset() + (i - 1) * pe::kSectionHeaderSize;
        r.AddRange(header, std::min<int64_t>(pe::kSectionHeaderSize, file_size - header));
        const int64_t data = s->pointer_to_raw_data;
        if (data < file_size)
            r.AddRange(data, std::min<int64_t>(s->size_of_raw_data, file_size - data));
        out.push_back(std::move(r));
    }
    return out;
}

Value Imports(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    const ByteView file = FileOf(a);
    const uint64_t ordinal_flag = pe->IsPe32Plus() ? uint64_t{1} << 63 : uint64_t{1} << 31;
    const int64_t width = pe->IsPe32Plus() ? 8 : 4;
    std::vector<Record> out;
    for (const ImportModule& m : pe->ImportModules()) {
        Record module("ImportModule");
        module.Set("dll", m.name);
        const ImportDescriptor& d = m.descriptor;
        module.Set("original_first_thunk", UInt(d.original_first_thunk))
            .Set("time_date_stamp", UInt(d.time_date_stamp))
            .Set("forwarder_chain", UInt(d.forwarder_chain))
            .Set("name_rva", UInt(d.name))
            .Set("first_thunk", UInt(d.first_thunk));
        module.AddRange(m.descriptor_offset, pe::kImportDescriptorSize);
        module.AddRange(m.name_offset, m.name_length);
        const std::vector<uint64_t>& entries =
            m.lookup_entries.empty() ? m.address_entries : m.lookup_entries;
        std::vector<Record> functions;
        functions.reserve(m.function_names.size());
        for (size_t i = 0; i < m.function_names.size(); ++i) {
            const uint64_t entry = i < entries.size() ? entries[i] : 0;
            const ImportFunctionPlace place =
                i < m.function_places.size() ? m.function_places[i] : ImportFunctionPlace{};
            Record f("ImportFunction");
            const bool by_ordinal = (entry & ordinal_flag) != 0;
            if (by_ordinal) {
                f.Set("name", Value{}).Set("ordinal", UInt(entry & 0xFFFF)).Set("hint", Value{});
            } else {
                f.Set("name", m.function_names[i]).Set("ordinal", Value{});
                const auto hint = file.Read<uint16_t>(place.hint_offset);
                f.Set("hint", hint ? UInt(*hint) : Value{});
            }
            f.Set("thunk", UInt(entry))
                .Set("iat_rva", UInt(d.first_thunk + static_cast<uint64_t>(i) * width))
                .Set("bound", i < m.address_entries.size() && !m.lookup_entries.empty()
                                  ? UInt(m.address_entries[i])
                                  : Value{});
            f.AddRange(place.thunk_offset, width);
            if (!by_ordinal && place.hint_offset >= 0)
                f.AddRange(place.hint_offset, 2 + place.name_length);
            functions.push_back(std::move(f));
        }
        module.Set("functions", std::move(functions));
        out.push_back(std::move(module));
    }
    return out;
}

Value Exports(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    const ByteView file = FileOf(a);
    std::map<uint32_t, const ExportForwarder*> forwarders;
    const std::vector<ExportForwarder> forwarded = ReadExportForwarders(*pe, file);
    for (const ExportForwarder& f : forwarded)
        forwarders[f.slot] = &f;
    std::vector<Record> out;
    const auto& rvas = pe->ExportAddresses();
    for (uint32_t slot = 0; slot < rvas.size(); ++slot) {
        const std::string* name = pe->ExportNameOfSlot(slot);
        if (rvas[slot] == 0 && !name) continue;
        Record r("Export");
        // The name as stored; the views show it undecorated.
        const ExportNamePlace* place = pe->ExportNamePlaceOfSlot(slot);
        Value stored;
        if (name && place) {
            std::span<const uint8_t> raw = file.Sub(place->name_offset, place->name_length).Bytes();
            if (!raw.empty() && raw.back() == 0) raw = raw.first(raw.size() - 1);
            stored = ByteCharsText(
                std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
        } else if (name) {
            stored = *name;
        }
        r.Set("name", stored)
            .Set("undecorated", name ? Value{*name} : Value{})
            .Set("ordinal", UInt(uint64_t{pe->ExportBase()} + slot))
            .Set("rva", UInt(rvas[slot]));
        const auto it = forwarders.find(slot);
        r.Set("forwarder", it == forwarders.end() ? Value{} : Value{it->second->forwarder});
        if (pe->ExportAddressTableOffset() >= 0)
            r.AddRange(pe->ExportAddressTableOffset() + int64_t{slot} * 4, 4);
        if (place) {
            r.AddRange(place->name_pointer_offset, 4);
            r.AddRange(place->ordinal_offset, 2);
            r.AddRange(place->name_offset, place->name_length);
        }
        if (it != forwarders.end()) r.AddRange(it->second->offset, it->second->length);
        out.push_back(std::move(r));
    }
    return out;
}

Value Rich(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    const RichHeader rich = ReadRichHeader(FileOf(a), PeHeaderOffset(*pe));
    if (!rich.Present()) return {};
    auto r = std::make_shared<Record>("RichHeader");
    r->Set("key", UInt(rich.key))
        .Set("checksum", UInt(rich.checksum))
        .Set("valid", rich.Matches())
        .Set("offset", Offset(rich.start));
    std::vector<Record> entries;
    for (const RichEntry& e : rich.entries) {
        Record entry("RichEntry");
        const RichProduct* product = RichProductOf(e.product);
        entry.Set("product_id", UInt(e.product))
            .Set("build", UInt(e.build))
            .Set("count", UInt(e.count))
            .Set("tool", product ? Value{std::string(product->name)} : Value{})
            .Set("kind", product ? Value{std::string(product->kind)} : Value{})
            .Set("version", RichVersionText(e.product, e.build));
        entry.AddRange(e.offset, 8);
        entries.push_back(std::move(entry));
    }
    r->Set("entries", std::move(entries));
    if (rich.Decoded())
        r->AddRange(rich.start, rich.marker + 8 - rich.start);
    else
        r->AddRange(rich.marker, 8);
    return std::shared_ptr<const Record>(std::move(r));
}

Value Tls(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    const TlsDirectory tls = ReadTlsDirectory(*pe, FileOf(a), nullptr);
    if (tls.offset < 0 || !tls.complete) return {};
    auto r = std::make_shared<Record>("TlsDirectory");
    r->Set("start_address_of_raw_data", UInt(tls.start_address_of_raw_data))
        .Set("end_address_of_raw_data", UInt(tls.end_address_of_raw_data))
        .Set("address_of_index", UInt(tls.address_of_index))
        .Set("address_of_callbacks", UInt(tls.address_of_callbacks))
        .Set("size_of_zero_fill", UInt(tls.size_of_zero_fill))
        .Set("characteristics", UInt(tls.characteristics));
    std::vector<Record> callbacks;
    for (const TlsCallback& c : tls.callbacks) {
        Record cb("TlsCallback");
        cb.Set("va", UInt(c.va))
            .Set("rva", c.rva < 0 ? Value{} : Int(c.rva))
            .Set("offset", Offset(c.offset));
        cb.AddRange(c.slot_offset, tls.width);
        callbacks.push_back(std::move(cb));
    }
    r->Set("callbacks", std::move(callbacks));
    r->AddRange(tls.offset, pe::TlsDirectorySize(tls.width));
    return std::shared_ptr<const Record>(std::move(r));
}

Value Relocations(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    const ByteView file = FileOf(a);
    std::vector<Record> out;
    for (const RelocationBlock& block : CachedRelocationBlocks(*pe, file)) {
        Record b("RelocationBlock");
        b.Set("virtual_address", UInt(block.page_rva))
            .Set("size_of_block", UInt(block.size_of_block));
        std::vector<Record> entries;
        for (const RelocationEntry& e : ReadRelocationEntries(block, file)) {
            Record entry("Relocation");
            entry.Set("type", UInt(e.type)).Set("rva", UInt(e.rva));
            entry.AddRange(e.offset, 2);
            entries.push_back(std::move(entry));
        }
        b.Set("entries", std::move(entries));
        b.AddRange(block.offset, std::max<int64_t>(8, 8 + 2 * block.entry_count));
        out.push_back(std::move(b));
    }
    return out;
}

Value Debug(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe) return {};
    std::vector<Record> out;
    for (const DebugDirectoryRecord& d : pe->DebugDirectories()) {
        const std::span<const uint8_t> raw(d.raw);
        Record r("DebugDirectory");
        r.Set("characteristics", UInt(d.characteristics))
            .Set("time_date_stamp", UInt(Le32(raw, 4)))
            .Set("major_version", UInt(Le16(raw, 8)))
            .Set("minor_version", UInt(Le16(raw, 10)))
            .Set("type", UInt(d.type))
            .Set("size_of_data", UInt(d.size_of_data))
            .Set("address_of_raw_data", UInt(d.address_of_raw_data))
            .Set("pointer_to_raw_data", UInt(d.pointer_to_raw_data));
        r.AddRange(d.file_offset, pe::kDebugEntrySize);
        out.push_back(std::move(r));
    }
    // The decoded data of the entries (CodeView, POGO, ...), as the view lists them.
    const std::vector<Record> rows = RowRecords(a, "debuginfo", "DebugInfo");
    for (size_t i = 0; i < out.size(); ++i) {
        auto info = std::make_shared<Record>("DebugInfo");
        for (const Record& row : rows) {
            if (row.fields.size() < 4) continue;
            const auto* entry = std::get_if<std::string>(&row.fields[0].second);
            if (!entry || *entry != std::to_string(i + 1)) continue;
            const auto* kind = std::get_if<std::string>(&row.fields[1].second);
            const auto* field = std::get_if<std::string>(&row.fields[2].second);
            if (!field) continue;
            if (kind && info->fields.empty()) info->Set("kind", *kind);
            const std::string name = SnakeCase(*field);
            info->Set(name, row.fields[3].second);
            if (!row.ranges.empty()) info->field_ranges[name] = row.ranges;
            info->ranges.insert(info->ranges.end(), row.ranges.begin(), row.ranges.end());
        }
        out[i].Set("info",
                   info->fields.empty() ? Value{} : Value{std::shared_ptr<const Record>(info)});
    }
    return out;
}

// The string table of the version resource (type 16, its first name and language):
// the values by their stored names ("CompanyName", "FileVersion"), with the table's
// language and code page.
Value VersionStringTable(const clsPE_Info& pe, ByteView file) {
    constexpr uint32_t kVersionType = 16;
    for (int t = 1; t <= pe.ResourceTypeCount(); ++t) {
        if (pe.ResourceTypeID_2(t) != kVersionType) continue;
        for (int n = 1; n <= pe.ResourceNameCount(); ++n) {
            if (pe.ResourceName_Type(n) != t) continue;
            const auto languages = pe.ResourceLanguagesOf(n, 1);
            if (languages.empty()) continue;
            const ResourceDataEntry& data = languages.front().data;
            const int64_t at = pe.ResourceDataOffset(data.data_rva, false);
            if (at <= 0) continue;
            const ByteView block = file.Sub(at, data.size);
            const VersionStrings strings = ReadVersionStrings(block.Bytes());
            if (!strings.found) return {};
            auto table = std::make_shared<Record>("StringTable");
            table->Set("lang_id", UInt(strings.language))
                .Set("code_page", UInt(strings.code_page))
                .Set("block", strings.block);
            auto values = std::make_shared<Record>("StringValues");
            for (const auto& [name, value] : strings.values)
                if (!name.empty()) values->Set(name, value);
            table->Set("values", std::shared_ptr<const Record>(std::move(values)));
            table->AddRange(at, block.Size());
            return std::shared_ptr<const Record>(std::move(table));
        }
    }
    return {};
}

Value Version(Analysis& a) {
    const clsPE_Info* pe = PeOf(a);
    if (!pe || !pe->HasVersionInformation()) return {};
    const FixedFileInfo& f = pe->FixedVersion();
    auto r = std::make_shared<Record>("FixedFileInfo");
    auto dotted = [](uint32_t ms, uint32_t ls) {
        return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
               std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
    };
    r->Set("signature", UInt(f.signature))
        .Set("struc_version", UInt(f.struc_version))
        .Set("file_version_ms", UInt(f.file_version_ms))
        .Set("file_version_ls", UInt(f.file_version_ls))
        .Set("product_version_ms", UInt(f.product_version_ms))
        .Set("product_version_ls", UInt(f.product_version_ls))
        .Set("file_flags_mask", UInt(f.file_flags_mask))
        .Set("file_flags", UInt(f.file_flags))
        .Set("file_os", UInt(f.file_os))
        .Set("file_type", UInt(f.file_type))
        .Set("file_subtype", UInt(f.file_subtype))
        .Set("file_date_ms", UInt(f.file_date_ms))
        .Set("file_date_ls", UInt(f.file_date_ls))
        .Set("file_version", dotted(f.file_version_ms, f.file_version_ls))
        .Set("product_version", dotted(f.product_version_ms, f.product_version_ls));
    r->Set("strings", VersionStringTable(*pe, FileOf(a)));
    r->AddRange(f.file_offset, 52);
    return std::shared_ptr<const Record>(std::move(r));
}

// The .NET metadata tables, each with the node key of its rows.
Value DotNetTables(Analysis& a) {
    if (!PeOf(a)) return {};
    std::vector<Record> tables = RowRecords(a, "metadatatables", "MetadataTable");
    for (Record& t : tables) {
        // The table's number, as "0x1" or "1".
        const auto* number =
            t.fields.empty() ? nullptr : std::get_if<std::string>(&t.fields[0].second);
        Value key;
        if (number && !number->empty()) {
            const bool hex = number->size() > 2 && (*number)[1] == 'x';
            char* end = nullptr;
            const unsigned long n =
                std::strtoul(number->c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
            if (end && *end == '\0') key = "mdtable" + std::to_string(n);
        }
        t.Set("key", key);
    }
    return tables;
}

Value PeOnly(Analysis& a, Value value) {
    return PeOf(a) ? std::move(value) : Value{};
}

}  // namespace

void AddPeGroups(std::map<std::string, RecordBuilder>& groups) {
    groups["pe.sections"] = Sections;
    groups["pe.imports"] = Imports;
    groups["pe.exports"] = Exports;
    groups["pe.rich"] = Rich;
    groups["pe.tls"] = Tls;
    groups["pe.relocations"] = Relocations;
    groups["pe.debug"] = Debug;
    groups["pe.version"] = Version;
    groups["pe.dotnet.tables"] = DotNetTables;
    groups["pe.header"] = [](Analysis& a) { return PeOnly(a, FieldRecord(a, "pe", "PeHeader")); };
    groups["pe.load_config"] = [](Analysis& a) {
        return PeOnly(a, InfoRecord(a, "loadconfig", "LoadConfig", true));
    };
    groups["pe.authenticode"] = [](Analysis& a) {
        return PeOnly(a, InfoRecord(a, "authenticode", "Authenticode"));
    };
    groups["pe.hashes"] = [](Analysis& a) { return PeOnly(a, InfoRecord(a, "hashes", "Hashes")); };
    groups["pe.overlay"] = [](Analysis& a) {
        return PeOnly(a, InfoRecord(a, "overlay", "Overlay"));
    };
    groups["pe.detection"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "detection", "Detection"));
    };
    groups["pe.entropy"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "entropy", "Entropy"));
    };
    groups["pe.bound_imports"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "boundimp", "BoundImport"));
    };
    groups["pe.exceptions"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "exceptions", "RuntimeFunction"));
    };
    groups["pe.dotnet"] = [](Analysis& a) { return PeOnly(a, InfoRecord(a, "dotnet", "DotNet")); };
    groups["pe.dotnet.assembly"] = [](Analysis& a) {
        return PeOnly(a, InfoRecord(a, "assembly", "Assembly"));
    };
    groups["pe.dotnet.assembly_refs"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "assemblyrefs", "AssemblyRef"));
    };
    groups["pe.dotnet.resources"] = [](Analysis& a) {
        return PeOnly(a, RowRecords(a, "manifestresources", "ManifestResource"));
    };
}

}  // namespace ostrel::python
