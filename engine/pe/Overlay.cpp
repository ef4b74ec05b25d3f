#include "pe/Overlay.h"

#include <algorithm>

#include "pe/PeInfo.h"

namespace ostrel {

int64_t OverlayInfo::Size() const {
    int64_t size = 0;
    for (const ByteRange& part : parts)
        size += part.length;
    return size;
}

OverlayInfo OverlayOf(const clsPE_Info& pe, int64_t file_size) {
    OverlayInfo info;
    // The headers, then every section's raw data as stored (a section without raw
    // data adds nothing).
    int64_t end = std::min<int64_t>(pe.SizeOfHeaders(), file_size);
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s || s->size_of_raw_data == 0) continue;
        end = std::max(end, std::min<int64_t>(int64_t{s->pointer_to_raw_data} + s->size_of_raw_data,
                                              file_size));
    }
    info.data_end = end;
    // The certificate table, clipped to the file and to what follows the data.
    int64_t cert_start = pe.Directory_VA(pe::kSecurityDirectory);
    int64_t cert_end = cert_start + pe.Directory_Size(pe::kSecurityDirectory);
    cert_start = std::clamp<int64_t>(cert_start, end, file_size);
    cert_end = std::clamp<int64_t>(cert_end, cert_start, file_size);
    if (pe.Directory_Size(pe::kSecurityDirectory) == 0) cert_start = cert_end = file_size;
    if (cert_end > cert_start) info.certificates = {cert_start, cert_end - cert_start};
    if (cert_start > end) info.parts.push_back({end, cert_start - end});
    if (file_size > cert_end) info.parts.push_back({cert_end, file_size - cert_end});
    return info;
}

}  // namespace ostrel
