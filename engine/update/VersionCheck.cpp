#include "update/VersionCheck.h"

#include "core/Host.h"
#include "core/Settings.h"
#include "update/Http.h"

namespace ostrel {

namespace {

// A whole number of 1 to 5 digits, at most 32767.
bool ParsePart(std::string_view text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 32767;
}

std::string_view TrimBlank(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

ProgramVersionNumbers ProgramVersion() {
    return ParseVersionReply(OSTREL_VERSION).value_or(ProgramVersionNumbers{});
}

std::string ProgramVersionText() {
    const ProgramVersionNumbers v = ProgramVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.revision);
}

std::string AboutVersionText() {
    return "Version " + ProgramVersionText();
}

AboutLinks ReadAboutLinks(const SettingsStore& settings) {
    AboutLinks links;
    links.web_page = settings.Get(kSettingWebPage, kDefaultWebPage);
    links.email = settings.Get(kSettingEMail, kDefaultEMail);
    links.update_server = settings.Get(kSettingUpdateServer, kDefaultUpdateServer);
    if (links.web_page.empty()) links.web_page = kDefaultWebPage;
    if (links.email.empty()) links.email = kDefaultEMail;
    if (links.update_server.empty()) links.update_server = kDefaultUpdateServer;
    return links;
}

std::string EMailLabelText(std::string_view email) {
    return "E-Mail: " + std::string(email);
}

std::string MailToLink(std::string_view email) {
    return "mailto:" + std::string(email);
}

std::string VersionFileUrl(std::string_view server) {
    return "http://" + std::string(server) + "/ostrel/v_ostrel.txt";
}

std::optional<ProgramVersionNumbers> ParseVersionReply(std::string_view reply) {
    reply = TrimBlank(reply);
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const size_t dot = reply.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        if (!ParsePart(reply.substr(0, dot), parts[i])) return std::nullopt;
        if (i < 2) reply.remove_prefix(dot + 1);
    }
    return ProgramVersionNumbers{parts[0], parts[1], parts[2]};
}

UpdateMessage VersionCheckMessage(std::string_view reply, const ProgramVersionNumbers& own) {
    const std::optional<ProgramVersionNumbers> offered = ParseVersionReply(reply);
    if (!offered)
        return {
            "The update server's answer holds no version number (expected three numbers "
            "separated by dots).",
            true};
    if (*offered > own) return {"New Version (" + std::string(TrimBlank(reply)) + ") available"};
    return {"No new Version available."};
}

UpdateCheck::UpdateCheck(Host& host, DownloadSocket& socket, ProgramVersionNumbers own)
    : host_(host), own_(own), download_(socket) {
    download_.SetMaxDataSize(kMaxReply);
    DownloadEvents events;
    events.starting = [this](int64_t, const std::string& header) {
        if (!ContainsNoCase(header, "404 Not Found")) return;
        download_.Cancel();
        host_.MessageBox("URL not found", kUpdateTitle, MsgIcon::Warning, MsgButtons::Ok);
    };
    events.error = [this](int, const std::string&) {
        host_.MessageBox("Internet Connection Error", kUpdateTitle, MsgIcon::Warning,
                         MsgButtons::Ok);
    };
    events.completed = [this] {
        const UpdateMessage message = VersionCheckMessage(download_.DownloadData(), own_);
        host_.MessageBox(message.text, kUpdateTitle,
                         message.warning ? MsgIcon::Warning : MsgIcon::Information, MsgButtons::Ok);
    };
    download_.SetEvents(std::move(events));
}

void UpdateCheck::Start(std::string_view server) {
    download_.SetAccessType(0);
    download_.Download(VersionFileUrl(server), std::nullopt, false);
}

}  // namespace ostrel
