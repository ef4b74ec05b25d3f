// CDownload: an HTTP/1.0 GET of one file into memory or into a file, driven by the
// events of a socket. The class holds the whole transfer state machine and the
// response parsing; the window supplies only the socket (DownloadSocket) and hands
// its events to Socket*(). Everything runs on the caller's thread.
//
// States: idle -> connecting (Download) -> waiting for the header (request sent) ->
// receiving the body (header seen) -> idle (Completed, Error or Cancel). A "Location"
// header goes from waiting for the header back to connecting with the new address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct DownloadFailure {
    int number = 0;
    std::string description;
};

// Error numbers of failures the download itself detects.
inline constexpr int kErrTooManyRedirects = 1001;
inline constexpr int kErrTooLarge = 1002;
inline constexpr int kErrHeaderTooLarge = 1003;
inline constexpr int kErrFileAccess = 75;

// The connection under a download. Connect replaces any earlier connection; its
// outcome comes back through CDownload::SocketConnected or SocketError (possibly
// before Connect returns). Drop closes the connection: no events follow from it.
class DownloadSocket {
  public:
    virtual ~DownloadSocket() = default;
    virtual bool Connect(const std::string& host, uint16_t port, DownloadFailure& failure) = 0;
    virtual bool Send(std::string_view bytes, DownloadFailure& failure) = 0;
    virtual void Drop() = 0;
};

// The events of a transfer, in the order of a successful one: Starting, DataArrival
// (once per piece), Completed. Error ends a transfer that failed. A handler may call
// Cancel or start a new transfer; the old one then raises nothing more.
struct DownloadEvents {
    std::function<void(int64_t file_size, const std::string& header)> starting;
    std::function<void(int64_t bytes)> data_arrival;
    std::function<void()> completed;
    std::function<void(int number, const std::string& description)> error;
};

class CDownload {
  public:
    enum class State { Idle, Connecting, WaitingForHeader, ReceivingBody };

    // Redirects followed for one Download before it fails with kErrTooManyRedirects.
    static constexpr int kMaxRedirects = 5;
    // A response header that has not ended by this size fails with kErrHeaderTooLarge.
    static constexpr size_t kMaxHeader = 64 * 1024;

    explicit CDownload(DownloadSocket& socket, DownloadEvents events = {});
    ~CDownload();
    CDownload(const CDownload&) = delete;
    CDownload& operator=(const CDownload&) = delete;

    void SetEvents(DownloadEvents events) { events_ = std::move(events); }

    // Starts a transfer of `url` (when given) into memory and, with `to_file`, into
    // `destination` (when given), which is replaced.
    void Download(std::optional<std::string> url = std::nullopt,
                  std::optional<std::string> destination = std::nullopt, bool to_file = false);
    // Starts a transfer that continues the destination file from its current length
    // with a "Range" request. The write-to-file choice and DownloadData are kept.
    void ResumeDownload(std::optional<std::string> url = std::nullopt,
                        std::optional<std::string> destination = std::nullopt);
    void Cancel();

    // Socket events.
    void SocketConnected();
    void SocketData(std::string_view bytes);
    void SocketClosed();
    void SocketError(int number, const std::string& description);

    const std::string& URL() const { return url_; }
    void SetURL(std::string_view url);
    const std::string& Destination() const { return destination_; }
    void SetDestination(std::string_view destination);
    const std::string& Proxy() const { return proxy_; }
    void SetProxy(std::string proxy) { proxy_ = std::move(proxy); }
    int32_t ProxyPort() const { return proxy_port_; }
    void SetProxyPort(int32_t port) { proxy_port_ = port; }
    // 0: straight to the server; any other: through the proxy, 1 with the full address
    // in the request line.
    int32_t AccessType() const { return access_type_; }
    void SetAccessType(int32_t type) { access_type_ = type; }
    bool DisableRedirection() const { return disable_redirection_; }
    void SetDisableRedirection(bool disable) { disable_redirection_ = disable; }
    // The size the server announced ("Content-Length"), 0 when it announced none.
    int64_t FileSize() const { return file_size_; }
    // Everything received after the response header, as 8-bit characters.
    const std::string& DownloadData() const { return data_; }
    // The most DownloadData may hold; a longer body fails with kErrTooLarge.
    size_t MaxDataSize() const { return max_data_; }
    void SetMaxDataSize(size_t bytes) { max_data_ = bytes; }
    // The user agent's version and computer name.
    void SetUserAgent(std::string user_agent) { user_agent_ = std::move(user_agent); }
    const std::string& UserAgent() const { return user_agent_; }

    State GetState() const { return state_; }
    int64_t ResumeStart() const { return resume_start_; }

  private:
    void Start(std::optional<std::string> url, std::optional<std::string> destination);
    void Reset();
    void Fail(int number, const std::string& description);
    void Redirect(const std::string& location);
    bool OpenDestination();
    bool EmptyDestination();
    // Writes and keeps a piece of the body and raises DataArrival; false when the
    // transfer ended on the way.
    bool Deliver(std::string_view piece);

    DownloadSocket& socket_;
    DownloadEvents events_;
    std::string url_, destination_, proxy_;
    int32_t proxy_port_ = 0;
    int32_t access_type_ = 0;
    bool disable_redirection_ = false;
    int64_t file_size_ = 0;
    std::string data_;
    size_t max_data_ = 1 << 20;
    std::string user_agent_;

    State state_ = State::Idle;
    bool to_file_ = false;
    std::string header_buffer_;
    bool header_complete_ = false;
    bool resume_ = false;
    int64_t resume_start_ = 0;
    std::FILE* file_ = nullptr;
    int redirects_ = 0;
    // Grows with every start and reset: a handler that started or ended a transfer
    // is noticed after it returns.
    uint64_t transfer_ = 0;
};

}  // namespace ostrel
