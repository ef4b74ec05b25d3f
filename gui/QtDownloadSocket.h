// The socket under CDownload: a QTcpSocket on the window thread whose connection,
// data, close and error signals are handed to the download. A connection that shows
// no activity for a while ends with a time-out error, so a silent server cannot keep
// a check open for ever.
#pragma once

#include <QObject>
#include <QTimer>

#include "update/Download.h"

class QTcpSocket;

class QtDownloadSocket : public QObject, public ostrel::DownloadSocket {
    Q_OBJECT

  public:
    static constexpr int kIdleTimeoutMs = 20000;
    static constexpr int kTimeoutError = 10060;

    explicit QtDownloadSocket(QObject* parent = nullptr);
    ~QtDownloadSocket() override;

    // The download that receives the events.
    void SetClient(ostrel::CDownload* client) { client_ = client; }
    void SetIdleTimeout(int ms) { idle_.setInterval(ms); }

    bool Connect(const std::string& host, uint16_t port, ostrel::DownloadFailure& failure) override;
    bool Send(std::string_view bytes, ostrel::DownloadFailure& failure) override;
    void Drop() override;

  private:
    void ReadAvailable();
    void Closed();

    ostrel::CDownload* client_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    QTimer idle_;
};
