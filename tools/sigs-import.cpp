// sigs-import: builds a signature database (sigs.dat) from signature text files.
#include <filesystem>
#include <iostream>
#include <string>

#include "signatures/PESignature.h"
#include "signatures/SignatureImport.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: sigs-import OUTPUT [SIGNATURE-FILE...]\n"
                     "\n"
                     "Imports the \"[name]\" / \"signature = \" pairs of each signature file that\n"
                     "exists, in order, and writes them to OUTPUT (sigs.dat). Without any file\n"
                     "OUTPUT holds an empty database.\n";
        return argc < 2 ? 2 : 0;
    }
    ostrel::clsPESignature db;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(argv[i], ec)) {
            std::cerr << "sigs-import: " << argv[i] << " does not exist, skipped\n";
            continue;
        }
        ostrel::SignatureFileError error;
        const auto text = ostrel::ReadSignatureText(argv[i], error);
        if (!text) {
            std::cerr << "sigs-import: " << argv[i] << ": " << error.description << "\n";
            return 1;
        }
        const auto result = ostrel::ImportUserDB(db, *text);
        std::cerr << "sigs-import: " << result.added << " signatures from " << argv[i] << "\n";
    }
    if (!db.Save(argv[1])) {
        std::cerr << "sigs-import: cannot write " << argv[1] << ": " << db.LastError().description
                  << "\n";
        return 1;
    }
    std::cerr << "sigs-import: " << db.Count() << " signatures in " << argv[1] << "\n";
    return 0;
}
