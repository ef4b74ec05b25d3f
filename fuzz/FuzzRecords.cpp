// Feeds arbitrary bytes through the Python module's record layer, without Python:
// the load, every group of records (those read from the readers' own records and
// those read from the views), and the bytes and pictures of the first resources.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Analysis.h"
#include "Records.h"

namespace {

const char* NameFor(uint8_t selector) {
    static const char* const kNames[] = {"input.exe", "input.res", "input.lnk", "input"};
    return kNames[selector % 4];
}

// Touches every value, so that a record pointing at freed or wrong memory shows.
size_t Walk(const ostrel::python::Value& value) {
    using ostrel::python::Record;
    size_t n = 1;
    if (const auto* record = std::get_if<std::shared_ptr<const Record>>(&value)) {
        if (*record)
            for (const auto& [name, field] : (*record)->fields)
                n += name.size() + Walk(field);
    } else if (const auto* records = std::get_if<std::vector<Record>>(&value)) {
        for (const Record& r : *records)
            for (const auto& [name, field] : r.fields)
                n += name.size() + r.ranges.size() + Walk(field);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        n += text->size();
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ostrel::python::Analysis analysis(nullptr, {});
    try {
        analysis.OpenBytes(NameFor(data[0]), std::vector<uint8_t>(data + 1, data + size));
    } catch (const ostrel::python::LoadFailure&) {
        return 0;
    }
    for (const auto& [name, build] : ostrel::python::RecordGroups()) {
        const ostrel::python::Value value = build(analysis);
        Walk(value);
        if (name != "resources") continue;
        const auto* resources = std::get_if<std::vector<ostrel::python::Record>>(&value);
        for (size_t i = 0; resources && i < resources->size() && i < 8; ++i) {
            const auto& fields = (*resources)[i].fields;
            const auto* key = std::get_if<std::string>(&fields[0].second);
            const auto* index = std::get_if<int64_t>(&fields[5].second);
            if (!key || !index) continue;
            ostrel::python::ResourceData(analysis, *key, static_cast<int>(*index));
            ostrel::python::ResourcePictures(analysis, *key, static_cast<int>(*index));
        }
    }
    return 0;
}
