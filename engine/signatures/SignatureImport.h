// Importing signature text files ("Add UserDB"): a line "[name]" followed by a line
// "signature = 55 8B EC ?? ..." adds one entry; every other line is passed over.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "signatures/PESignature.h"

namespace ostrel {

class Host;

struct UserDbImport {
    int added = 0;
    // The text ended right after a bracketed name line; the import stopped there.
    bool ended_at_name = false;
};

// Called after each added entry with the count so far and the entry's name.
using ImportProgress = std::function<void(int count, const std::string& name)>;

// Adds the pairs found in `text` (UTF-8, lines ending in LF, CR LF or CR) to `db`,
// in file order and without looking for duplicates:
//   - a line whose first character is "[" names an entry; the following line must
//     begin with exactly "signature = ", else both lines are passed over;
//   - the name is the first line without any "[" or "]", the signature the rest of
//     the second line without blanks (spaces and tabs).
UserDbImport ImportUserDB(clsPESignature& db, std::string_view text,
                          const ImportProgress& progress = {});

// The text of a signature file as UTF-8: a file that starts with a UTF-8 byte-order
// mark or is valid UTF-8 is taken as it is, any other is read in the ANSI code page.
// Files above 64 MB are refused. nullopt with `error` set when it cannot be read.
std::optional<std::string> ReadSignatureText(const std::string& path, SignatureFileError& error);

// The "Add UserDB" command once the user chose `import_path`: imports it, saves the
// database to `db_path` and shows "<n> new signatures added". A file that cannot be
// read is reported as the command's error and nothing is saved. Returns the number
// of entries added, or -1 when the file could not be read.
int AddUserDB(Host& host, clsPESignature& db, const std::string& import_path,
              const std::string& db_path, const ImportProgress& progress = {});

}  // namespace ostrel
