#include "pe/Undecorate.h"

#include <llvm/Demangle/Demangle.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Parallel.h"
#include "core/RunApart.h"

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

// The undecoration by the demangler itself, whatever it costs; `name` when there is
// none or it is too long to show. `cost` becomes the length of what the demangler
// wrote.
std::string UndecorateHere(std::string_view name, size_t& cost) {
    cost = 0;
    if (name.size() < 2 || name[0] != '?' || name.size() > kMaxDecoratedNameLength ||
        name.find('\0') != std::string_view::npos)
        return std::string(name);
    const std::string input(name);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        llvm::microsoftDemangle(input.c_str(), nullptr, nullptr, nullptr, &status), std::free);
    if (status != llvm::demangle_success || !text || !*text) return input;
    cost = std::strlen(text.get());
    if (cost > kMaxUndecoratedLength) return input;
    std::string out = PlatformForm(text.get());
    cost = std::max(cost, out.size());
    return out.size() > kMaxUndecoratedLength ? input : out;
}

bool MayUndecorate(std::string_view name) {
    return name.size() >= 2 && name[0] == '?' && name.size() <= kMaxDecoratedNameLength;
}

// Waiting longer than this for one name in the child process, or its growing by more
// than this memory, ends it.
constexpr std::chrono::milliseconds kPatience{300};
constexpr size_t kChildMemory = size_t{32} << 20;

}  // namespace

size_t UndecoratedLengthBound(std::string_view name) {
    // Without back references no construct writes more than about 20 characters for
    // each of its own ("?_E" is "`vector deleting destructor'"). A back reference
    // stands for something read before it, at most all of it. A constructor or
    // destructor ("?0", "?1") and a conversion operator ("?B") repeat a name or type
    // read after them, at most the whole name.
    constexpr size_t kPerChar = 32;
    constexpr size_t kCap = size_t{1} << 40;
    size_t bound = 64;
    int repeats = 0;
    for (size_t i = 0; i < name.size() && bound < kCap; ++i) {
        const char c = name[i];
        bound = c >= '0' && c <= '9' ? 2 * bound + kPerChar : bound + kPerChar;
        if (c == '?' && i + 1 < name.size() &&
            (name[i + 1] == '0' || name[i + 1] == '1' || name[i + 1] == 'B'))
            ++repeats;
    }
    for (; repeats > 0 && bound < kCap; --repeats)
        bound *= 2;
    return std::min(bound, kCap);
}

std::string UndecorateName(std::string_view name) {
    std::vector<std::string> one{std::string(name)};
    UndecorateNames(one, SIZE_MAX);
    return std::move(one.front());
}

void UndecorateNames(std::vector<std::string>& names, size_t budget) {
    // Names whose bound is small are undecorated here, on every core, in blocks of
    // at most 8,192 names and 16 MB of bounds; the budget is then counted in order, so
    // the names that stay as they are do not depend on the timing of the cores.
    std::vector<std::pair<size_t, size_t>> here;  // name, bound
    std::vector<size_t> apart;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!MayUndecorate(names[i])) continue;
        const size_t bound = UndecoratedLengthBound(names[i]);
        if (bound <= kMaxUndecoratedLength)
            here.emplace_back(i, bound);
        else
            apart.push_back(i);
    }
    constexpr size_t kBlockNames = 8192;
    constexpr size_t kBlockBytes = size_t{16} << 20;
    bool spent = false;
    std::vector<std::string> texts;
    std::vector<size_t> costs;
    for (size_t first = 0; first < here.size() && !spent;) {
        size_t last = first, bytes = 0;
        while (last < here.size() && last - first < kBlockNames && bytes < kBlockBytes)
            bytes += here[last++].second;
        texts.assign(last - first, {});
        costs.assign(last - first, 0);
        ParallelFor(texts.size(), 256, [&](size_t k) {
            texts[k] = UndecorateHere(names[here[first + k].first], costs[k]);
        });
        for (size_t k = 0; k < texts.size(); ++k) {
            if (costs[k] > budget) {
                spent = true;
                break;
            }
            budget -= costs[k];
            names[here[first + k].first] = std::move(texts[k]);
        }
        first = last;
    }
    if (spent || apart.empty()) return;
    // The others in a child process. A name whose undecoration is too long to show
    // still costs what the demangler wrote.
    RunApart(
        apart.size(),
        [&](size_t k) {
            const std::string& name = names[apart[k]];
            ApartResult result;
            std::string text = UndecorateHere(name, result.cost);
            if (text != name) result.text = std::move(text);
            return result;
        },
        kPatience, kChildMemory,
        [&](size_t k, ApartResult&& result) {
            if (result.cost > budget) return false;
            budget -= result.cost;
            if (result.text) names[apart[k]] = std::move(*result.text);
            return true;
        });
}

}  // namespace ostrel
