// Shell links built byte by byte: ANSI and Unicode strings, local, network and
// environment-block targets, links with and without an ID list or LinkInfo.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "core/AnsiText.h"
#include "formats/ShellLink.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

constexpr uint32_t kIdList = 0x01, kLinkInfo = 0x02, kName = 0x04, kRelative = 0x08,
                   kWorkDir = 0x10, kArgs = 0x20, kIcon = 0x40, kUnicode = 0x80;

Bytes Header(uint32_t flags, uint32_t attributes = 0x20, uint8_t key = 0, uint8_t mods = 0) {
    Bytes b(76, 0);
    Put32(b, 0, 0x4C);
    Put32(b, 4, 0x00021401);
    b[12] = 0xC0, b[19] = 0x46;
    Put32(b, 20, flags);
    Put32(b, 24, attributes);
    Put32(b, 52, 69120);
    Put32(b, 56, 3);
    Put32(b, 60, 1);
    b[64] = key, b[65] = mods;
    return b;
}

void Append(Bytes& b, std::string_view text) {
    PutText(b, b.size(), text);
}
void AppendUtf16(Bytes& b, std::u16string_view text) {
    for (char16_t c : text)
        Put16(b, b.size(), c);
}

void AppendIdList(Bytes& b) {
    Put16(b, b.size(), 20);  // one item of 18 bytes and the terminating zero
    Put16(b, b.size(), 18);
    b.resize(b.size() + 16, 0x1F);
    Put16(b, b.size(), 0);
}

// LinkInfo with a volume and a local base path; with `unicode` the header has the
// offsets of Unicode forms and the 8-bit path is a mangled one.
void AppendLocalLinkInfo(Bytes& b, std::string_view label, std::string_view path,
                         std::u16string_view unicode_path = {}) {
    const size_t li = b.size();
    const bool unicode = !unicode_path.empty();
    const uint32_t header = unicode ? 0x24 : 0x1C;
    Put32(b, li + 4, header);
    Put32(b, li + 8, 1);
    Put32(b, li + 12, header);
    const size_t volume = li + header;
    Put32(b, volume, static_cast<uint32_t>(16 + label.size() + 1));
    Put32(b, volume + 4, 3);
    Put32(b, volume + 8, 0x1234);
    Put32(b, volume + 12, 16);
    Append(b, label);
    b.push_back(0);
    Put32(b, li + 16, static_cast<uint32_t>(b.size() - li));
    Append(b, path);
    b.push_back(0);
    Put32(b, li + 24, static_cast<uint32_t>(b.size() - li));
    b.push_back(0);  // empty common path suffix
    if (unicode) {
        Put32(b, li + 28, static_cast<uint32_t>(b.size() - li));
        AppendUtf16(b, unicode_path);
        Put16(b, b.size(), 0);
        Put32(b, li + 32, 0);
    }
    Put32(b, li, static_cast<uint32_t>(b.size() - li));
}

// LinkInfo with only a common network relative link and a path suffix.
void AppendNetworkLinkInfo(Bytes& b, std::string_view share, std::string_view suffix) {
    const size_t li = b.size();
    Put32(b, li + 4, 0x1C);
    Put32(b, li + 8, 2);
    Put32(b, li + 20, 0x1C);
    const size_t cnrl = li + 0x1C;
    Put32(b, cnrl + 4, 0);
    Put32(b, cnrl + 8, 0x14);
    Put32(b, cnrl + 16, 0x20000);
    Append(b, share);
    b.push_back(0);
    Put32(b, cnrl, static_cast<uint32_t>(b.size() - cnrl));
    Put32(b, li + 24, static_cast<uint32_t>(b.size() - li));
    Append(b, suffix);
    b.push_back(0);
    Put32(b, li, static_cast<uint32_t>(b.size() - li));
}

void AppendString(Bytes& b, std::string_view text) {
    Put16(b, b.size(), static_cast<uint16_t>(text.size()));
    Append(b, text);
}
void AppendString(Bytes& b, std::u16string_view text) {
    Put16(b, b.size(), static_cast<uint16_t>(text.size()));
    AppendUtf16(b, text);
}

