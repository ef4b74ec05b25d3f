// The signature manager window's content and its "Compact" command: the handled
// extensions with their descriptions, the database entries, and the removal of
// entries whose signature another entry already has.
#pragma once

#include <functional>
#include <string>

#include "signatures/PESignature.h"

namespace ostrel {

class DetailList;
class Host;

// Replaces `list` with the extension rows: "Extension" (200) and "Description" (500),
// one row per handled pattern ("*.exe") with the description `describe` gives for
// its extension (".exe"), the first header then reading "Extensions: (<n>)", sorted
// by the first column.
void FillExtensionList(DetailList& list,
                       const std::function<std::string(const std::string& extension)>& describe);

// Replaces `list` with the database entries in database order: "Compiler" (400) and
// "Signature" (200).
void FillSignatureList(DetailList& list, const clsPESignature& db);

// "Compiler (<n>)".
std::string CompilerCountText(const clsPESignature& db);
// The progress text of the import: "<count> - <name>".
std::string ImportProgressText(int count, const std::string& name);

struct CompactHooks {
    // Before each kept position p (the progress bar's value; its maximum is the
    // entry count at the start plus 10).
    std::function<void(int position)> position;
    // After each removal: "double match <q> <p> <removed so far>".
    std::function<void(const std::string& text)> status;
    // After the scan, before the closing message.
    std::function<void()> finished;
};

// Takes positions 1, 3, 5, ... (up to the entry count at the start) as kept entries
// and removes, for each, the first other entry with exactly the same signature. At
// most one entry goes per kept position, so duplicates may remain; running it again
// removes more. Returns the number of entries removed.
int CompactSignatures(clsPESignature& db, const CompactHooks& hooks = {});

// The "Compact" command: compacts, shows "<n> double Signatures removed" and saves the
// database to `db_path`. A failure is shown in the error box of cmdCompact_Click and
// ends the command without saving; -1 then.
int CompactCommand(Host& host, clsPESignature& db, const std::string& db_path,
                   const CompactHooks& hooks = {});

}  // namespace ostrel
