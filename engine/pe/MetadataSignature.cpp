// Signatures of the "#Blob" heap as C#-like text: types (primitive, class and
// value types, generic instances, type and method variables, arrays, pointers,
// by-reference types, custom modifiers, function pointers), and the signatures of
// fields, methods, properties, local variables and method instantiations.
//
// A signature is read within its blob's length; nested types, type specifications
// that name further specifications and the elements read in all are counted, so a
// hostile blob ends with a reason rather than a deep recursion or a huge text.
#include <string>
#include <vector>

#include "core/Text.h"
#include "pe/Metadata.h"

namespace ostrel {

namespace {

// The element-type and modifier bytes that start a type inside a signature; a byte that is neither
// one of these nor a primitive type name makes Type fail.
constexpr uint8_t kPtr = 0x0F, kByRef = 0x10, kValueType = 0x11, kClass = 0x12, kVar = 0x13,
                  kArray = 0x14, kGenericInst = 0x15, kFnPtr = 0x1B, kSzArray = 0x1D, kMVar = 0x1E,
                  kCModReqd = 0x1F, kCModOpt = 0x20, kSentinel = 0x41, kPinned = 0x45;
// Flag bits of a method signature's first byte; its low four bits hold the calling convention.
constexpr uint8_t kHasThis = 0x20, kExplicitThis = 0x40, kGeneric = 0x10;
// Low-nibble conventions of a signature's first byte. Only MethodSpecSignature compares the whole
// byte, against kConvMethodSpec; the others are matched on the low four bits alone.
constexpr uint8_t kConvField = 0x06, kConvLocals = 0x07, kConvProperty = 0x08,
                  kConvMethodSpec = 0x0A, kConvVarArg = 0x05;
// Elements decoded for one signature, the type specifications it names included.
constexpr int kMaxSteps = 4096;
// The runtime allows arrays of up to 32 dimensions.
constexpr uint32_t kMaxRank = 32;

// Joins texts with ", ". An empty list gives an empty string, so "locals()" and "<>" come out for
// zero entries.
std::string JoinTexts(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

}  // namespace

// Gives the C# names of primitive element types. Every other byte returns nullptr, and Type then
// reads it as a constructed type such as a pointer, array or class.
const char* PrimitiveTypeName(uint8_t type) {
    switch (type) {
        case 0x01:
            return "void";
        case 0x02:
            return "bool";
        case 0x03:
            return "char";
        case 0x04:
            return "sbyte";
        case 0x05:
            return "byte";
        case 0x06:
            return "short";
        case 0x07:
            return "ushort";
        case 0x08:
            return "int";
        case 0x09:
            return "uint";
        case 0x0A:
            return "long";
        case 0x0B:
            return "ulong";
        case 0x0C:
            return "float";
        case 0x0D:
            return "double";
        case 0x0E:
            return "string";
        case 0x16:
            return "TypedReference";
        case 0x18:
            return "nint";
        case 0x19:
            return "nuint";
        case 0x1C:
            return "object";
        default:
            return nullptr;
    }
}

// Reads one signature blob from its first unread byte onward. The public entry points read the
// first byte themselves, then call Type, Method or TypeList. Every read goes through Byte or Peek,
// so no read passes the end of the blob. The first failure's reason is kept in error_.
class MetadataModel::SigDecoder {
  public:
    // One Budget is made for each public call and passed by reference to inner decoders for
    // TypeSpec rows. Steps therefore add up across every specification that one signature names.
    struct Budget {
        int steps = 0;
    };

    // `depth` counts the TypeSpec hops already taken to reach this blob. The variable name lists
    // can be null, and then variables print as "!n" or "!!n".
    SigDecoder(const MetadataModel& model, std::span<const uint8_t> blob, Budget& budget, int depth,
               const std::vector<std::string>* type_vars = nullptr,
               const std::vector<std::string>* method_vars = nullptr)
        : model_(model),
          blob_(blob),
          budget_(budget),
          depth_(depth),
          type_vars_(type_vars),
          method_vars_(method_vars) {}

    const std::string& Error() const { return error_; }
    // True once every byte has been consumed.
    bool AtEnd() const { return at_ >= blob_.size(); }