void AppendEnvironmentBlock(Bytes& b, std::string_view ansi, std::u16string_view unicode) {
    const size_t at = b.size();
    b.resize(at + 788, 0);
    Put32(b, at, 788);
    Put32(b, at + 4, 0xA0000001);
    PutText(b, at + 8, ansi);
    for (size_t i = 0; i < unicode.size(); ++i)
        Put16(b, at + 268 + 2 * i, unicode[i]);
}

clsLNK Read(const Bytes& b) {
    clsLNK link(AnsiCodec::Default());
    link.ReadBytes(b);
    return link;
}

TEST(ShellLink, AnsiLinkWithIdListAndLinkInfo) {
    Bytes b = Header(kIdList | kLinkInfo | kName | kRelative, 0x21, 'K', 6);
    AppendIdList(b);
    AppendLocalLinkInfo(b, "VERYLONGLABEL", "C:\\Windows\\notepad.exe");
    AppendString(b, "Notes");
    AppendString(b, "..\\notepad.exe");
    b.resize(b.size() + 4, 0);
    const clsLNK link = Read(b);
    EXPECT_EQ(link.LinkToPath(), "C:\\Windows\\notepad.exe");
    EXPECT_EQ(link.LocalPath(), "C:\\Windows\\notepad.exe");
    EXPECT_EQ(link.VolumeLabel(), "VERYLONG");
    EXPECT_EQ(link.VolumeType(), "Hard Disk");
    EXPECT_TRUE(link.LocalVolume());
    EXPECT_EQ(link.Description(), "Notes");
    EXPECT_EQ(link.RelativePath(), "..\\notepad.exe");
    EXPECT_EQ(link.WorkingDirectory(), "");
    EXPECT_EQ(link.IconPath(), link.LinkToPath()) << "no icon location: the target";
    EXPECT_EQ(link.IconNumber(), "3");
    EXPECT_EQ(link.HotKey(), "STRG + ALT + K");
    EXPECT_EQ(clsLNK::Target_Attributes_String(link.Target_Attributes()), "ARCHIVE | READONLY");
    EXPECT_EQ(link.Target_Filesize(), 69120u);
    EXPECT_EQ(clsLNK::ShowWndCommand_String(link.ShowWndCommand()), "SW_SHOWNORMAL");
}

TEST(ShellLink, UnicodeLinkWithoutIdList) {
    Bytes b = Header(kLinkInfo | kName | kWorkDir | kArgs | kIcon | kUnicode);
    AppendLocalLinkInfo(b, "DATA", "C:\\Users\\J?rgen\\?.txt",
                        u"C:\\Users\\J\u00FCrgen\\\u0394.txt");
    AppendString(b, u"Caf\u00E9 notes");
    AppendString(b, u"C:\\Users\\J\u00FCrgen");
    AppendString(b, u"/p \"x y\"");
    AppendString(b, u"%SystemRoot%\\system32\\shell32.dll");
    b.resize(b.size() + 4, 0);
    const clsLNK link = Read(b);
    EXPECT_EQ(link.LinkToPath(), "C:\\Users\\J\u00FCrgen\\\u0394.txt");
    EXPECT_EQ(link.Description(), "Caf\u00E9 notes");
    EXPECT_EQ(link.WorkingDirectory(), "C:\\Users\\J\u00FCrgen");
    EXPECT_EQ(link.CommandLine(), "/p \"x y\"");
    EXPECT_EQ(link.IconPath(), "%SystemRoot%\\system32\\shell32.dll");
    EXPECT_EQ(link.VolumeLabel(), "DATA");
}

