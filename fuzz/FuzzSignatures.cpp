// The signature database on arbitrary bytes: as a sigs.dat file, as a signature text
// file to import, and as a signature and an entry text, where the compiled matching
// must agree with the pattern language's plain matcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signatures/PESignature.h"
#include "signatures/SignatureImport.h"
#include "signatures/SignaturePattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text =
        ostrel::EntryText(std::vector<uint8_t>(data, data + std::min<size_t>(size, 255)));
    ostrel::clsPESignature db;
    switch (selector % 3) {
        case 0:
            db.LoadBytes({data + 1, size - 1});
            db.GetCompiler(text);
            break;
        case 1:
            ostrel::ImportUserDB(db, rest);
            db.GetCompiler(text);
            if (db.Count() > 0) db.RemoveSignature(1);
            db.GetCompiler(text);
            break;
        default: {
            const size_t cut = rest.find('\0');
            const std::string signature(rest.substr(0, cut));
            const std::string entry(cut == std::string_view::npos ? text
                                                                  : rest.substr(cut + 1, 2048));
            db.AddSignature("X", signature);
            const bool compiled = db.GetCompiler(entry) == "X";
            const bool plain =
                !signature.empty() && ostrel::SignaturePattern(signature).MatchesStart(entry);
            if (compiled != plain) std::abort();
            break;
        }
    }
    return 0;
}
