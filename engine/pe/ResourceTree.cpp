// The resource directory part of the PE reader: the type and name records and
// the "res" subtree. Not written yet: the reader finds no resource types, so the
// tree builder adds no "res" node. The walker in ResourceDirectory.h reads the
// three levels for it.
#include "pe/PeInfo.h"

namespace ostrel {

int clsPE_Info::EnumResourceTypes() {
    resource_type_count_ = 0;
    return resource_type_count_;
}

void clsPE_Info::AddResourceTree() const {}

}  // namespace ostrel
