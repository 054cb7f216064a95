// One QApplication for every campaign window test, its settings kept apart
// from the operator's. Listing the tests needs no display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tolumbra"));
  QApplication::setApplicationName(QStringLiteral("Tolumbra Campaigns Tests"));
  return RUN_ALL_TESTS();
}
