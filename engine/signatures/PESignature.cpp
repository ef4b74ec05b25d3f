#include "signatures/PESignature.h"

#include "core/Text.h"

namespace ostrel {

// A first version that knows no signatures; the database file comes next.
bool clsPESignature::Load(const std::string&) { return false; }
bool clsPESignature::Save(const std::string&) const { return false; }

void clsPESignature::AddSignature(const std::string& compiler, const std::string& signature) {
    entries_.push_back({compiler, signature});
}

void clsPESignature::RemoveSignature(int index) {
    if (index < 1 || index > Count()) return;
    entries_.erase(entries_.begin() + (index - 1));
}

std::string clsPESignature::GetCompiler(const std::string&) const { return "<unknown>"; }

void clsPESignature::GetInfo(int index, std::string& compiler, std::string& signature) const {
    if (index < 1 || index > Count()) return;
    compiler = entries_[static_cast<size_t>(index) - 1].compiler;
    signature = entries_[static_cast<size_t>(index) - 1].signature;
}

std::string EntryText(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) out += HexPadded(b, 2);
    return out;
}

}  // namespace ostrel
