// The facts worked out from a PE file as a whole: import hash, Authenticode hash,
// Rich header, what an overlay holds, and the nodes that show them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "pe/FileHashes.h"
#include "pe/OverlayKind.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

// A digest made with OpenSSL's one-shot call, apart from the ranges the engine uses.
std::string Digest(const EVP_MD* md, const Bytes& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[out[i] >> 4];
        hex += kDigits[out[i] & 15];
    }
    return hex;
}

std::string Digest(const EVP_MD* md, const std::string& text) {
    return Digest(md, Bytes(text.begin(), text.end()));
}

struct Loaded {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    explicit Loaded(const Bytes& file) { EXPECT_TRUE(LoadBytes(ctx, "facts.exe", file)); }
    bool Has(const std::string& key) const { return ctx.tree.GetKeyNode(key) != 0; }
    // The Info/Value rows of a node's view.
    std::map<std::string, std::string> Info(const std::string& key) {
        std::map<std::string, std::string> out;
        const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        if (view.list)
            for (size_t i = 0; i < view.list->Count(); ++i)
                out[view.list->Row(i)[0]] =
                    view.list->Row(i).size() > 1 ? view.list->Row(i)[1] : "";
        return out;
    }
};

TEST(FileFacts, ImportHashLowerCasesAndNamesOrdinals) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), std::string("GetProcAddress")}},
                  {"WS2_32.DLL", {uint16_t{23}, uint16_t{115}}},
                  {"Comctl32.OCX", {std::string("InitCommonControls")}},
                  {"drv.sys", {std::string("Entry")}},
                  {"helper.exe", {std::string("Run")}},
                  {"plain", {std::string("Go")}}});
    Loaded file(b.Build());
    ASSERT_TRUE(file.ctx.pe);
    // ws2_32's ordinals are named from its published table; a look-up's name is
    // lower-cased.
    EXPECT_EQ(ImportHashText(*file.ctx.pe),
              "kernel32.exitprocess,kernel32.getprocaddress,ws2_32.socket,ws2_32.wsastartup,"
              "comctl32.initcommoncontrols,drv.entry,helper.exe.run,plain.go");
    const OrdinalNameLookup lookup = [](std::string_view module, uint32_t ordinal) {
        return module == "ws2_32.dll" && ordinal == 23 ? std::string("Socket") : std::string();
    };
    const std::string text = ImportHashText(*file.ctx.pe, lookup);
    EXPECT_NE(text.find("ws2_32.socket,ws2_32.ord115"), std::string::npos) << text;
    EXPECT_EQ(ImportHash(*file.ctx.pe), Digest(EVP_md5(), ImportHashText(*file.ctx.pe)));
    EXPECT_EQ(file.Info("hashes")["Imphash"], ImportHash(*file.ctx.pe));
}

TEST(FileFacts, AuthentihashLeavesOutChecksumSecurityEntryAndCertificates) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    b.checksum = 0x1234;
    b.certificate = Bytes(0x40, 0x5A);
    const Bytes file = b.Build();
    Loaded loaded(file);
    ASSERT_TRUE(loaded.ctx.pe);
    const clsPE_Info& pe = *loaded.ctx.pe;
    const size_t checksum = static_cast<size_t>(pe.OptionalHeaderOffset() + pe::kCheckSum);
    const size_t security =
        static_cast<size_t>(pe.OptionalHeaderOffset() + pe::kOptionalHeaderSize32 + 4 * 8);
    const size_t certificate = file.size() - b.certificate.size();
    // The same bytes cut out of a copy, from the back.
    Bytes kept = file;
    kept.erase(kept.begin() + static_cast<ptrdiff_t>(certificate), kept.end());
    kept.erase(kept.begin() + static_cast<ptrdiff_t>(security),
               kept.begin() + static_cast<ptrdiff_t>(security + 8));
    kept.erase(kept.begin() + static_cast<ptrdiff_t>(checksum),
               kept.begin() + static_cast<ptrdiff_t>(checksum + 4));
    const std::vector<ByteRange> ranges = AuthentihashRanges(pe, static_cast<int64_t>(file.size()));
    EXPECT_EQ(DigestHex("sha256", file, ranges), Digest(EVP_sha256(), kept));
    EXPECT_EQ(DigestHex("sha1", file, ranges), Digest(EVP_sha1(), kept));
    std::map<std::string, std::string> hashes = loaded.Info("hashes");
    EXPECT_EQ(hashes["Authentihash (SHA-256)"], Digest(EVP_sha256(), kept));
    EXPECT_EQ(hashes["SHA-256"], Digest(EVP_sha256(), file));
    EXPECT_EQ(hashes["MD5"], Digest(EVP_md5(), file));

    // A byte changed in a left-out part keeps the hash; one in a section changes it.
    struct Change {
        const char* where;
        size_t offset;
        bool changes;
    };
    const Change changes[] = {
        {"checksum", checksum + 1, false},
        {"security entry size", security + 6, false},
        {"certificate", certificate + 0x20, false},
        {"code", PeBuilder::kCodeRaw + 3, true},
        {"header before the checksum", checksum - 1, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.where);
        Bytes changed = file;
        changed[c.offset] ^= 0xFF;
        EXPECT_EQ(DigestHex("sha256", changed, ranges) != DigestHex("sha256", file, ranges),
                  c.changes);
    }
}

