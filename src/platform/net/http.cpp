/*
 * Loads pages into memory and downloads into files, both through one shared network manager.
 * Navigate and Start first ask MayReach; a refusal is posted to the event loop, so the owner's
 * callback does not run inside the call. Replies then arrive as signals, and each class ends its
 * work in one place: complete() for a page, finish() for a download. Aborting a reply emits its
 * finished signal at once, so an owner that drops one disconnects from it first.
 */
#include "platform/net/http.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace net {
namespace {

// 4 << 20 is 4194304 bytes; the messages shift it back by 20 to print 4.
constexpr qint64 kMaxPageBytes = 4 << 20;
// Counts time without any transfer, not the total: a slow load that keeps moving is not cut off.
constexpr int kTimeoutMs = 30000;

// Made on first use and never deleted, so no destructor runs for it while the program's statics
// are torn down.
QNetworkAccessManager& manager() {
  static QNetworkAccessManager* m = new QNetworkAccessManager;
  return *m;
}

QNetworkRequest request_for(const QUrl& address) {
  QNetworkRequest request(address);
  // MayReach sees only the first address. Holding redirects to the same scheme, host and port
  // keeps later requests on the host that was checked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(kTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("ZOL Player"));
  return request;
}

}  // namespace

// In a test slot a host name other than localhost is refused without a lookup, since only a
// literal IP address can be put to MayConnect.
bool MayReach(platform::Slot slot, const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https")) return false;
  if (!platform::IsTest(slot)) return true;
  const QString host = address.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress literal;
  return literal.setAddress(host) && platform::MayConnect(slot, literal);
}

THiddenBrowser::THiddenBrowser(platform::Slot slot, QObject* parent)
    : QObject(parent), slot_(slot) {}

THiddenBrowser::~THiddenBrowser() {
  // Without the disconnect, abort() would run the finished handler on an object being destroyed.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

// A load still in progress is dropped without a completion of its own; OnDocumentComplete then
// tells of the new address.
void THiddenBrowser::Navigate(const QUrl& address) {
  if (reply_) {
    QNetworkReply* old = reply_;
    reply_ = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
  }
  // LocationURL() gives the new address at once, while Document() keeps the former page until
  // complete() runs.
  location_ = address;
  if (!MayReach(slot_, address)) {
    // Completed from the message loop, as a loaded page is.
    QMetaObject::invokeMethod(
        this, [this, address] { complete(address, {}, "the address is not allowed"); },
        Qt::QueuedConnection);
    return;
  }
  QNetworkReply* reply = manager().get(request_for(address));
  reply_ = reply;
  // The page is taken as it arrives, so that one larger than the limit is
  // refused whenever its bytes come, also all at once.
  struct Body {
    QByteArray bytes;
    bool too_large = false;
  };
  // Shared by the handlers below, and freed when the last of them goes.
  auto body = std::make_shared<Body>();
  auto take = [reply, body] {
    if (body->too_large) return;
    body->bytes += reply->readAll();
    if (body->bytes.size() > kMaxPageBytes) {
      // Set before abort(), because the finished handler runs inside that call and reads the flag.
      // A page of exactly the limit still passes.
      body->too_large = true;
      body->bytes.clear();
      reply->abort();
    }
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, body] {
    // An announced length over the limit stops the load early; without one, take() does the
    // counting.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxPageBytes && !body->too_large) {
      body->too_large = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::readyRead, this, take);
  connect(reply, &QNetworkReply::finished, this, [this, reply, address, body, take] {
    reply->deleteLater();
    if (reply != reply_) return;
    reply_ = nullptr;
    const QUrl where = reply->url().isEmpty() ? address : reply->url();
    // Tested before the reply's error, which after our own abort() would only say that the
    // operation was cancelled.
    if (body->too_large) {
      complete(where, {}, QString("the page is larger than %1 MB").arg(kMaxPageBytes >> 20));
      return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
      complete(where, {}, reply->errorString());
      return;
    }
    // Collects bytes still unread. They can cross the limit too, so the flag is tested again.
    take();
    if (body->too_large)
      complete(where, {}, QString("the page is larger than %1 MB").arg(kMaxPageBytes >> 20));
    else
      complete(reply->url(), body->bytes, {},
               reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1());
  });
}

// A non-empty error selects the error page. Its text is escaped so that a "<" in it shows as text.
// The callback comes last, when address and page are both in place.
void THiddenBrowser::complete(const QUrl& address, const QByteArray& body, const QString& error,
                              const QByteArray& content_type) {
  location_ = address;
  if (!error.isEmpty())
    page_ = ParseHtml("<html><body><p>Cannot find server</p><p>" + error.toHtmlEscaped().toUtf8() +
                          "</p></body></html>",
                      address, "text/html; charset=utf-8");
  else
    page_ = ParseHtml(body, address, content_type);
  if (OnDocumentComplete) OnDocumentComplete();
}

TDownload::TDownload(platform::Slot slot, const QUrl& address, const QString& file,
                     qint64 max_bytes, QObject* parent)
    : QObject(parent), slot_(slot), address_(address), file_name_(file), max_bytes_(max_bytes) {}

TDownload::~TDownload() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
  // A download destroyed midway leaves no partial file and makes no OnDone call.
  if (!done_ && file_) {
    file_->close();
    file_->remove();
  }
}

void TDownload::Start() {
  if (!MayReach(slot_, address_)) {
    QMetaObject::invokeMethod(
        this, [this] { finish(false, "the address is not allowed"); }, Qt::QueuedConnection);
    return;
  }
  // Removes a leftover first; if the name is a symbolic link, the link goes and its target is not
  // written to.
  QFile::remove(file_name_);
  file_ = std::make_unique<QFile>(file_name_);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString why = file_->errorString();
    QMetaObject::invokeMethod(
        this, [this, why] { finish(false, why); }, Qt::QueuedConnection);
    return;
  }
  QNetworkReply* reply = manager().get(request_for(address_));
  reply_ = reply;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    const QByteArray chunk = reply->readAll();
    // pos() is the number of bytes written so far. With a limit of 100 and 90 written, a chunk of
    // 10 fits and one of 11 ends the download.
    if (file_->pos() + chunk.size() > max_bytes_) {
      finish(false, "the download is larger than allowed");
      return;
    }
    if (file_->write(chunk) != chunk.size()) finish(false, file_->errorString());
  });
  // total is -1 while the size is unknown.
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (OnProgress) OnProgress(received, total);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    if (done_) return;
    if (reply->error() != QNetworkReply::NoError) {
      finish(false, reply->errorString());
      return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
      finish(false, QString("the server answered %1").arg(status));
      return;
    }
    file_->write(reply->readAll());
    // Without a Content-Length there is nothing to compare, and the end of the reply is taken as
    // the end of the file.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && file_->pos() != length.toLongLong()) {
      finish(false, "the download was cut short");
      return;
    }
    // QFile buffers its writes, so a full disk may show only here, before success is reported.
    if (!file_->flush()) {
      finish(false, file_->errorString());
      return;
    }
    finish(true, {});
  });
}

// OnDone runs inside this call; once the download has ended, nothing happens.
void TDownload::Cancel() { finish(false, "cancelled"); }

// The first outcome wins: done_ is set before anything that could call back in. The file is closed
// before it is removed or OnDone hears of it.
void TDownload::finish(bool ok, const QString& error) {
  if (done_) return;
  done_ = true;
  if (reply_) {
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    r->disconnect(this);
    r->abort();
  }
  if (file_) {
    file_->close();
    if (!ok) file_->remove();
  }
  if (OnDone) OnDone(ok, error);
}

}  // namespace net