    // Keeps only the first reason, because later failures are usually follow-ons of it. It always
    // returns false, so callers can write `return Fail(...)` or `ok || Fail(...)`.
    bool Fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
        return false;
    }
    bool Byte(uint8_t& out) {
        if (at_ >= blob_.size())
            return Fail("runs past the end of its " + std::to_string(blob_.size()) + " bytes");
        out = blob_[at_++];
        return true;
    }
    // Like Byte, but without advancing, so Method can test for a sentinel before reading the
    // parameter.
    bool Peek(uint8_t& out) {
        if (at_ >= blob_.size())
            return Fail("runs past the end of its " + std::to_string(blob_.size()) + " bytes");
        out = blob_[at_];
        return true;
    }
    // A compressed unsigned integer: 1, 2 or 4 bytes by the top bits of the first.
    bool Compressed(uint32_t& out, int* width = nullptr) {
        // Worked example: the bytes 0x81 0x23. Since 0x81 & 0xC0 is 0x80, n is 2 and value starts
        // as 0x01. It then becomes 0x01 << 8 | 0x23, which is 0x123 (291), and width is 2.
        uint8_t b0 = 0;
        if (!Byte(b0)) return false;
        int n = 1;
        uint32_t value = b0;
        if ((b0 & 0x80) == 0) {
            n = 1;
        } else if ((b0 & 0xC0) == 0x80) {
            n = 2;
            value = b0 & 0x3Fu;
        } else if ((b0 & 0xE0) == 0xC0) {
            n = 4;
            value = b0 & 0x1Fu;
        } else {
            // A first byte of the form 111xxxxx encodes no length, so decoding stops here.
            return Fail("byte 0x" + HexPadded(b0, 2) + " starts no compressed integer");
        }
        for (int i = 1; i < n; ++i) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            value = value << 8 | b;
        }
        out = value;
        if (width) *width = n;
        return true;
    }
    // A compressed signed integer: the sign in the lowest bit, rotated.
    bool Signed(int32_t& out) {
        // The width of the encoding fixes how many bits the value carries: 7, 14 or 29.
        uint32_t raw = 0;
        int width = 0;
        if (!Compressed(raw, &width)) return false;
        const int bits = width == 1 ? 7 : width == 2 ? 14 : 29;
        const int32_t magnitude = static_cast<int32_t>(raw >> 1);
        // The lowest bit is the sign. For a set bit, 2^(bits-1) is subtracted from the rest.
        // Worked example: the one byte 0x7B is raw 123, so the magnitude is 61, bits is 7 and the
        // result is 61 - 64 = -3. Raw 6 gives 3.
        out = (raw & 1) ? magnitude - (int32_t{1} << (bits - 1)) : magnitude;
        return true;
    }
    // Counts one element; false once the signature has used its share.
    bool Step() {
        // Type calls this once per element. Once more than kMaxSteps elements have been decoded,
        // across inner TypeSpec decoders too, the whole signature fails.
        if (++budget_.steps > kMaxSteps)
            return Fail("more than " + std::to_string(kMaxSteps) + " elements");
        return true;
    }
    // Text is bounded at kMaxText characters, so a blob cannot build a huge string.
    bool CheckLength(size_t length) {
        if (length > kMaxText)
            return Fail("longer than " + std::to_string(kMaxText) + " characters");
        return true;
    }
    bool Check(const std::string& text) { return CheckLength(text.size()); }
    // Types read one after another into `out`, as long as their text stays short.
    bool TypeList(uint32_t count, std::vector<std::string>& out) {
        // `total` adds two characters per entry for the ", " that JoinTexts puts between them. The
        // bound is checked as each type is added, before the join.
        size_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            std::string type;
            if (!Type(type, 0)) return false;
            total += type.size() + 2;
            if (!CheckLength(total)) return false;
            out.push_back(std::move(type));
        }
        return true;
    }
    // A count of things that take at least a byte each: no more than the blob holds.
    bool Count(uint32_t& out) {
        // Each counted element takes at least one byte, so a count above the bytes left is a lie.
        // Rejecting it here means no huge loop or allocation starts. `at_` never exceeds the
        // blob's size, so the subtraction cannot wrap.
        if (!Compressed(out)) return false;
        if (out > blob_.size() - at_)
            return Fail("declares " + std::to_string(out) + " elements in its " +
                        std::to_string(blob_.size() - at_) + " remaining bytes");
        return true;
    }

    bool TypeDefOrRef(std::string& out) {
        uint32_t coded = 0;
        if (!Compressed(coded)) return false;
        // The low two bits pick the table and the rest give the row. For example, 0x49 is tag 1
        // (TypeRef) with row 18.
        const uint32_t tag = coded & 3, row = coded >> 2;
        switch (tag) {
            case 0:
            case 1: {
                const int table = tag == 0 ? mdtable::kTypeDef : mdtable::kTypeRef;
                // A row of 0 or past the table gives placeholder text such as "TypeRef #0" and
                // still succeeds, so the rest of the signature is read on.
                if (row == 0 || row > model_.Rows(table)) {
                    out = std::string(MetadataTableSchema(table).name) + " #" + std::to_string(row);
                    return true;
                }
                out = tag == 0 ? model_.TypeDefNameAt(row, depth_ + 1)
                               : model_.TypeRefNameAt(row, depth_ + 1);
                return true;
            }
            case 2: {
                // The depth is checked before a TypeSpec is followed, so a chain of specifications
                // that name each other ends with a reason.
                if (depth_ + 1 >= kMaxDepth)
                    return Fail("nested deeper than " + std::to_string(kMaxDepth));
                if (row == 0 || row > model_.Rows(mdtable::kTypeSpec)) {
                    out = "TypeSpec #" + std::to_string(row);
                    return true;
                }
                // A specification decoded before gives its text (or its failure)
                // again: a hostile table cannot make every row decode a costly one anew.
                const auto cached = model_.type_specs_.find(row);
                if (cached != model_.type_specs_.end()) {
                    out = cached->second.text;
                    return cached->second.Ok() || Fail(cached->second.error);
                }
                // The inner decoder reads the TypeSpec's own blob, shares this signature's step
                // budget and is one hop deeper. It gets no variable names, so variables inside a
                // specification show as "!n" and "!!n". That keeps the cached text the same
                // whatever the caller's names are.
                const BlobRef blob = model_.Blob(model_.Cell(mdtable::kTypeSpec, row, 0));
                SigDecoder inner(model_, blob.bytes.Bytes(), budget_, depth_ + 1);
                const bool ok = inner.Type(out, 0);
                // Partial text is cached together with the error, so a later hit reproduces both
                // the text and the failure.
                model_.type_specs_.emplace(row, SignatureText{out, ok ? "" : inner.Error()});
                return ok || Fail(inner.Error());
            }
            default:
                return Fail("coded index tag 3 names no type table");
        }
    }

    bool Type(std::string& out, int level) {
        // `depth_` counts TypeSpec hops and `level` counts nesting within this blob, and their sum
        // is bounded by kMaxDepth.
        if (depth_ + level >= kMaxDepth)
            return Fail("nested deeper than " + std::to_string(kMaxDepth));
        if (!Step()) return false;
        uint8_t b = 0;
        if (!Byte(b)) return false;
        // Primitive names are short, so they return early without the length check.
        if (const char* name = PrimitiveTypeName(b)) {
            out = name;
            return true;
        }
        std::string inner;
        switch (b) {
            case kPtr:
                if (!Type(inner, level + 1)) return false;
                out = inner + "*";
                break;
            case kByRef:
                if (!Type(inner, level + 1)) return false;
                out = "ref " + inner;
                break;
            case kPinned:
                if (!Type(inner, level + 1)) return false;
                out = "pinned " + inner;
                break;
            case kValueType:
            case kClass:
                if (!TypeDefOrRef(out)) return false;
                break;
            case kVar:
            case kMVar: {
                uint32_t n = 0;
                if (!Compressed(n)) return false;
                const std::vector<std::string>* names = b == kVar ? type_vars_ : method_vars_;
                // A variable number outside the names given, or one whose name is empty, falls
                // back to "!n" for a type's variable or "!!n" for a method's.
                if (names && n < names->size() && !(*names)[n].empty())
                    out = (*names)[n];
                else
                    out = (b == kVar ? "!" : "!!") + std::to_string(n);
                break;
            }
            case kSzArray:
                if (!Type(inner, level + 1)) return false;
                out = inner + "[]";
                break;
            case kArray:
                if (!Array(out, level)) return false;
                break;
            case kGenericInst: {
                uint8_t kind = 0;
                if (!Byte(kind)) return false;
                // Only class or value type bases can be instantiated. Any other byte stops
                // decoding.
                if (kind != kClass && kind != kValueType)
                    return Fail("generic instance of element type 0x" + HexPadded(kind, 2));
                uint32_t count = 0;
                if (!TypeDefOrRef(out) || !Count(count)) return false;
                // Count has already limited `count` to the bytes left, and zero arguments is
                // rejected outright.
                if (count == 0) return Fail("generic instance without type arguments");
                std::vector<std::string> args;
                // The generic type's name counts toward the bound along with its arguments.
                size_t total = out.size();
                for (uint32_t i = 0; i < count; ++i) {
                    std::string arg;
                    if (!Type(arg, level + 1)) return false;
                    total += arg.size() + 2;
                    if (!CheckLength(total)) return false;
                    args.push_back(std::move(arg));
                }
                out += "<" + JoinTexts(args) + ">";
                break;
            }
            case kCModReqd:
            case kCModOpt: {
                std::string modifier;
                if (!TypeDefOrRef(modifier) || !Type(inner, level + 1)) return false;
                // The modifier is written after the modified type, for example "int
                // modopt(IsConst)".
                out = inner + (b == kCModReqd ? " modreq(" : " modopt(") + modifier + ")";
                break;
            }
            case kFnPtr: {
                uint8_t convention = 0;
                if (!Byte(convention)) return false;
                // A function pointer's signature is read like a method's with no name and no
                // parameter names. With `function` set, Method writes delegate* syntax instead.
                if (!Method(convention, {}, nullptr, level + 1, out, true)) return false;
                break;
            }
            default:
                return Fail("element type 0x" + HexPadded(b, 2) + " is not a type");
        }
        return Check(out);
    }

    // Reads an ArrayShape after its element type: rank, the count of sizes and the sizes, then the
    // count of lower bounds and the bounds. Sizes and bounds may each cover only the first
    // dimensions.
    bool Array(std::string& out, int level) {
        std::string element;
        uint32_t rank = 0, sizes = 0, bounds = 0;
        if (!Type(element, level + 1) || !Compressed(rank)) return false;
        // Rank 0 and ranks above kMaxRank are rejected before any dimension text is built.
        if (rank == 0 || rank > kMaxRank) return Fail("array of rank " + std::to_string(rank));
        if (!Count(sizes)) return false;
        // A shape with more sizes or bounds than dimensions does not fit the rank.
        if (sizes > rank) return Fail("more sizes than the array's rank");
        std::vector<uint32_t> size(sizes);
        for (uint32_t& s : size)
            if (!Compressed(s)) return false;
        if (!Count(bounds)) return false;
        if (bounds > rank) return Fail("more lower bounds than the array's rank");
        std::vector<int32_t> low(bounds);
        for (int32_t& l : low)
            if (!Signed(l)) return false;
        std::string dims;
        for (uint32_t i = 0; i < rank; ++i) {
            if (i) dims += ",";
            // A lower bound of 0 is the default, so it is not shown. Worked example: rank 2, size
            // {5}, low {1, 0} gives "1..5," and the result "int[1..5,]".
            const bool has_low = i < bounds && low[i] != 0;
            if (i < sizes) {
                if (has_low)
                    dims += std::to_string(low[i]) + ".." +
                            std::to_string(int64_t{low[i]} + size[i] - 1);
                else
                    dims += std::to_string(size[i]);
            } else if (has_low) {
                // Dimensions with neither a size nor a lower bound stay empty between the commas.
                dims += std::to_string(low[i]) + "..";
            }
        }
        out = element + "[" + dims + "]";
        return true;
    }

    // A parameter or return type: custom modifiers, by-reference, typed
    // reference or void all read as types.
    bool Parameter(std::string& out, int level) { return Type(out, level); }

    // The rest of a method signature after its first byte. `function` writes a
    // function pointer type ("delegate*<int, void>") instead of a declaration.
    bool Method(uint8_t convention, std::string_view name, const std::vector<std::string>* names,
                int level, std::string& out, bool function = false) {
        // Reads the generic parameter count if the flag is set, then the parameter count, then the
        // return type, then each parameter. The counts come before the types, matching their order
        // in the blob.
        uint32_t generics = 0, count = 0;
        if ((convention & kGeneric) && !Count(generics)) return false;
        if (!Count(count)) return false;
        std::string ret;
        if (!Parameter(ret, level)) return false;
        std::vector<std::string> params;
        // The name's length counts toward the text bound along with the return type and
        // parameters.
        size_t total = ret.size() + name.size();
        bool sentinel = false;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t next = 0;
            if (!Peek(next)) return false;
            // A sentinel adds "..." and then the parameter at the same position is still read.
            // Parameter names therefore keep their positions. For example, with count 3 and a
            // sentinel before the third, the result is "int, string, ..., double".
            if (next == kSentinel) {
                ++at_;
                sentinel = true;
                params.push_back("...");
            }
            std::string type;
            if (!Parameter(type, level)) return false;
            if (names && i < names->size() && !(*names)[i].empty()) type += " " + (*names)[i];
            total += type.size() + 2;
            if (!CheckLength(total)) return false;
            params.push_back(std::move(type));
        }
        // A declaration of a method with variable arguments; a call site lists the
        // extra arguments' types behind the sentinel instead.
        if ((convention & 0x0F) == kConvVarArg && !function && !sentinel) params.push_back("...");
        std::string prefix;
        if (convention & kExplicitThis) prefix += "explicit ";
        // Calling conventions 1 to 4 index kUnmanaged, and 0 (default) and 5 (vararg) get no
        // unmanaged prefix.
        const uint8_t kind = convention & 0x0F;
        static constexpr const char* kUnmanaged[] = {"", "Cdecl", "Stdcall", "Thiscall",
                                                     "Fastcall"};
        if (function) {
            std::string all = JoinTexts(params);
            // The return type comes last, so "int f(string)" becomes "delegate*<string, int>".
            // `prefix` is not used in this branch, so explicit, static and variable arguments do
            // not show in a function pointer.
            all += (all.empty() ? "" : ", ") + ret;
            out = std::string("delegate*") +
                  (kind >= 1 && kind <= 4 ? std::string(" unmanaged[") + kUnmanaged[kind] + "]"
                                          : "") +
                  "<" + all + ">";
            return Check(out);
        }
        // Without the has-this flag the method is shown as static.
        if (!(convention & kHasThis)) prefix += "static ";
        if (kind >= 1 && kind <= 4) prefix += std::string("unmanaged[") + kUnmanaged[kind] + "] ";
        std::string generic_list;
        // The method's own generic parameters are named from method_vars_ by position, with "!!i"
        // where a name is missing or empty.
        if (generics > 0) {
            std::vector<std::string> gnames;
            for (uint32_t i = 0; i < generics; ++i)
                gnames.push_back(method_vars_ && i < method_vars_->size() &&
                                         !(*method_vars_)[i].empty()
                                     ? (*method_vars_)[i]
                                     : "!!" + std::to_string(i));
            generic_list = "<" + JoinTexts(gnames) + ">";
        }
        out = prefix + ret + " " + std::string(name) + generic_list + "(" + JoinTexts(params) + ")";
        return Check(out);
    }

  private:
    // The decoder holds the model and the blob without owning them, so both must outlive it.
    const MetadataModel& model_;
    std::span<const uint8_t> blob_;
    // The next byte to read; it stays at most blob_.size().
    size_t at_ = 0;
    Budget& budget_;
    int depth_;
    const std::vector<std::string>* type_vars_;
    const std::vector<std::string>* method_vars_;
    std::string error_;
};

