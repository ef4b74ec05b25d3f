// The update check's HTTP side on arbitrary server replies: the first byte chooses
// the piece size, redirection and cancelling on a 404; the rest is what the server
// sends, continued across the connections that redirects open. The address and
// header helpers and the version verdict see the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Host.h"
#include "update/Download.h"
#include "update/Http.h"
#include "update/VersionCheck.h"

namespace {

class Socket : public ostrel::DownloadSocket {
  public:
    bool Connect(const std::string&, uint16_t, ostrel::DownloadFailure&) override {
        ++connects;
        return true;
    }
    bool Send(std::string_view bytes, ostrel::DownloadFailure&) override {
        sent += bytes.size();
        return true;
    }
    void Drop() override {}
    int connects = 0;
    size_t sent = 0;
};

constexpr size_t kMaxData = 4096;

// Plays the server: hands the reply out in pieces until the download is idle. The
// download never keeps more than its cap.
void Serve(ostrel::CDownload& download, std::string_view reply, size_t piece) {
    size_t pos = 0;
    for (int round = 0; round < 256 && download.GetState() != ostrel::CDownload::State::Idle;
         ++round) {
        if (download.GetState() == ostrel::CDownload::State::Connecting) download.SocketConnected();
        if (pos >= reply.size()) {
            download.SocketClosed();
            break;
        }
        const size_t n = std::min(piece, reply.size() - pos);
        download.SocketData(reply.substr(pos, n));
        pos += n;
    }
    if (download.GetState() != ostrel::CDownload::State::Idle) download.SocketClosed();
    if (download.DownloadData().size() > download.MaxDataSize()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    ostrel::ParseVersionReply(all);
    ostrel::VersionCheckMessage(all, {1, 9, 5});
    const std::string host = ostrel::HostPart(all);
    ostrel::ConnectTargetOf(host);
    ostrel::RequestPath(all, 0);
    ostrel::HeaderValue(all, "Location");
    ostrel::LeadingNumber(ostrel::HeaderValue(all, "Content-Length"));
    if (size < 1) return 0;

    const uint8_t flags = data[0];
    const std::string_view reply = all.substr(1);
    const size_t piece = 1 + (flags >> 2) * 37u;

    Socket socket;
    ostrel::CDownload download(socket);
    download.SetUserAgent("fuzz");
    download.SetMaxDataSize(kMaxData);
    download.SetDisableRedirection(flags & 1);
    ostrel::DownloadEvents events;
    int completed = 0;
    events.starting = [&](int64_t, const std::string& header) {
        if ((flags & 2) && ostrel::ContainsNoCase(header, "404 Not Found")) download.Cancel();
    };
    events.completed = [&] { ++completed; };
    download.SetEvents(events);
    download.Download("http://fuzz.example/ostrel/v_ostrel.txt");
    Serve(download, reply, piece);
    if (socket.connects > ostrel::CDownload::kMaxRedirects + 1) std::abort();
    if (completed > 1) std::abort();

    // The whole check, answering with message boxes nobody sees.
    ostrel::SilentHost host_box;
    Socket check_socket;
    ostrel::UpdateCheck check(host_box, check_socket, {1, 9, 5});
    check.Start("fuzz.example");
    Serve(check.Transfer(), reply, piece);
    return 0;
}
