/*
 * Fills the manager window's two lists from the handled patterns and the signature database,
 * builds its count and progress texts, and removes entries whose signature repeats another.
 * CompactSignatures first copies every signature into a vector and keeps it in step with the
 * database: each RemoveSignature(q) is matched by erasing index q-1, so a position means the same
 * entry in both. CompactCommand wraps the scan, turning a thrown exception into an error report
 * without saving, and saves only after a scan that returned.
 */
#include "signatures/SignatureManager.h"

#include <exception>
#include <vector>

#include "core/DetailList.h"
#include "core/Errors.h"
#include "core/HandledPatterns.h"
#include "core/Host.h"

namespace ostrel {

void FillExtensionList(DetailList& list,
                       const std::function<std::string(const std::string& extension)>& describe) {
    list.Reset();
    list.ColumnAdd(0, "Extension", 200);
    list.ColumnAdd(1, "Description", 500);
    for (const std::string& pattern : HandledPatterns()) {
        std::string extension;
        for (char c : pattern)
            if (c != '*') extension += c;
        list.AddRow({pattern, describe ? describe(extension) : std::string()});
    }
    // The header is replaced once the rows exist so it can carry their count, e.g. 12 patterns
    // give "Extensions: (12)".
    list.ColumnRemove(0);
    list.ColumnAdd(0, "Extensions: (" + std::to_string(list.Count()) + ")", 200);
    list.Sort(0);
}

void FillSignatureList(DetailList& list, const clsPESignature& db) {
    list.Reset();
    list.ColumnAdd(0, "Compiler", 400);
    list.ColumnAdd(1, "Signature", 200);
    std::string compiler, signature;
    // Database positions run from 1 to Count() inclusive.
    for (int i = 1; i <= db.Count(); ++i) {
        db.GetInfo(i, compiler, signature);
        list.AddRow({compiler, signature});
    }
}

std::string CompilerCountText(const clsPESignature& db) {
    return "Compiler (" + std::to_string(db.Count()) + ")";
}

std::string ImportProgressText(int count, const std::string& name) {
    return std::to_string(count) + " - " + name;
}

int CompactSignatures(clsPESignature& db, const CompactHooks& hooks) {
    // The signatures mirrored here, so the scan compares without copying entries out.
    std::vector<std::string> signatures;
    signatures.reserve(static_cast<size_t>(db.Count()));
    std::string compiler, signature;
    for (int i = 1; i <= db.Count(); ++i) {
        db.GetInfo(i, compiler, signature);
        signatures.push_back(std::move(signature));
    }
    const int count_at_start = db.Count();
    int removed = 0;
    // Positions refer to the current order, which shifts down after each removal. Example with
    // A,A,B,B: p=1 keeps A and removes entry 2, leaving A,B,B; p=3 keeps the last B and removes
    // entry 2, leaving A,B; the size check then ends the scan with 2 removed.
    for (int p = 1; p <= count_at_start; p += 2) {
        if (hooks.position) hooks.position(p);
        // A kept position past the end would compare an empty text and remove an entry
        // without a signature that has no duplicate.
        if (p > static_cast<int>(signatures.size())) break;
        const std::string& kept = signatures[static_cast<size_t>(p) - 1];
        // Only the first other entry with the same text goes, so at most one removal happens per
        // kept position.
        for (int q = 1; q <= static_cast<int>(signatures.size()); ++q) {
            if (q == p || signatures[static_cast<size_t>(q) - 1] != kept) continue;
            ++removed;
            if (hooks.status)
                hooks.status("double match " + std::to_string(q) + " " + std::to_string(p) + " " +
                             std::to_string(removed));
            db.RemoveSignature(q);
            // Erasing the same position as the database keeps the mirror aligned for the following
            // comparisons.
            signatures.erase(signatures.begin() + (q - 1));
            break;
        }
        // Stops once the kept entry is the last one, as no later position remains to keep.
        if (static_cast<int>(signatures.size()) < p + 1) break;
    }
    return removed;
}

int CompactCommand(Host& host, clsPESignature& db, const std::string& db_path,
                   const CompactHooks& hooks) {
    int removed = 0;
    try {
        removed = CompactSignatures(db, hooks);
    } catch (const std::exception& e) {
        // The finished hook runs on both paths before any message, so the progress display ends
        // either way.
        if (hooks.finished) hooks.finished();
        ReportError(host, e, "cmdCompact_Click", kKindWindow, "frmPECompiler");
        return -1;
    }
    if (hooks.finished) hooks.finished();
    host.MessageBox(std::to_string(removed) + " double Signatures removed", kDefaultTitle,
                    MsgIcon::None, MsgButtons::Ok);
    // Saving comes after the message box, and only on the success path.
    db.Save(db_path, host);
    return removed;
}

}  // namespace ostrel
