// The about box's texts and its check for a newer version: the version file is
// fetched with CDownload and compared with the program's own version.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/Download.h"

namespace ostrel {

class Host;
class SettingsStore;

struct ProgramVersionNumbers {
    int major = 0;
    int minor = 0;
    int revision = 0;
    auto operator<=>(const ProgramVersionNumbers&) const = default;
};

// The program's own version and its text ("0.3.0").
ProgramVersionNumbers ProgramVersion();
std::string ProgramVersionText();

// The about box's texts.
inline constexpr std::string_view kAboutCaption = "Info about Ostrel";
inline constexpr std::string_view kAboutProduct = "Advanced Brenvolt";
inline constexpr std::string_view kAboutLines = "Lines: 21860";
inline constexpr std::string_view kCopyright = "Copyright \xC2\xA9 Quarn";
inline constexpr std::string_view kUpdateTitle = "Quarn Ostrel";
// "Version 0.3.0".
std::string AboutVersionText();

// Settings of the about box, with their defaults.
inline constexpr const char* kSettingUpdateServer = "Settings/UpdateServer";
inline constexpr const char* kSettingWebPage = "Settings/WebPage";
inline constexpr const char* kSettingEMail = "Settings/EMail";
inline constexpr std::string_view kDefaultUpdateServer = "updates.ostrel.invalid";
inline constexpr std::string_view kDefaultWebPage = "http://www.ostrel.invalid/";
inline constexpr std::string_view kDefaultEMail = "info@ostrel.invalid";

struct AboutLinks {
    std::string web_page;  // the address shown and opened
    std::string email;     // the address; the label shows "E-Mail: " before it
    std::string update_server;
};
AboutLinks ReadAboutLinks(const SettingsStore& settings);
std::string EMailLabelText(std::string_view email);
// "mailto:<address>".
std::string MailToLink(std::string_view email);

// The address of the version file on `server`: "http://<server>/ostrel/v_ostrel.txt".
std::string VersionFileUrl(std::string_view server);

// The version a reply holds: exactly three dot-separated whole numbers of at most
// 32767 each, spaces and line ends around them ignored. nullopt for anything else.
std::optional<ProgramVersionNumbers> ParseVersionReply(std::string_view reply);

struct UpdateMessage {
    std::string text;
    bool warning = false;  // else information
};
// "New Version (<reply>) available" when the reply's version is above `own` (major,
// then minor, then revision, compared as numbers), "No new Version available."
// otherwise, and a plain statement when the reply holds no version number.
UpdateMessage VersionCheckMessage(std::string_view reply, const ProgramVersionNumbers& own);

// One "Check for Updates": downloads the version file into memory and answers with
// a message box on `host`: "URL not found" for a 404 reply, "Internet Connection
// Error" for a failed transfer, else the verdict of VersionCheckMessage.
class UpdateCheck {
  public:
    // Replies above this size are not version files.
    static constexpr size_t kMaxReply = 64 * 1024;

    UpdateCheck(Host& host, DownloadSocket& socket, ProgramVersionNumbers own = ProgramVersion());
    void Start(std::string_view server);
    CDownload& Transfer() { return download_; }
    bool Running() const { return download_.GetState() != CDownload::State::Idle; }

  private:
    Host& host_;
    ProgramVersionNumbers own_;
    CDownload download_;
};

}  // namespace ostrel
