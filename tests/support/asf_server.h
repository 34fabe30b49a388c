#pragma once

// A small Windows Media HTTP server on loopback for the player's mms://
// client: it serves an ASF file with the streaming framing ($H, $D, $E),
// or plainly, or answers wrongly, on a thread of its own (the player's
// renders block the GUI thread).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class AsfServer {
 public:
  enum class Mode {
    Framed,  // $H, $D (padding cut off), $E
    Plain,   // the ASF bytes as they are
    Silent,  // accepts and never answers
    Missing  // 404
  };
  AsfServer(const QString& asf_file, Mode mode);
  ~AsfServer();
  AsfServer(const AsfServer&) = delete;
  AsfServer& operator=(const AsfServer&) = delete;

  int Port() const { return port_; }
  QString Url(const QString& scheme = "mms") const;
  // The request lines received so far, of every connection.
  QStringList Requests() const;
  int Connections() const { return connections_; }

 private:
  void run();
  void serve(int client);
  QByteArray asf_;
  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  QStringList requests_;
  std::thread thread_;
};

// An ASF file (WMV 2 video, WMA 2 sound) made with ffmpeg in the test's folder.
QString MakeAsf(const QString& name, double seconds);

}  // namespace testsupport
