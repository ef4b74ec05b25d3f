// Name tables: the fields of the fixed version block, code pages and languages.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

std::string FileFlagsText(uint32_t flags);
std::string FileTypeText(uint32_t type);
std::string FileOSText(uint32_t os);
std::string FileSubtypeText(uint32_t type, uint32_t subtype);
std::string CodePageText(uint32_t code_page);
// The usual English name of a Windows language identifier ("German (Germany)");
// empty when the identifier is unknown.
std::string LanguageText(uint32_t language_id);

}  // namespace ostrel