namespace {

// The result of a decoder's run: its text and why it stopped.
SignatureText Result(bool ok, std::string text, const std::string& error) {
    // A failure with no reason still gets one, so a failed result never has an empty error.
    SignatureText out;
    out.text = std::move(text);
    if (!ok) out.error = error.empty() ? "cannot be read" : error;
    return out;
}

}  // namespace

// Each public entry makes a new budget and a decoder at depth 0. A blob that holds more after its
// type still counts as decoded.
SignatureText MetadataModel::TypeSignature(std::span<const uint8_t> blob) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0);
    std::string text;
    const bool ok = d.Type(text, 0);
    return Result(ok, text, d.Error());
}

SignatureText MetadataModel::FieldSignature(std::span<const uint8_t> blob,
                                            const std::vector<std::string>& type_parameters) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0, &type_parameters);
    uint8_t first = 0;
    std::string text;
    bool ok = d.Byte(first);
    // Only the low nibble is compared, so flag bits in the high nibble of a field signature are
    // let through.
    if (ok && (first & 0x0F) != kConvField)
        ok = d.Fail("starts with 0x" + HexPadded(first, 2) + ", not a field's 0x06");
    ok = ok && d.Type(text, 0);
    return Result(ok, text, d.Error());
}

SignatureText MetadataModel::MethodSignature(
    std::span<const uint8_t> blob, std::string_view name,
    const std::vector<std::string>& parameter_names,
    const std::vector<std::string>& type_parameters,
    const std::vector<std::string>& method_parameters) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0, &type_parameters, &method_parameters);
    uint8_t first = 0;
    std::string text;
    bool ok = d.Byte(first);
    // Low nibbles 0 to 5 are the method conventions this accepts. Higher values, such as a field's
    // or locals', are rejected before Method runs.
    if (ok && (first & 0x0F) > kConvVarArg)
        ok = d.Fail("starts with 0x" + HexPadded(first, 2) + ", not a method's calling convention");
    ok = ok && d.Method(first, name, &parameter_names, 0, text);
    return Result(ok, text, d.Error());
}

