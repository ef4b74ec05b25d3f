// The fixed version information of the loaded PE file and the four texts the
// "pe" view shows from it.
#include "core/NameTables.h"
#include "core/ReadContext.h"
#include "pe/PeInfo.h"

namespace ostrel {

void clsPE_Info::ReadFixedVersion() {
    // From the file's own version resource; a file without one keeps all zeros.
    has_version_ = ReadFixedFileInfo(ctx_.file, fixed_);
}

std::string clsPE_Info::FileFlags_PE() const {
    // Not masked with the flags mask: the stored flags as they are.
    return FileFlagsText(fixed_.file_flags);
}

std::string clsPE_Info::FileOS_PE() const {
    return FileOSText(fixed_.file_os);
}

std::string clsPE_Info::FileType_PE() const {
    return FileTypeText(fixed_.file_type);
}

std::string clsPE_Info::FileSubtype_PE() const {
    return FileSubtypeText(fixed_.file_type, fixed_.file_subtype);
}

}  // namespace ostrel
