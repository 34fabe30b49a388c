/*
 * Serves one ASF file over HTTP on loopback so that a network client can be tested against framed,
 * plain, absent and silent answers. The constructor has the socket listening before it starts the
 * accept thread, so Url is usable as soon as the object exists. run gives each connection a
 * thread, where serve reads the request header, records its lines and answers by mode. Waits for
 * connections and requests are cut into 50 ms polls so that they notice stop_, which the
 * destructor sets before it joins.
 */
#include "support/asf_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/folders.h"
#include "support/probe.h"

namespace testsupport {

namespace {

// The length is given because the bytes include a zero, where a plain C string would end.
const QByteArray kDataObjectGuid("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
                                 16);
const QByteArray kFilePropertiesGuid(
    "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);

// Reads four bytes, lowest first: 80 0C 00 00 gives 0x0C80 = 3200. The uint8_t casts keep bytes
// above 0x7F from being sign-extended. at + 3 must lie inside the array.
uint32_t u32(const QByteArray& b, int at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

QByteArray chunk(char type, uint32_t location, const QByteArray& payload) {
  // The length counts the payload and the 8 header bytes after the first length field: a payload
  // of 100 gives 108. The field has 16 bits, so a payload may have at most 65527 bytes.
  const uint16_t length = uint16_t(payload.size() + 8);
  QByteArray c;
  c += '$';
  c += type;
  c += char(length & 0xFF);
  c += char(length >> 8);
  for (int i = 0; i < 4; ++i) c += char((location >> (8 * i)) & 0xFF);
  c += char(0);     // incarnation
  c += char(0x0C);  // flags
  c += char(length & 0xFF);
  c += char(length >> 8);
  return c + payload;
}

// send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

}  // namespace

QString MakeAsf(const QString& name, double seconds) {
  const QString d = QString::number(seconds);
  return FfmpegFile(name, {"-f", "lavfi", "-i", "testsrc=duration=" + d + ":size=320x240:rate=25",
                           "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d, "-c:v", "wmv2",
                           "-b:v", "400k", "-c:a", "wmav2", "-f", "asf"});
}

AsfServer::AsfServer(const QString& asf_file, Mode mode) : asf_(ReadFile(asf_file)), mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads back which one it was.
  addr.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 8);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

AsfServer::~AsfServer() {
  // The order matters: the flag lets run finish, and the listener is closed only once no thread
  // polls it.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

QString AsfServer::Url(const QString& scheme) const {
  return scheme + "://127.0.0.1:" + QString::number(port_) + "/";
}

QStringList AsfServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void AsfServer::run() {
  std::vector<std::thread> clients;
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    ++connections_;
    clients.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
  // Client threads use this object, so run, and with it the destructor, waits for them.
  for (std::thread& t : clients) t.join();
}

void AsfServer::serve(int client) {
  // The request header.
  QByteArray request;
  char buffer[4096];
  while (!stop_ && !request.contains("\r\n\r\n") && request.size() < 65536) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, n);
  }
  {
    // The lock covers only the recording, so Requests need not wait for a whole stream to be sent.
    std::lock_guard lock(mutex_);
    for (const QByteArray& line : request.split('\n'))
      if (!line.trimmed().isEmpty()) requests_ << QString::fromLatin1(line.trimmed());
  }
  // Returning at once would close the connection, which a client can tell from silence.
  if (mode_ == Mode::Silent) {
    while (!stop_) ::usleep(20000);
    return;
  }
  if (mode_ == Mode::Missing) {
    send_all(client, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const int data = asf_.indexOf(kDataObjectGuid);
  const int props = asf_.indexOf(kFilePropertiesGuid);
  if (data < 0 || props < 0) return;
  // In the ASF layout the minimum packet size stands 92 bytes into the file properties object.
  const uint32_t packet = u32(asf_, props + 92);
  // The data object starts with 16 + 8 + 16 + 8 + 2 = 50 bytes before its first packet; they go
  // out with the header.
  const int header_end = data + 50;
  if (mode_ == Mode::Plain) {
    // With no Content-Length, closing the connection marks the end of the body.
    send_all(client, "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf\r\n\r\n");
    send_all(client, asf_);
    return;
  }
  if (!send_all(client,
                "HTTP/1.0 200 OK\r\nServer: Cougar/9.01.01.3814\r\n"
                "Content-Type: application/x-mms-framed\r\nPragma: no-cache\r\n\r\n"))
    return;
  if (!send_all(client, chunk('H', 0, asf_.mid(0, header_end)))) return;
  uint32_t location = 0;
  // A rest shorter than one packet is not sent.
  for (qsizetype at = header_end; at + packet <= asf_.size() && !stop_; at += packet) {
    QByteArray payload = asf_.mid(at, packet);
    // Servers leave the padding off; the client puts it back.
    while (payload.size() > 1 && payload.endsWith('\0')) payload.chop(1);
    if (!send_all(client, chunk('D', location++, payload))) return;
  }
  // Built by hand because chunk would add the longer header; the length field counts just the four
  // bytes after it.
  QByteArray end("$E\x04\x00\x01\x00\x00\x00", 8);
  send_all(client, end);
}

}  // namespace testsupport