SignatureText MetadataModel::MemberSignature(std::span<const uint8_t> blob,
                                             std::string_view name) const {
    // The first byte tells a field from a method. An empty blob goes to MethodSignature and fails
    // there with "runs past the end of its 0 bytes". A field read here gets no type parameter
    // names.
    if (!blob.empty() && (blob[0] & 0x0F) == kConvField) return FieldSignature(blob);
    return MethodSignature(blob, name);
}

SignatureText MetadataModel::PropertySignature(std::span<const uint8_t> blob,
                                               std::string_view name) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0);
    uint8_t first = 0;
    uint32_t count = 0;
    std::string type;
    bool ok = d.Byte(first);
    if (ok && (first & 0x0F) != kConvProperty)
        ok = d.Fail("starts with 0x" + HexPadded(first, 2) + ", not a property's 0x08");
    ok = ok && d.Count(count) && d.Type(type, 0);
    // The parameter count comes before the property's type in the blob, but the parameters are
    // written after the name as an indexer list, for example "int Item[string]".
    std::string text =
        (ok && !(first & kHasThis) ? "static " : "") + type + " " + std::string(name);
    std::vector<std::string> params;
    ok = ok && d.TypeList(count, params);
    if (ok && count > 0) text += "[" + JoinTexts(params) + "]";
    // On failure only the type decoded so far is returned, without the name or parameters.
    return Result(ok, ok ? text : type, d.Error());
}

