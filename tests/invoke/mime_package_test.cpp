/*
 * Checks which part's content is taken out of a multipart body, given the body, its boundary and
 * the whole Content-Type value.
 */
#include <gtest/gtest.h>

#include "invoke/mime_package.h"

namespace tolumbra {
namespace {

// The SOAP part stands second, so choosing it by name and falling back to the first part give
// different texts.
const char* kPackage =
    "--MIME_b\r\n"
    "Content-Type: text/plain\r\n"
    "Content-ID: <att1>\r\n"
    "\r\n"
    "attachment\r\n"
    "--MIME_b\r\n"
    "Content-Type: text/xml\r\n"
    "Content-ID: <soap>\r\n"
    "\r\n"
    "<Envelope/>\r\n"
    "--MIME_b--\r\n";

TEST(MimePackageTest, SoapPartIsTheOneStartNamesElseTheFirst) {
  EXPECT_EQ(SoapPartOfPackage(kPackage, "MIME_b",
                              "multipart/related; boundary=MIME_b; start=\"<soap>\""),
            "<Envelope/>");
  EXPECT_EQ(SoapPartOfPackage(kPackage, "MIME_b", "multipart/related; boundary=MIME_b"),
            "attachment");
  EXPECT_EQ(SoapPartOfPackage(kPackage, "MIME_b",
                              "multipart/related; boundary=MIME_b; start=\"<missing>\""),
            "attachment");
}

TEST(MimePackageTest, PackageWithoutPartsIsReadWhole) {
  // No boundary line occurs in the input, so it comes back unchanged.
  EXPECT_EQ(SoapPartOfPackage("<Envelope/>", "b", "multipart/related; boundary=b"), "<Envelope/>");
}

}  // namespace
}  // namespace tolumbra
