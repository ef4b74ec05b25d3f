// The .NET part of the PE reader. The CLI header is recognised by its data
// directory (`IsDotNet`); reading the metadata and building the ".NET" subtree
// belong here and are not written yet, so both steps do nothing.
#include "pe/PeInfo.h"

namespace ostrel {

void clsPE_Info::ReadDotNet() {}

void clsPE_Info::AddDotNetTree() const {}

}  // namespace ostrel