SignatureText MetadataModel::StandAloneSignature(std::span<const uint8_t> blob) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0);
    uint8_t first = 0;
    if (!d.Byte(first)) return Result(false, {}, d.Error());
    std::string text;
    // Only a first byte of exactly 0x07 is read as a local-variable list. On failure the text
    // lacks its closing parenthesis, which shows that it stopped early.
    if (first == kConvLocals) {
        uint32_t count = 0;
        bool ok = d.Count(count);
        std::vector<std::string> locals;
        ok = ok && d.TypeList(count, locals);
        return Result(ok, "locals(" + JoinTexts(locals) + (ok ? ")" : ""), d.Error());
    }
    // A method signature for an indirect call, or anything else.
    if ((first & 0x0F) > 9) {
        // Any first byte whose low nibble is 9 or below is read as a method signature under the
        // name "method". That includes low nibbles 6 to 9, which are passed to Method as they
        // stand.
        d.Fail("starts with 0x" + HexPadded(first, 2) + ", neither locals nor a method");
        return Result(false, {}, d.Error());
    }
    const bool ok = d.Method(first, "method", nullptr, 0, text);
    return Result(ok, text, d.Error());
}

SignatureText MetadataModel::MethodSpecSignature(std::span<const uint8_t> blob) const {
    SigDecoder::Budget budget;
    SigDecoder d(*this, blob, budget, 0);
    uint8_t first = 0;
    uint32_t count = 0;
    bool ok = d.Byte(first);
    // An instantiation must start with exactly 0x0A, flag bits included. As with locals, a failed
    // decode leaves the closing ">" off.
    if (ok && first != kConvMethodSpec)
        ok = d.Fail("starts with 0x" + HexPadded(first, 2) + ", not an instantiation's 0x0A");
    ok = ok && d.Count(count);
    std::vector<std::string> args;
    ok = ok && d.TypeList(count, args);
    return Result(ok, "<" + JoinTexts(args) + (ok ? ">" : ""), d.Error());
}

}  // namespace ostrel
