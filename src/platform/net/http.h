#pragma once

// HTTP(S) through Qt's network access, on the GUI thread and never blocking
// it. Redirects stay on the address's own site. With a test backend of the
// slot given, only loopback addresses are reached.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/backends.h"
#include "platform/net/html_page.h"

class QFile;
class QNetworkReply;

namespace net {

// Whether the slot's backend may reach the address (a test one: loopback only).
bool MayReach(platform::Slot slot, const QUrl& address);

// The hidden browser: loads a page (no scripts run) and reports it complete
// with its address, text and links, read in the character set it declares.
// A page that cannot be loaded, or is larger than 4 MB, completes as the
// browser's own error page, whose text begins "Cannot find server".
class THiddenBrowser : public QObject {
 public:
  explicit THiddenBrowser(platform::Slot slot, QObject* parent = nullptr);
  ~THiddenBrowser() override;
  void Navigate(const QUrl& address);
  QUrl LocationURL() const { return location_; }
  const HtmlPage& Document() const { return page_; }
  std::function<void()> OnDocumentComplete;

 private:
  void complete(const QUrl& address, const QByteArray& body, const QString& error,
                const QByteArray& content_type = {});
  platform::Slot slot_;
  QUrl location_;
  HtmlPage page_;
  QPointer<QNetworkReply> reply_;
};

// A download into a file, with its progress; cancellable. The file is made
// with no execute bit and removed again when the download fails.
class TDownload : public QObject {
 public:
  TDownload(platform::Slot slot, const QUrl& address, const QString& file, qint64 max_bytes,
            QObject* parent = nullptr);
  ~TDownload() override;
  void Start();
  void Cancel();
  std::function<void(qint64 received, qint64 total)> OnProgress;
  // ok, or the reason it failed (cancelled, cut short, refused, too large).
  std::function<void(bool ok, const QString& error)> OnDone;

 private:
  void finish(bool ok, const QString& error);
  platform::Slot slot_;
  QUrl address_;
  QString file_name_;
  qint64 max_bytes_;
  std::unique_ptr<QFile> file_;
  QPointer<QNetworkReply> reply_;
  bool done_ = false;
};

}  // namespace net