TEST(ShellLink, NetworkTargetIsShareAndSuffix) {
    Bytes b = Header(kIdList | kLinkInfo | kWorkDir);
    AppendIdList(b);
    AppendNetworkLinkInfo(b, "\\\\server\\share", "dir\\file.txt");
    AppendString(b, "M:\\dir");
    const clsLNK link = Read(b);
    EXPECT_EQ(link.LinkToPath(), "\\\\server\\share\\dir\\file.txt");
    EXPECT_EQ(link.LocalPath(), "");
    EXPECT_FALSE(link.LocalVolume());
    EXPECT_EQ(link.VolumeType(), "Unknown");
    EXPECT_EQ(link.WorkingDirectory(), "M:\\dir");
}

TEST(ShellLink, WithoutLinkInfoTheEnvironmentBlockNamesTheTarget) {
    for (const uint32_t id_list : {0u, kIdList}) {
        Bytes b = Header(id_list | kRelative | kUnicode);
        if (id_list) AppendIdList(b);
        AppendString(b, u"..\\..\\Windows\\System32\\notepad.exe");
        AppendEnvironmentBlock(b, "%windir%\\system32\\notepad.exe",
                               u"%windir%\\system32\\notepad.exe");
        b.resize(b.size() + 4, 0);
        const clsLNK link = Read(b);
        EXPECT_EQ(link.LinkToPath(), "%windir%\\system32\\notepad.exe");
        EXPECT_EQ(link.RelativePath(), "..\\..\\Windows\\System32\\notepad.exe");
    }
    // Neither LinkInfo nor environment block: no target.
    Bytes b = Header(kIdList | kName);
    AppendIdList(b);
    AppendString(b, "Calculator");
    EXPECT_EQ(Read(b).LinkToPath(), "");
    EXPECT_EQ(Read(b).Description(), "Calculator");
}

TEST(ShellLink, DamagedLinksGiveWhatCouldBeRead) {
    Bytes good = Header(kIdList | kLinkInfo | kName | kUnicode);
    AppendIdList(good);
    AppendLocalLinkInfo(good, "L", "C:\\a.txt");
    AppendString(good, u"description");
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        const Bytes part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        (void)Read(part).LinkToPath();
    }
    Bytes b = good;
    Put32(b, 78 + 20 + 16, 0xFFFFFFF0);  // local base path offset far outside
    Put16(b, 76, 0xFFFF);                // an ID list larger than the file
    const clsLNK link = Read(b);
    EXPECT_EQ(link.LinkToPath(), "");
    EXPECT_EQ(clsLNK::ShowWndCommand_String(11), "");
    EXPECT_EQ(clsLNK::ShowWndCommand_String(6), "SW_MINIZE");
    EXPECT_EQ(Read(Header(0, 0, 'K', 0)).HotKey(), "K");
}

TEST(ShellLink, LoadFlowShowsTheTargetInAMessageBox) {
    test::TempDir dir;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    Bytes b = Header(kIdList | kLinkInfo);
    AppendIdList(b);
    AppendLocalLinkInfo(b, "", "C:\\Windows\\notepad.exe");
    ASSERT_TRUE(LoadData(ctx, dir.Write("notepad.lnk", b), false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "C:\\Windows\\notepad.exe");
    EXPECT_EQ(host.messages[0].title, kDefaultTitle);
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::Ok);
    EXPECT_NE(ctx.tree.GetKeyNode("file"), 0);
    EXPECT_NE(ctx.tree.GetKeyNode("dos"), 0);
    EXPECT_FALSE(ctx.file.HasImage());

    // A link that cannot be read records the failure as a message, which the
    // session shows; the texts are empty.
    clsLNK missing(ctx.ansi);
    EXPECT_FALSE(missing.ReadFile((dir.Path() / "gone.lnk").string(), &ctx.diagnostics));
    ASSERT_FALSE(ctx.diagnostics.Entries().empty());
    EXPECT_EQ(ctx.diagnostics.Entries().back().kind, DiagnosticKind::Failure);
    EXPECT_EQ(host.messages.back().title, "Fehler ReadFile");
    EXPECT_EQ(host.messages.back().text, "53 = File not found");
    EXPECT_EQ(host.messages.back().icon, MsgIcon::Warning);
    EXPECT_EQ(missing.LinkToPath(), "");
}

}  // namespace
}  // namespace ostrel
