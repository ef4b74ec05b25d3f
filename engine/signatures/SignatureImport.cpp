/*
 * Imports signatures from a text file in which a line starting with '[' names an entry and the
 * next line, starting with "signature = ", gives its signature. ReadSignatureText reads the file
 * and turns it into UTF-8; ImportUserDB appends each pair through AddSignature; AddUserDB ties
 * them to the host, saves the database and reports how many were added.
 */
#include "signatures/SignatureImport.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/AnsiText.h"
#include "core/Errors.h"
#include "core/Host.h"

namespace ostrel {

namespace {

constexpr std::string_view kSignaturePrefix = "signature = ";
constexpr size_t kMaxImportFile = 64u << 20;

bool ValidUtf8(std::string_view text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    // ICU indexes with int32_t, so longer text is checked only up to INT32_MAX bytes.
    const auto size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < size;) {
        UChar32 cp = 0;
        U8_NEXT(data, i, size, cp);
        // U8_NEXT sets a negative code point for an ill-formed sequence.
        if (cp < 0) return false;
    }
    return true;
}

// The next line of `text` from `pos` without its line end; false at the end.
bool NextLine(std::string_view text, size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
        line = text.substr(pos);
        pos = text.size();
        return true;
    }
    line = text.substr(pos, end - pos);
    pos = end + 1;
    // CR, LF and CRLF each end one line; "a\r\nb" gives "a" and "b", while "\n\r" gives an empty
    // line between.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    return true;
}

std::string Without(std::string_view text, std::string_view drop) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (drop.find(c) == std::string_view::npos) out += c;
    return out;
}

}  // namespace

UserDbImport ImportUserDB(clsPESignature& db, std::string_view text,
                          const ImportProgress& progress) {
    UserDbImport result;
    size_t pos = 0;
    std::string_view name_line, sig_line;
    while (NextLine(text, pos, name_line)) {
        // Blank lines and lines not starting with '[' are skipped.
        if (name_line.empty() || name_line.front() != '[') continue;
        if (!NextLine(text, pos, sig_line)) {
            // A name with nothing after it: the file ends here.
            result.ended_at_name = true;
            break;
        }
        // The line after a name is always used as its signature line; without the prefix, both
        // lines are dropped.
        if (!sig_line.starts_with(kSignaturePrefix)) continue;
        const std::string name = Without(name_line, "[]");
        const std::string signature = Without(sig_line.substr(kSignaturePrefix.size()), " \t");
        // Duplicates are added again; each call discards the database's index.
        db.AddSignature(name, signature);
        ++result.added;
        if (progress) progress(result.added, name);
    }
    return result;
}

std::optional<std::string> ReadSignatureText(const std::string& path, SignatureFileError& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = {75, "Path/File access error"};
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno == ENOENT ? SignatureFileError{53, "File not found"}
                                : SignatureFileError{75, "Path/File access error"};
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        bytes.append(chunk.data(), static_cast<size_t>(in.gcount()));
        // Checked after each 64 KiB chunk, so reading stops just past the limit.
        if (bytes.size() > kMaxImportFile) {
            error = {7, "Out of memory: the file is larger than 64 MB"};
            return std::nullopt;
        }
    }
    if (in.bad()) {
        error = {57, "Device I/O error"};
        return std::nullopt;
    }
    // A byte order mark is dropped; valid UTF-8 is kept; anything else is decoded as ANSI.
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    if (ValidUtf8(bytes)) return bytes;
    return AnsiCodec::Default().Decode(bytes);
}

int AddUserDB(Host& host, clsPESignature& db, const std::string& import_path,
              const std::string& db_path, const ImportProgress& progress) {
    SignatureFileError error;
    const auto text = ReadSignatureText(import_path, error);
    if (!text) {
        host.MessageBox(ErrorText(error.number, error.description, "pellwick1_Click", kKindWindow,
                                  "frmPECompiler"),
                        kDefaultTitle, MsgIcon::None, MsgButtons::Ok);
        // An unreadable file leaves the database unchanged and gives -1.
        return -1;
    }
    const UserDbImport result = ImportUserDB(db, *text, progress);
    // The added entries stay in memory even when saving fails; Save shows its own error and the
    // count is still returned.
    db.Save(db_path, host);
    host.MessageBox(std::to_string(result.added) + " new signatures added", kDefaultTitle,
                    MsgIcon::None, MsgButtons::Ok);
    return result.added;
}

}  // namespace ostrel
