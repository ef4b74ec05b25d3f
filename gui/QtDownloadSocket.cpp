/*
 * Adapts a QTcpSocket to the download's socket interface and forwards its connection, data, close
 * and error events to the client set by SetClient. A single-shot idle timer restarts when
 * connecting begins, when the connection opens and on each read; if it runs out, the socket is
 * dropped and a timeout error is reported. Drop is the only teardown: it stops the timer, detaches
 * and aborts the socket and defers its deletion. On close, remaining data is read before the close
 * is reported.
 */
#include "QtDownloadSocket.h"

#include <QTcpSocket>

namespace {
// Each read takes at most 64 KiB, so a large buffer reaches the client in several pieces.
constexpr qint64 kReadChunk = 64 * 1024;
}

QtDownloadSocket::QtDownloadSocket(QObject* parent) : QObject(parent) {
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleTimeoutMs);
    // Drop runs before the client is told, so by the time the client handles the error a Send
    // fails at once.
    connect(&idle_, &QTimer::timeout, this, [this] {
        Drop();
        if (client_) client_->SocketError(kTimeoutError, "Connection timed out");
    });
}

QtDownloadSocket::~QtDownloadSocket() {
    Drop();
}

bool QtDownloadSocket::Connect(const std::string& host, uint16_t port,
                               ostrel::DownloadFailure& failure) {
    // Any earlier connection is torn down first; the object holds at most one socket.
    Drop();
    if (host.empty() || port == 0) {
        failure = {QAbstractSocket::HostNotFoundError, "Host not found"};
        return false;
    }
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        idle_.start();
        if (client_) client_->SocketConnected();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &QtDownloadSocket::ReadAvailable);
    connect(socket_, &QTcpSocket::disconnected, this, &QtDownloadSocket::Closed);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close is the end of the reply; `disconnected` reports it.
        if (error == QAbstractSocket::RemoteHostClosedError) return;
        // errorString is read before Drop clears socket_.
        const std::string description = socket_ ? socket_->errorString().toStdString() : "";
        Drop();
        if (client_) client_->SocketError(static_cast<int>(error), description);
    });
    // The timer also covers connecting, so a host that never answers ends in the timeout error.
    idle_.start();
    socket_->connectToHost(QString::fromStdString(host), port);
    return true;
}

bool QtDownloadSocket::Send(std::string_view bytes, ostrel::DownloadFailure& failure) {
    // A short write counts as failure, as does write's -1 on error.
    if (!socket_ || socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                        static_cast<qint64>(bytes.size())) {
        failure = {QAbstractSocket::UnknownSocketError, "The request could not be sent"};
        return false;
    }
    return true;
}

void QtDownloadSocket::Drop() {
    idle_.stop();
    if (!socket_) return;
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    // Only connections to this object are cut, so the aborted socket cannot call back into these
    // handlers; deletion is deferred because Drop may run inside that socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void QtDownloadSocket::ReadAvailable() {
    idle_.start();
    // The download may drop the socket while it handles a piece.
    while (socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(kReadChunk);
        if (piece.isEmpty()) break;
        if (client_) client_->SocketData(std::string_view(piece.constData(), piece.size()));
    }
}

void QtDownloadSocket::Closed() {
    // Data that came with the close is delivered first; if the client dropped the socket while
    // handling it, no close is reported.
    ReadAvailable();
    if (!socket_) return;
    Drop();
    if (client_) client_->SocketClosed();
}
