/*
 * Runs CDownload's transfer state machine. Download and ResumeDownload go through Start, which
 * connects; socket events then drive SocketConnected (opens the destination, sends the request),
 * SocketData (collects the header, follows a Location, passes body pieces to Deliver) and
 * SocketClosed or SocketError. Reset and Fail return to Idle. transfer_ grows at every Start and
 * Reset, so code that raised an event compares it afterward to learn whether the handler ended or
 * replaced the transfer, and stops if so.
 */
#include "update/Download.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "update/Http.h"
#include "update/VersionCheck.h"

namespace ostrel {

namespace fs = std::filesystem;

CDownload::CDownload(DownloadSocket& socket, DownloadEvents events)
    : socket_(socket),
      events_(std::move(events)),
      user_agent_(UserAgentText(ProgramVersionText(), ComputerName())) {}

CDownload::~CDownload() {
    // Dropping the socket first means no event of it reaches the object being destroyed.
    socket_.Drop();
    if (file_) std::fclose(file_);
}

void CDownload::SetURL(std::string_view url) {
    url_ = TrimSpaces(url);
}

void CDownload::SetDestination(std::string_view destination) {
    destination_ = TrimSpaces(destination);
}

void CDownload::Download(std::optional<std::string> url, std::optional<std::string> destination,
                         bool to_file) {
    to_file_ = to_file;
    // Only Download and Redirect empty the data; ResumeDownload keeps it, so a resumed body
    // appends to what came before.
    data_.clear();
    redirects_ = 0;
    Start(std::move(url), std::move(destination));
}

void CDownload::ResumeDownload(std::optional<std::string> url,
                               std::optional<std::string> destination) {
    // OpenDestination reads this flag in SocketConnected and clears it when the destination does
    // not exist.
    resume_ = true;
    redirects_ = 0;
    Start(std::move(url), std::move(destination));
}

void CDownload::Cancel() {
    Reset();
}

void CDownload::Start(std::optional<std::string> url, std::optional<std::string> destination) {
    if (url) SetURL(*url);
    if (destination) SetDestination(*destination);
    // A start in the middle of a transfer begins a new response.
    header_buffer_.clear();
    header_complete_ = false;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    ++transfer_;
    state_ = State::Connecting;
    ConnectTarget target;
    // Access type 0 connects to the URL's own host and port; any other connects to the proxy, with
    // a port outside 1 to 65535 passed as 0.
    if (access_type_ == 0) {
        target = ConnectTargetOf(HostPart(url_));
    } else {
        target.host = proxy_;
        target.port =
            static_cast<uint16_t>(proxy_port_ > 0 && proxy_port_ <= 65535 ? proxy_port_ : 0);
    }
    DownloadFailure failure;
    // Connect may already have reported through SocketConnected or SocketError; Fail handles only
    // a failure it returns.
    if (!socket_.Connect(target.host, target.port, failure))
        Fail(failure.number, failure.description);
}

void CDownload::Reset() {
    socket_.Drop();
    // The write-to-file choice stays, so that ResumeDownload after an interrupted
    // transfer continues the file.
    header_buffer_.clear();
    header_complete_ = false;
    resume_ = false;
    resume_start_ = 0;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_size_ = 0;
    state_ = State::Idle;
    ++transfer_;
}

void CDownload::Fail(int number, const std::string& description) {
    // Resetting before the handler lets the handler see Idle and start a new transfer.
    Reset();
    if (events_.error) events_.error(number, description);
}

bool CDownload::OpenDestination() {
    std::error_code ec;
    // A status that cannot be read counts as an absent file.
    const bool exists = fs::exists(fs::symlink_status(destination_, ec));
    if (!exists) {
        resume_ = false;
    } else if (resume_) {
        const auto size = fs::file_size(destination_, ec);
        // Resuming starts at the file's current size, or at 0 when that size cannot be read.
        resume_start_ = ec ? 0 : static_cast<int64_t>(size);
    } else {
        // Owner read and write are added so that a read-only file can still be removed; a failed
        // removal fails the open.
        fs::permissions(destination_, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        if (!fs::remove(destination_, ec) || ec) return false;
    }
    // "r+b" keeps the existing bytes for resuming; "w+b" creates the file.
    file_ = std::fopen(destination_.c_str(), exists && resume_ ? "r+b" : "w+b");
    return file_ != nullptr;
}

bool CDownload::EmptyDestination() {
    if (!file_) return true;
    // The stream is flushed before truncating the descriptor so buffered bytes are not written
    // back afterward.
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0) return false;
    std::rewind(file_);
    return true;
}

void CDownload::SocketConnected() {
    // A connect outside Connecting, such as one after Cancel, is ignored.
    if (state_ != State::Connecting) return;
    if (to_file_ && !OpenDestination()) {
        Fail(kErrFileAccess, "Path/File access error");
        return;
    }
    const std::string host = HostPart(url_);
    const std::string request = RequestText(RequestPath(url_, access_type_), host, user_agent_,
                                            resume_ ? resume_start_ : 0);
    state_ = State::WaitingForHeader;
    DownloadFailure failure;
    if (!socket_.Send(request, failure)) Fail(failure.number, failure.description);
}

void CDownload::Redirect(const std::string& location) {
    // The counter survives the Reset below, so with a limit of 5 the sixth Location fails.
    if (++redirects_ > kMaxRedirects) {
        Fail(kErrTooManyRedirects, "More than " + std::to_string(kMaxRedirects) + " redirections");
        return;
    }
    // A location beginning with "/" is joined to the current host part; any other is used whole.
    const std::string url = location.starts_with('/') ? HostPart(url_) + location : location;
    const bool to_file = to_file_;
    const int redirects = redirects_;
    // Reset also clears resume_, so the new address is requested from its start.
    Reset();
    // The same transfer at the new address; a file download stays one.
    to_file_ = to_file;
    data_.clear();
    redirects_ = redirects;
    Start(url, std::nullopt);
}

bool CDownload::Deliver(std::string_view piece) {
    // Computing the room left cannot wrap: with a limit of 1048576 and 1048000 bytes held, 576
    // remain and a 600-byte piece fails.
    if (piece.size() > max_data_ - std::min(max_data_, data_.size())) {
        Fail(kErrTooLarge, "The reply is larger than " + std::to_string(max_data_) + " bytes");
        return false;
    }
    if (to_file_ && file_) {
        // Seeking to the end before each write appends after a rewind and after opening with
        // "r+b", which starts at offset 0.
        if (std::fseek(file_, 0, SEEK_END) != 0 ||
            std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size() ||
            std::fflush(file_) != 0) {
            Fail(kErrFileAccess, "Path/File access error");
            return false;
        }
    }
    data_.append(piece);
    const uint64_t transfer = transfer_;
    if (events_.data_arrival) events_.data_arrival(static_cast<int64_t>(piece.size()));
    // A changed transfer number means the handler cancelled or restarted, and the caller must
    // stop.
    return transfer == transfer_;
}

void CDownload::SocketData(std::string_view bytes) {
    if (state_ != State::WaitingForHeader && state_ != State::ReceivingBody) return;
    std::string_view piece = bytes;
    std::string rest;
    if (!header_complete_) {
        // Look for the header end only where it can be new: in the last three bytes
        // kept and the bytes that arrived.
        const size_t from = header_buffer_.size() >= 3 ? header_buffer_.size() - 3 : 0;
        header_buffer_.append(bytes);
        const size_t end = header_buffer_.find("\r\n\r\n", from);
        // A terminator beyond kMaxHeader counts as not found; below that size the buffer waits for
        // more bytes.
        if (end == std::string::npos || end + 4 > kMaxHeader) {
            if (header_buffer_.size() >= kMaxHeader)
                Fail(kErrHeaderTooLarge,
                     "The response header is longer than " + std::to_string(kMaxHeader) + " bytes");
            return;
        }
        const std::string header = header_buffer_.substr(0, end + 4);
        // Bytes after the header are the body's first piece.
        rest = header_buffer_.substr(end + 4);
        header_complete_ = true;
        state_ = State::ReceivingBody;
        if (!disable_redirection_) {
            const std::string location = HeaderValue(header, "Location");
            if (!location.empty()) {
                // A Location is followed instead of delivering this response's body.
                Redirect(location);
                return;
            }
        }
        file_size_ = LeadingNumber(HeaderValue(header, "Content-Length"));
        // When resuming into a file and the reply has no Content-Range, the server sent the whole
        // file, so the destination is emptied first.
        if (HeaderValue(header, "Content-Range").empty() && resume_ && to_file_ &&
            !EmptyDestination()) {
            Fail(kErrFileAccess, "Path/File access error");
            return;
        }
        const uint64_t transfer = transfer_;
        if (events_.starting) events_.starting(file_size_, header);
        if (transfer != transfer_) return;
        piece = rest;
    }
    Deliver(piece);
}

void CDownload::SocketClosed() {
    if (state_ == State::Idle) return;
    if (!header_complete_) {
        // No header end: everything that came is the body.
        const std::string body = std::move(header_buffer_);
        header_buffer_.clear();
        if (resume_ && to_file_ && !EmptyDestination()) {
            Fail(kErrFileAccess, "Path/File access error");
            return;
        }
        const uint64_t transfer = transfer_;
        // With no header, the body's size is reported as the file size together with an empty
        // header.
        if (events_.starting) events_.starting(static_cast<int64_t>(body.size()), std::string());
        if (transfer != transfer_) return;
        // A failed delivery has already ended the transfer, so Completed is not raised.
        if (!Deliver(body)) return;
    }
    // Resetting before Completed lets its handler see Idle and start another transfer.
    Reset();
    if (events_.completed) events_.completed();
}

void CDownload::SocketError(int number, const std::string& description) {
    // Errors arriving after the transfer ended are ignored.
    if (state_ == State::Idle) return;
    Fail(number, description);
}

}  // namespace ostrel