TEST(FileFacts, RichHeaderDecodesWithItsKey) {
    PeBuilder b;
    b.lfanew = 0x100;
    Bytes file = b.Build();
    // "DanS", three zero dwords, one entry, then "Rich" and the key.
    const uint32_t key = 0x9ABCDEF1;
    const uint32_t plain[] = {0x536E6144, 0, 0, 0, 0x00E1520D, 7};
    size_t at = 0x80;
    for (uint32_t word : plain) {
        test::Put32(file, at, word ^ key);
        at += 4;
    }
    test::PutText(file, at, "Rich");
    test::Put32(file, at + 4, key);
    Loaded loaded(file);
    ASSERT_TRUE(loaded.ctx.pe);
    const RichHeader rich = ReadRichHeader(ByteView(file), 0x100);
    ASSERT_TRUE(rich.Decoded());
    Bytes decoded(sizeof plain);
    for (size_t i = 0; i < std::size(plain); ++i)
        test::Put32(decoded, i * 4, plain[i]);
    EXPECT_EQ(RichDecodedBytes(ByteView(file), rich), decoded);
    EXPECT_EQ(rich.start, 0x80);
    EXPECT_EQ(loaded.Info("hashes")["Rich Header Hash (MD5)"], Digest(EVP_md5(), decoded));

    // A key that does not decode the start to "DanS" is no Rich header.
    test::Put32(file, at + 4, key ^ 1);
    EXPECT_FALSE(ReadRichHeader(ByteView(file), 0x100).Decoded());
    EXPECT_TRUE(RichDecodedBytes(ByteView(file), ReadRichHeader(ByteView(file), 0x100)).empty());
}

TEST(FileFacts, OverlayKindByMagic) {
    auto with = [](std::string_view head, size_t at = 0) {
        Bytes b(64, 0x41);
        std::copy(head.begin(), head.end(), b.begin() + static_cast<ptrdiff_t>(at));
        b[63] = 0x99;  // not text
        return b;
    };
    const std::string_view pkcs7_oid = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
    Bytes pkcs7 = with(pkcs7_oid, 4);
    pkcs7[0] = 0x30;
    pkcs7[1] = 0x82;
    Bytes not_der = pkcs7;
    not_der[0] = 0x31;
    Bytes win_certificate = with(pkcs7_oid, 12);
    win_certificate[8] = 0x30;
    struct Case {
        Bytes bytes;
        const char* kind;
    };
    const Case cases[] = {
        {with("PK\x03\x04"), "ZIP archive"},
        {with("7z\xBC\xAF\x27\x1C"), "7-Zip archive"},
        {with("Rar!\x1A\x07\x01\x00"), "RAR archive"},
        {with("MSCF"), "Cabinet archive"},
        {with("\xEF\xBE\xAD\xDENullsoftInst", 4), "NSIS installer data"},
        {with("zlb\x1A"), "Inno Setup data"},
        {with("Inno Setup Setup Data (5.5.7)"), "Inno Setup data"},
        {with("\x1F\x8B\x08"), "gzip data"},
        {with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), "OLE compound file (MSI)"},
        {pkcs7, "PKCS#7 signature"},
        {win_certificate, "PKCS#7 signature"},
        {not_der, "unknown"},
        {Bytes(300, 0), "zero padding"},
        {Bytes{'h', 'i', '\r', '\n', '\t', '!'}, "text"},
        {with("PK"), "unknown"},
        {Bytes{0x4E}, "text"},
        {Bytes{}, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(OverlayKind(c.bytes), c.kind);
    }
}

