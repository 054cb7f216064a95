// One QApplication for every window test. Listing the tests needs no
// display, so it runs without one.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/error_box.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(tolumbra::kApplicationTitle));
  return RUN_ALL_TESTS();
}
