/*
 * Decodes the logo from the program's resources, and checks that damaged, shortened or missing
 * data gives a null image.
 */
#include "platform/vcl/jpeg.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TEST(Jpeg, DecodesTheLogo) {
  const QImage logo = vcl::LoadJpegResource(":/logo.jpg");
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.size(), QSize(320, 240));
  // A dark background with light lettering.
  EXPECT_LT(qGray(logo.pixel(5, 5)), 60);
  // Row 165 crosses the lettering, so more than 10 of its pixels must be light.
  int light = 0;
  for (int x = 0; x < logo.width(); ++x)
    if (qGray(logo.pixel(x, 165)) > 180) ++light;
  EXPECT_GT(light, 10);
}

TEST(Jpeg, BrokenDataGivesANullImage) {
  QFile f(":/logo.jpg");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();

  QByteArray bad_header = good;
  // Keeps the first 20 bytes, so the data still starts like a JPEG.
  for (int i = 20; i < 200 && i < bad_header.size(); ++i) bad_header[i] = '\xFF';
  // Data cut in half must fail too and not give a partly decoded picture.
  const QByteArray cases[] = {
      {},
      "garbage, not a picture at all",
      QByteArray(4096, '\xFF'),
      good.left(2),
      good.left(good.size() / 2),  // cut short
      good.left(300),
      bad_header,
  };
  for (const QByteArray& data : cases) {
    SCOPED_TRACE(data.size());
    EXPECT_TRUE(vcl::DecodeJpeg(data).isNull());
  }
  EXPECT_TRUE(vcl::LoadJpegResource(":/no-such.jpg").isNull());
}

}  // namespace