TEST(FileFacts, OverlayAndEntropyNodes) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    const Bytes plain = b.Build();
    {
        Loaded loaded(plain);
        EXPECT_FALSE(loaded.Has("overlay"));
        EXPECT_FALSE(loaded.Has("authenticode"));
        EXPECT_TRUE(loaded.Has("hashes"));
        EXPECT_TRUE(loaded.Has("entropy"));
    }
    Bytes file = plain;
    Bytes zip = {'P', 'K', 3, 4};
    for (int i = 0; i < 1020; ++i)
        zip.push_back(static_cast<uint8_t>(i * 7));  // every byte value four times
    file.insert(file.end(), zip.begin(), zip.end());
    Loaded loaded(file);
    ASSERT_TRUE(loaded.Has("overlay"));
    std::map<std::string, std::string> overlay = loaded.Info("overlay");
    EXPECT_EQ(overlay["Offset"], Hex0x(plain.size()));
    EXPECT_EQ(overlay["Kind"], "ZIP archive");
    const NodeViewResult view = ViewOfNode(loaded.ctx, loaded.ctx.tree.GetKeyNode("overlay"));
    ASSERT_TRUE(view.hex);
    EXPECT_EQ(view.hex->size(), zip.size());
    EXPECT_TRUE(std::equal(zip.begin(), zip.end(), view.hex->begin()));

    // The same bytes where the file header's PointerToSymbolTable places its symbols.
    {
        Bytes with_symbols = file;
        const size_t coff =
            static_cast<size_t>(loaded.ctx.pe->OptionalHeaderOffset() - pe::kFileHeaderSize);
        test::Put32(with_symbols, coff + 8, static_cast<uint32_t>(plain.size()));
        Loaded symbols(with_symbols);
        EXPECT_EQ(symbols.Info("overlay")["Kind"], "COFF symbol table");
    }

    const NodeViewResult entropy = ViewOfNode(loaded.ctx, loaded.ctx.tree.GetKeyNode("entropy"));
    ASSERT_TRUE(entropy.list);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < entropy.list->Count(); ++i)
        rows.push_back(entropy.list->Row(i));
    ASSERT_GE(rows.size(), 4u);
    // .text holds only 0x90: nothing to tell.
    EXPECT_EQ(rows[0], (std::vector<std::string>{".text", "0x400", "512", "0.000", ""}));
    const std::vector<std::string>& tail = rows[rows.size() - 2];
    EXPECT_EQ(tail[0], "(overlay)");
    EXPECT_EQ(tail[3], "7.999");
    EXPECT_EQ(tail[4], "packed or encrypted?");
    EXPECT_EQ(rows.back()[0], "(whole file)");
    EXPECT_EQ(rows.back()[2], std::to_string(file.size()));
}

TEST(FileFacts, FirstPartOfALargeFileSaysSo) {
    // A signed file past the load limit whose first part the user wanted: the digests,
    // the entropy of the whole file and the signature's verdict say what they cover.
    PeBuilder b;
    b.certificate = Bytes(0x100, 0x30);
    test::Put32(b.certificate, 0, 0x100);
    test::Put16(b.certificate, 4, 0x0200);
    test::Put16(b.certificate, 6, 2);
    const test::TempDir dir;
    const std::string path = dir.Write("large.exe", b.Build());
    ASSERT_EQ(::truncate(path.c_str(), kMaxImageSize + 0x1000), 0);
    test::RecordingHost host;  // answers Yes
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadData(ctx, path, false));
    ASSERT_EQ(host.messages.size(), 1u);
    auto rows = [&ctx](const char* key) {
        const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        std::map<std::string, std::vector<std::string>> out;
        if (view.list)
            for (size_t i = 0; i < view.list->Count(); ++i)
                out[view.list->Row(i)[0]] = view.list->Row(i);
        return out;
    };
    const std::string note = " (first 40,000,000 bytes only)";
    auto hashes = rows("hashes");
    for (const char* name :
         {"MD5", "SHA-1", "SHA-256", "Authentihash (SHA-256)", "Authentihash (SHA-1)", "ssdeep"})
        EXPECT_TRUE(hashes[name].at(1).ends_with(note)) << name << ": " << hashes[name].at(1);
    EXPECT_EQ(rows("entropy")["(whole file)"].at(4), "loaded bytes" + note);
    const auto signature = rows("authenticode")["Signature"].at(1);
    EXPECT_TRUE(signature.ends_with(note)) << signature;

    // A file loaded whole says nothing of the kind.
    Loaded whole(b.Build());
    EXPECT_EQ(whole.Info("hashes")["MD5"].size(), 32u);
    EXPECT_EQ(whole.Info("authenticode")["Signature"].find("bytes only"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
