// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "server/images.h"

namespace tallowby::server {
namespace {

QImage Decode(const std::string& bytes, const char* format) {
  static int argc = 1;
  static char name[] = "server_images_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);  // image format plugins are found through it
  return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), format);
}

TEST(ImagesInQt, CaptchaPngOpens) {
  const QImage image = Decode(CaptchaPng("AB23", 5), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 64);
  EXPECT_EQ(image.height(), 24);
}

TEST(ImagesInQt, AvatarGifOpensWithItsPattern) {
  const QImage image = Decode(AvatarGif(10001), "GIF");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 40);
  EXPECT_EQ(image.height(), 40);
  // The pattern is made of 8 x 8 cells, each of one colour.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) EXPECT_EQ(image.pixel(x, y), image.pixel(x / 8 * 8, y / 8 * 8));
  }
}

}  // namespace
}  // namespace tallowby::server
