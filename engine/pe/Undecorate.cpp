#include "pe/Undecorate.h"

#include <llvm/Demangle/Demangle.h>

#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The demangler writes "int, char", "A<B<int>>", "(__cdecl *)" and "`scalar
// deleting dtor'"; the platform's complete undecoration writes "int,char",
// "A<B<int> >", "(__cdecl*)" and "`scalar deleting destructor'".
std::string PlatformForm(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        // Copy the run of characters that need no change in one go.
        size_t run = i;
        while (run < text.size() && text[run] != ',' && text[run] != '>' && text[run] != '(' &&
               text[run] != 'o')
            ++run;
        if (run == text.size()) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, run - i));
        i = run;
        const char c = text[i];
        if (c == 'o') {
            if (text.compare(i, 8, "operator") == 0 && (i == 0 || !IsWordChar(text[i - 1]))) {
                // Operator symbols stay as they are ("operator>>", "operator->").
                out += "operator";
                i += 8;
                while (i < text.size() &&
                       (text[i] == '>' || text[i] == '<' || text[i] == '=' || text[i] == '-'))
                    out += text[i++];
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += ',';
            i += 2;
            continue;
        }
        if (c == '>' && i + 1 < text.size() && text[i + 1] == '>') {
            out += "> ";
            ++i;
            continue;
        }
        if (c == '(' && text.compare(i + 1, 2, "__") == 0) {
            // "(__cdecl *)" -> "(__cdecl*)"
            size_t j = i + 3;
            while (j < text.size() && IsWordChar(text[j]))
                ++j;
            if (j + 1 < text.size() && text[j] == ' ' && text[j + 1] == '*') {
                out.append(text.substr(i, j - i));
                i = j + 1;  // skip the blank
                continue;
            }
        }
        out += c;
        ++i;
    }
    static constexpr std::pair<std::string_view, std::string_view> kSpecialNames[] = {
        {"ctor iterator'", "constructor iterator'"}, {"dtor iterator'", "destructor iterator'"},
        {"ctor closure'", "constructor closure'"},   {"deleting dtor'", "deleting destructor'"},
        {"vbase dtor'", "vbase destructor'"},
    };
    if (out.find('\'') == std::string::npos) return out;
    for (const auto& [from, to] : kSpecialNames) {
        for (size_t pos = out.find(from); pos != std::string::npos;
             pos = out.find(from, pos + to.size()))
            out.replace(pos, from.size(), to);
    }
    return out;
}

}  // namespace

std::string UndecorateName(std::string_view name) {
    if (name.size() < 2 || name[0] != '?' || name.size() > kMaxDecoratedNameLength ||
        name.find('\0') != std::string_view::npos)
        return std::string(name);
    const std::string input(name);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        llvm::microsoftDemangle(input.c_str(), nullptr, nullptr, nullptr, &status), std::free);
    if (status != llvm::demangle_success || !text || !*text) return input;
    return PlatformForm(text.get());
}

}  // namespace ostrel
