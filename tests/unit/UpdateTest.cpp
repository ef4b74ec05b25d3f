// The update check without a network: address and header texts, the download state
// machine fed through a scripted socket, and the version verdicts.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "update/Download.h"
#include "update/Http.h"
#include "update/VersionCheck.h"

namespace ostrel {
namespace {

TEST(HttpText, AddressesAndConnectTargets) {
    EXPECT_EQ(HostPart("  http://updates.example/ostrel/v.txt  "), "updates.example");
    EXPECT_EQ(HostPart("updates.example"), "updates.example");
    EXPECT_EQ(HostPart("http://h:8080/x"), "h:8080");
    EXPECT_EQ(HostPart("HTTP://h/x"), "HTTP:") << "the scheme is removed in its exact case only";
    EXPECT_EQ(RequestPath("http://h", 0), "/");
    EXPECT_EQ(RequestPath("http://h/a/b?c", 0), "/a/b?c");
    EXPECT_EQ(RequestPath("h/a", 2), "/a");
    EXPECT_EQ(RequestPath("http://h/a", 1), "http://h/a");

    struct Case {
        const char* host_part;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"h", "h", 80},       {"h:8080", "h", 8080},
        {"h:0", "h:0", 80},   {"h:65536", "h:65536", 80},
        {"h:x", "h:x", 80},   {"[::1]:81", "::1", 81},
        {"[::1]", "::1", 80}, {"::1", "::1", 80},
        {"", "", 80},
    };
    for (const Case& c : cases) {
        const ConnectTarget t = ConnectTargetOf(c.host_part);
        EXPECT_EQ(t.host, c.host) << c.host_part;
        EXPECT_EQ(t.port, c.port) << c.host_part;
    }
}

TEST(HttpText, RequestLines) {
    const std::string accept =
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/vnd.ms-powerpoint, application/vnd.ms-excel, application/msword, "
        "application/x-shockwave-flash, */*\r\n";
    EXPECT_EQ(RequestText("/", "h:81", "(Quarn Ostrel 1.2.3 - BOX)", 0),
              "GET / HTTP/1.0\r\n" + accept +
                  "Referer: h:81\r\nUser-Agent: (Quarn Ostrel 1.2.3 - BOX)\r\nHost: h:81\r\n\r\n");
    EXPECT_EQ(RequestText("/f", "h", "ua", 4096),
              "GET /f HTTP/1.0\r\n" + accept +
                  "Referer: h\r\nUser-Agent: ua\r\nRange: bytes=4096-\r\nHost: h\r\n\r\n");
    EXPECT_EQ(UserAgentText("1.2.3", "BOX"), "(Quarn Ostrel 1.2.3 - BOX)");
    const std::string computer = ComputerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(computer.find_first_of("\r\n "), std::string::npos);
}

TEST(HttpText, HeaderValues) {
    const std::string header =
        "HTTP/1.0 301 Location: moved\r\n"
        "Content-Location: /wrong\r\n"
        "content-length:  42 \r\n"
        "LOCATION: /right\r\n"
        "Location: /second\r\n"
        "X-Empty:\r\n\r\n";
    EXPECT_EQ(HeaderValue(header, "Location"), "/right");
    EXPECT_EQ(HeaderValue(header, "Content-Length"), "42");
    EXPECT_EQ(HeaderValue(header, "Content-Range"), "");
    EXPECT_EQ(HeaderValue(header, "X-Empty"), "");
    EXPECT_EQ(HeaderValue("Location: /x", "Location"), "") << "no status line, no fields";
    EXPECT_EQ(HeaderValue("HTTP/1.0 200\r\nLocation: /x", "Location"), "/x");

    EXPECT_EQ(LeadingNumber(" 123abc"), 123);
    EXPECT_EQ(LeadingNumber(""), 0);
    EXPECT_EQ(LeadingNumber("-5"), 0);
    EXPECT_EQ(LeadingNumber("99999999999999999999999"), INT32_MAX);
    EXPECT_TRUE(ContainsNoCase("HTTP/1.1 404 NOT FOUND\r\n", "404 Not Found"));
    EXPECT_FALSE(ContainsNoCase("HTTP/1.1 404 Gone\r\n", "404 Not Found"));
}

// A socket whose every call is recorded; the test plays the server.
class ScriptSocket : public DownloadSocket {
  public:
    struct Connection {
        std::string host;
        uint16_t port = 0;
        std::string sent;
    };
    bool Connect(const std::string& host, uint16_t port, DownloadFailure& failure) override {
        if (refuse) {
            failure = {10061, "Connection refused"};
            return false;
        }
        connections.push_back({host, port, {}});
        open = true;
        return true;
    }
    bool Send(std::string_view bytes, DownloadFailure&) override {
        connections.back().sent.append(bytes);
        return true;
    }
    void Drop() override {
        if (open) ++drops;
        open = false;
    }
    std::vector<Connection> connections;
    bool refuse = false;
    bool open = false;
    int drops = 0;
};

// Records the events of a download as text lines.
struct EventLog {
    std::vector<std::string> lines;
    std::string header;
    DownloadEvents Events() {
        DownloadEvents e;
        e.starting = [this](int64_t size, const std::string& h) {
            header = h;
            lines.push_back("starting " + std::to_string(size));
        };
        e.data_arrival = [this](int64_t n) { lines.push_back("data " + std::to_string(n)); };
        e.completed = [this] { lines.push_back("completed"); };
        e.error = [this](int number, const std::string& description) {
            lines.push_back("error " + std::to_string(number) + " " + description);
        };
        return e;
    }
};

using Lines = std::vector<std::string>;

struct Transfer {
    ScriptSocket socket;
    EventLog log;
    CDownload download{socket, log.Events()};
    Transfer() { download.SetUserAgent("ua"); }
    // Accepts the connection and answers with `pieces`, then closes when asked.
    void Serve(std::initializer_list<std::string_view> pieces, bool close = true) {
        download.SocketConnected();
        for (std::string_view p : pieces)
            download.SocketData(p);
        if (close) download.SocketClosed();
    }
    std::string RequestLine(size_t connection) const {
        const std::string& sent = socket.connections.at(connection).sent;
        return sent.substr(0, sent.find("\r\n"));
    }
};

TEST(Download, HeaderInPiecesThenBodyUntilClose) {
    Transfer t;
    t.download.Download("  http://updates.example/ostrel/v_ostrel.txt ");
    EXPECT_EQ(t.download.URL(), "http://updates.example/ostrel/v_ostrel.txt");
    ASSERT_EQ(t.socket.connections.size(), 1u);
    EXPECT_EQ(t.socket.connections[0].host, "updates.example");
    EXPECT_EQ(t.socket.connections[0].port, 80);
    EXPECT_EQ(t.download.GetState(), CDownload::State::Connecting);
    t.Serve({"HTTP/1.0 200 OK\r\nContent-Len", "gth: 5\r\n\r", "\n1.2", ".3"}, false);
    EXPECT_EQ(t.socket.connections[0].sent,
              RequestText("/ostrel/v_ostrel.txt", "updates.example", "ua", 0));
    EXPECT_EQ(t.download.GetState(), CDownload::State::ReceivingBody);
    EXPECT_EQ(t.download.FileSize(), 5);
    t.download.SocketClosed();
    EXPECT_EQ(t.log.lines, (Lines{"starting 5", "data 3", "data 2", "completed"}));
    EXPECT_EQ(t.log.header, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(t.download.DownloadData(), "1.2.3");
    EXPECT_EQ(t.download.GetState(), CDownload::State::Idle);
    EXPECT_EQ(t.download.FileSize(), 0) << "reset after the transfer";
    // Late events of the closed connection change nothing.
    t.download.SocketData("more");
    t.download.SocketClosed();
    EXPECT_EQ(t.log.lines.size(), 4u);
}

TEST(Download, ServerClosingWithoutHeaderEndDeliversEverythingAsBody) {
    Transfer t;
    t.download.Download("http://h");
    t.Serve({"2.0", ".0\r\n"});
    EXPECT_EQ(t.RequestLine(0), "GET / HTTP/1.0");
    EXPECT_EQ(t.log.lines, (Lines{"starting 7", "data 7", "completed"}));
    EXPECT_EQ(t.log.header, "");
    EXPECT_EQ(t.download.DownloadData(), "2.0.0\r\n");
}

TEST(Download, RedirectsRelativeAndAbsolute) {
    Transfer t;
    t.download.Download("http://first.example:8080/a");
    t.Serve({"HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\nignored"}, false);
    ASSERT_EQ(t.socket.connections.size(), 2u);
    EXPECT_EQ(t.download.URL(), "first.example:8080/b");
    EXPECT_EQ(t.socket.connections[1].host, "first.example");
    EXPECT_EQ(t.socket.connections[1].port, 8080);
    t.Serve({"HTTP/1.0 301 Moved\r\nlocation: http://second.example/c\r\n\r\n"}, false);
    ASSERT_EQ(t.socket.connections.size(), 3u);
    EXPECT_EQ(t.socket.connections[2].host, "second.example");
    EXPECT_EQ(t.socket.connections[2].port, 80);
    t.Serve({"HTTP/1.0 200 OK\r\n\r\n1.0.0"});
    EXPECT_EQ(t.RequestLine(1), "GET /b HTTP/1.0");
    EXPECT_NE(t.socket.connections[1].sent.find("\r\nHost: first.example:8080\r\n"),
              std::string::npos);
    EXPECT_EQ(t.RequestLine(2), "GET /c HTTP/1.0");
    EXPECT_EQ(t.log.lines, (Lines{"starting 0", "data 5", "completed"}))
        << "redirect answers raise nothing";
    EXPECT_EQ(t.download.DownloadData(), "1.0.0");

    // With redirection off the answer itself is the reply.
    Transfer off;
    off.download.SetDisableRedirection(true);
    off.download.Download("http://h/a");
    off.Serve({"HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\nbody"});
    EXPECT_EQ(off.socket.connections.size(), 1u);
    EXPECT_EQ(off.log.lines, (Lines{"starting 0", "data 4", "completed"}));
}

TEST(Download, RedirectLoopStopsWithAnError) {
    Transfer t;
    t.download.Download("http://loop.example/");
    for (int i = 0; i < 20 && t.download.GetState() != CDownload::State::Idle; ++i)
        t.Serve({"HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n"}, false);
    EXPECT_EQ(t.socket.connections.size(), static_cast<size_t>(CDownload::kMaxRedirects) + 1);
    ASSERT_EQ(t.log.lines.size(), 1u);
    EXPECT_EQ(t.log.lines[0].rfind("error " + std::to_string(kErrTooManyRedirects), 0), 0u);
    EXPECT_FALSE(t.socket.open);

    // A new Download starts counting again.
    t.download.Download();
    t.Serve({"HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n"}, false);
    t.Serve({"HTTP/1.0 200 OK\r\n\r\nok"});
    EXPECT_EQ(t.log.lines.back(), "completed");
}

TEST(Download, SizeCapsEndEndlessReplies) {
    Transfer body;
    body.download.SetMaxDataSize(1000);
    body.download.Download("http://h/");
    body.Serve({"HTTP/1.0 200 OK\r\n\r\n", std::string(600, 'x'), std::string(600, 'x')}, false);
    EXPECT_EQ(body.log.lines.back(),
              "error " + std::to_string(kErrTooLarge) + " The reply is larger than 1000 bytes");
    EXPECT_EQ(body.download.DownloadData().size(), 600u);
    EXPECT_EQ(body.download.GetState(), CDownload::State::Idle);
    EXPECT_FALSE(body.socket.open);

    Transfer header;
    header.download.Download("http://h/");
    header.download.SocketConnected();
    const std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
    for (int i = 0; i < 200 && header.download.GetState() != CDownload::State::Idle; ++i)
        header.download.SocketData(i == 0 ? "HTTP/1.0 200 OK\r\n" + line : line);
    ASSERT_EQ(header.log.lines.size(), 1u);
    EXPECT_EQ(header.log.lines[0].rfind("error " + std::to_string(kErrHeaderTooLarge), 0), 0u);

    // Without a header end the body cap still applies at the close.
    Transfer bare;
    bare.download.SetMaxDataSize(4);
    bare.download.Download("http://h/");
    bare.Serve({"12345"});
    EXPECT_EQ(bare.log.lines, (Lines{"starting 5", "error " + std::to_string(kErrTooLarge) +
                                                       " The reply is larger than 4 bytes"}));
}

TEST(Download, FailuresAndCancellation) {
    Transfer refused;
    refused.socket.refuse = true;
    refused.download.Download("http://h/");
    EXPECT_EQ(refused.log.lines, (Lines{"error 10061 Connection refused"}));
    EXPECT_EQ(refused.download.GetState(), CDownload::State::Idle);

    Transfer dropped;
    dropped.download.Download("http://h/");
    dropped.Serve({"HTTP/1.0 200 OK\r\n\r\n1."}, false);
    dropped.download.SocketError(10054, "Connection reset by peer");
    EXPECT_EQ(dropped.log.lines,
              (Lines{"starting 0", "data 2", "error 10054 Connection reset by peer"}));
    EXPECT_EQ(dropped.download.DownloadData(), "1.") << "the data stay after a reset";

    // Cancelling from the Starting handler ends the transfer there.
    Transfer cancelled;
    DownloadEvents events = cancelled.log.Events();
    events.starting = [&](int64_t, const std::string&) {
        cancelled.log.lines.push_back("starting");
        cancelled.download.Cancel();
    };
    cancelled.download.SetEvents(events);
    cancelled.download.Download("http://h/");
    cancelled.Serve({"HTTP/1.0 404 Not Found\r\n\r\nnot here"});
    EXPECT_EQ(cancelled.log.lines, (Lines{"starting"}));
    EXPECT_FALSE(cancelled.socket.open);

    // Through a proxy: connect there; access type 1 sends the whole address.
    Transfer proxy;
    proxy.download.SetAccessType(1);
    proxy.download.SetProxy("proxy.example");
    proxy.download.SetProxyPort(3128);
    proxy.download.Download("http://h/x");
    proxy.download.SocketConnected();
    EXPECT_EQ(proxy.socket.connections[0].host, "proxy.example");
    EXPECT_EQ(proxy.socket.connections[0].port, 3128);
    EXPECT_EQ(proxy.RequestLine(0), "GET http://h/x HTTP/1.0");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Download, FileDownloadAndResume) {
    test::TempDir dir;
    const std::string dest = dir.Write("v.bin", test::Bytes{'o', 'l', 'd', '!', '!', '!'});
    Transfer t;
    t.download.Download("http://h/v.bin", " " + dest + " ", true);
    EXPECT_EQ(t.download.Destination(), dest);
    t.Serve({"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123"}, false);
    EXPECT_EQ(ReadFile(dest), "0123") << "the old file is replaced";
    t.download.SocketError(10054, "Connection reset by peer");

    // Resuming after the failure continues the file from its length.
    t.download.ResumeDownload();
    t.Serve({"HTTP/1.0 206 Partial\r\nContent-Range: bytes 4-9/10\r\n\r\n45", "6789"});
    EXPECT_NE(t.socket.connections[1].sent.find("\r\nRange: bytes=4-\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dest), "0123456789");
    EXPECT_EQ(t.download.DownloadData(), "0123456789");

    // A server that ignores the range sends the whole file: it starts afresh.
    t.download.ResumeDownload();
    t.Serve({"HTTP/1.0 200 OK\r\n\r\nABCDEFGHIJ"});
    EXPECT_EQ(ReadFile(dest), "ABCDEFGHIJ");

    // Without a destination file there is nothing to resume: no Range line.
    std::filesystem::remove(dest);
    t.download.ResumeDownload();
    t.Serve({"HTTP/1.0 200 OK\r\n\r\nxyz"});
    EXPECT_EQ(t.socket.connections[3].sent.find("Range:"), std::string::npos);
    EXPECT_EQ(ReadFile(dest), "xyz");

    // A destination that cannot be written fails at the connection.
    Transfer bad;
    bad.download.Download("http://h/", (dir.Path() / "no" / "such" / "file").string(), true);
    bad.download.SocketConnected();
    EXPECT_EQ(bad.log.lines, (Lines{"error 75 Path/File access error"}));
}

TEST(VersionCheck, Verdicts) {
    const ProgramVersionNumbers own{1, 9, 5};
    struct Case {
        const char* reply;
        const char* text;
    };
    const Case cases[] = {
        {"2.0.0", "New Version (2.0.0) available"},
        {"1.10.0", "New Version (1.10.0) available"},
        {"1.9.6\r\n", "New Version (1.9.6) available"},
        {"1.9.5", "No new Version available."},
        {"1.8.9", "No new Version available."},
        {"0.9.9", "No new Version available."},
        {"01.09.05", "No new Version available."},
    };
    for (const Case& c : cases) {
        const UpdateMessage m = VersionCheckMessage(c.reply, own);
        EXPECT_EQ(m.text, c.text) << c.reply;
        EXPECT_FALSE(m.warning) << c.reply;
    }
    for (const char* reply : {"", "1.2", "1.2.3.4", "a.b.c", "1..3", "1.2.3x", "-1.2.3",
                              "1.2.99999", "1.2.32768", "<html>404</html>", "1. 2.3"}) {
        const UpdateMessage m = VersionCheckMessage(reply, own);
        EXPECT_TRUE(m.warning) << reply;
        EXPECT_NE(m.text.find("no version number"), std::string::npos) << reply;
    }
    EXPECT_EQ(ProgramVersionText(), OSTREL_VERSION);
    EXPECT_EQ(AboutVersionText(), "Version " + std::string(OSTREL_VERSION));
    EXPECT_EQ(VersionFileUrl("updates.example"), "http://updates.example/ostrel/v_ostrel.txt");
}

TEST(VersionCheck, MessagesOfACheck) {
    struct Case {
        std::vector<std::string> replies;  // one per connection; "!" fails the connection
        const char* message;
        MsgIcon icon;
    };
    const std::string loop = "HTTP/1.0 302 Found\r\nLocation: /ostrel/v_ostrel.txt\r\n\r\n";
    const Case cases[] = {
        {{"HTTP/1.0 200 OK\r\n\r\n9.0.0"}, "New Version (9.0.0) available", MsgIcon::Information},
        {{"HTTP/1.0 200 OK\r\n\r\n0.0.1"}, "No new Version available.", MsgIcon::Information},
        {{"HTTP/1.0 404 Not Found\r\n\r\n<html>"}, "URL not found", MsgIcon::Warning},
        {{"!"}, "Internet Connection Error", MsgIcon::Warning},
        {std::vector<std::string>(10, loop), "Internet Connection Error", MsgIcon::Warning},
        {{"HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, '1')},
         "Internet Connection Error",
         MsgIcon::Warning},
    };
    for (const Case& c : cases) {
        test::RecordingHost host;
        ScriptSocket socket;
        UpdateCheck check(host, socket, {1, 0, 0});
        check.Start("updates.example");
        for (const std::string& reply : c.replies) {
            if (!check.Running()) break;
            if (reply == "!") {
                check.Transfer().SocketError(11001, "Host not found");
                continue;
            }
            check.Transfer().SocketConnected();
            check.Transfer().SocketData(reply);
            if (check.Transfer().GetState() == CDownload::State::ReceivingBody)
                check.Transfer().SocketClosed();
        }
        ASSERT_EQ(host.messages.size(), 1u) << c.message;
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].title, "Quarn Ostrel");
        EXPECT_EQ(host.messages[0].icon, c.icon);
        EXPECT_FALSE(check.Running());
        if (c.replies[0] != "!") {
            EXPECT_EQ(socket.connections.at(0).sent.substr(0, 35),
                      "GET /ostrel/v_ostrel.txt HTTP/1.0\r\n");
        }
    }
}

}  // namespace
}  // namespace ostrel
