/*
 * Decides whether an update file may be accepted. Cheap checks on the signature's length and the
 * file's size come first, then the whole file is read into memory and verified against the chosen
 * key in one OpenSSL call. A failing step leaves through one helper that records the reason and
 * returns false, so true is reached only past every check.
 */
#include "app/update_signature.h"

#include <openssl/evp.h>

#include <QFile>
#include <memory>

#include "platform/backends.h"

namespace {

constexpr unsigned char kReleaseKey[32] = {
    0x85, 0xba, 0x4e, 0x94, 0x7b, 0x7e, 0x13, 0x8b, 0x7c, 0x24, 0x09, 0x2b, 0xa4, 0x4c, 0xa8, 0x3d,
    0xc5, 0x15, 0x68, 0xb2, 0xb4, 0x7c, 0x8f, 0x91, 0x3c, 0xe4, 0x89, 0xa4, 0x30, 0x09, 0xec, 0x7c};
// The key the tests sign their fixtures with.
constexpr unsigned char kTestKey[32] = {
    0xfa, 0x52, 0x54, 0xbb, 0x58, 0xbe, 0xf5, 0xe1, 0x92, 0x2a, 0xb3, 0x43, 0xb7, 0x8d, 0x91, 0xa1,
    0xf4, 0x03, 0xd0, 0x16, 0xd9, 0x1d, 0x4b, 0x5c, 0xb4, 0xf4, 0x2e, 0xe1, 0xae, 0x74, 0x24, 0xb4};
// 536,870,912 bytes; a file of exactly this size still passes, one byte more is refused before
// anything is read into memory.
constexpr qint64 kMaxUpdateBytes = 512LL << 20;

}  // namespace

bool UpdateSignatureValid(const QString& file_name, const QByteArray& signature, QString* why) {
  auto fail = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  if (signature.size() != 64) return fail("the signature is missing or malformed");
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  if (file.size() > kMaxUpdateBytes) return fail("the file is too large");
  const QByteArray data = file.readAll();
  // readAll() returns what it got even after a read error, so a short read shows only in the size.
  if (data.size() != file.size()) return fail("the file could not be read whole");

  const unsigned char* key =
      platform::IsTest(platform::Slot::UpdateDownload) ? kTestKey : kReleaseKey;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return fail("the signature check could not be set up");
  const int ok = EVP_DigestVerify(
      ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()), 64,
      reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
  // The call returns 0 for a mismatch and may return a negative value for other errors, so only 1
  // counts as a match.
  if (ok != 1) return fail("the signature does not match");
  return true;
}
