// Name tables: the fields of the fixed version block, code pages, languages and
// resource types.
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
// "Cursor" ... "Manifest" for the resource type numbers 1 to 24 that have a name;
// empty otherwise.
std::string WindowsResourceTypeName(uint32_t type);

}  // namespace ostrel
