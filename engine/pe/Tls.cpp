#include "pe/Tls.h"

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageAddress.h"
#include "pe/PeInfo.h"

namespace ostrel {

static ReaderRuns tls_runs("TLS directory");

TlsDirectory ReadTlsDirectory(const clsPE_Info& pe, ByteView file, Diagnostics* notes) {
    tls_runs.Count();
    TlsDirectory tls;
    tls.width = pe.IsPe32Plus() ? 8 : 4;
    auto note = [notes](std::string text, int64_t place) {
        if (notes) notes->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    const uint32_t rva = pe.Directory_VA(pe::kTlsDirectoryEntry);
    if (rva == 0) return tls;
    tls.offset = pe.FindRvaOffset(rva);
    if (tls.offset < 0 || !file.Contains(tls.offset, pe::TlsDirectorySize(tls.width))) {
        note("TLS directory at RVA " + Hex0x(rva) + " does not lie in the file",
             tls.offset < 0 ? -1 : tls.offset);
        return tls;
    }
    tls.complete = true;
    const int64_t w = tls.width;
    auto address = [&](int64_t at) {
        return w == 8 ? file.ReadOrZero<uint64_t>(tls.offset + at)
                      : file.ReadOrZero<uint32_t>(tls.offset + at);
    };
    tls.start_address_of_raw_data = address(0);
    tls.end_address_of_raw_data = address(w);
    tls.address_of_index = address(2 * w);
    tls.address_of_callbacks = address(3 * w);
    tls.size_of_zero_fill = file.ReadOrZero<uint32_t>(tls.offset + 4 * w);
    tls.characteristics = file.ReadOrZero<uint32_t>(tls.offset + 4 * w + 4);

    if (tls.address_of_callbacks == 0) return tls;
    const ImageAddress array = ImageAddressOf(pe, tls.address_of_callbacks, file.Size());
    if (array.rva < 0) {
        tls.callbacks_cut = true;
        note("TLS callback array at " + Hex0x(tls.address_of_callbacks) + " lies outside the image",
             tls.offset + 3 * w);
        return tls;
    }
    // Each entry is mapped on its own: the array may run from one section into the
    // next. No more entries than the file can hold are read.
    const int64_t max_entries = file.Size() / w;
    for (int64_t i = 0;; ++i) {
        const int64_t slot = pe.FindRvaOffset(static_cast<uint64_t>(array.rva + i * w));
        if (i >= max_entries || slot < 0 || !file.Contains(slot, w)) {
            tls.callbacks_cut = true;
            note("TLS callback array runs outside the file after " + std::to_string(i) + " entries",
                 slot >= 0 && slot < file.Size() ? slot : -1);
            break;
        }
        const uint64_t va =
            w == 8 ? file.ReadOrZero<uint64_t>(slot) : file.ReadOrZero<uint32_t>(slot);
        if (va == 0) break;
        const ImageAddress target = ImageAddressOf(pe, va, file.Size());
        tls.callbacks.push_back({va, target.rva, target.offset, slot});
    }
    return tls;
}

}  // namespace ostrel
