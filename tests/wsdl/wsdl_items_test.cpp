/*
 * Checks the life of a description: when it is read, how long it is kept, what clears the service
 * and port names, and what a failed load reports. Files come from a scratch folder, and
 * EnsureLoaded or the first lookup triggers the read. The location has to be set before the names,
 * and anything that steers the load, such as the size limit or the credentials, before that first
 * read.
 */
#include "wsdl/wsdl_items.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/exception.h"
#include "platform/xml_document.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::SimpleDescription;

// The message of the general error a load fails with, "" when it loads.
std::string LoadFailure(TWSDLItems& items) {
  return testing::FailureOf([&] { items.EnsureLoaded(); });
}


TEST(WsdlItemsTest, FileLoadFailuresNameTheLocationAndTheCause) {
  testing::TempDir dir;
  // A relative location is reported as a full path under the process's folder, so the expected
  // text needs that folder.
  const std::string cwd = std::filesystem::current_path().string();
  const std::string empty = dir.Write("empty.wsdl", "");
  const std::string html = dir.Write("page.wsdl", "<html><body>Server error<br></body></html>");
  const std::string folder = (dir.Path() / "folder.wsdl").string();
  std::filesystem::create_directory(folder);
  // Opening a FIFO for reading would wait for a writer for ever.
  const std::string fifo = (dir.Path() / "fifo.wsdl").string();
  // Without the FIFO its case would meet a missing file and report another cause, so the test
  // stops here if it cannot be made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr size_t kSizeLimit = 1000;
  // One byte over the limit: 1001 against 1000. Blanks are enough, because the size is refused
  // before any parsing.
  const std::string large = dir.Write("large.wsdl", std::string(kSizeLimit + 1, ' '));
  struct Case {
    std::string location;
    std::string inner;
  };
  // The outer message repeats the location as it was set, blanks included, while the inner one
  // names the trimmed path. For the HTML page the parser's message ends in an excerpt, cut after
  // 40 of the page's 42 characters.
  const Case cases[] = {
      {"no-such-folder/v1.wsdl",
       "Cannot open file \"" + cwd + "/no-such-folder/v1.wsdl\". No such file or directory"},
      {"  " + dir.Path().string() + "/missing.wsdl\t",
       "Cannot open file \"" + dir.Path().string() + "/missing.wsdl\". No such file or directory"},
      // Only http and https are fetched; any other scheme names a file.
      {"ftp://127.0.0.1/soap/v1.asmx?wsdl",
       "Cannot open file \"" + cwd + "/ftp://127.0.0.1/soap/v1.asmx?wsdl\". No such file or directory"},
      {folder, "Cannot open file \"" + folder + "\". Is a directory"},
      {"/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
      {fifo, "Cannot open file \"" + fifo + "\". Not a regular file"},
      {large, "Cannot open file \"" + large + "\". The file exceeds the size limit of 1000 bytes"},
      {empty, "Empty document"},
      {html, "Premature end of data in tag html line 1\r\nLine: 1\r\n"
             "<html><body>Server error<br></body></htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    TWSDLItems items;
    items.SetLocation(c.location);
    items.Loader().Transport().MaxResponseSize = kSizeLimit;  // the transport's limit holds for files
    EXPECT_EQ(LoadFailure(items), testing::LoadError(c.location, c.inner));
    EXPECT_FALSE(items.Loaded());
  }
}

TEST(WsdlItemsTest, ParseFailureCarriesTheTreeParsersMessage) {
  testing::TempDir dir;
  // The prefix wsdl is not declared, which the parser reports as an error although the tags match.
  const std::string bytes = "<?xml version=\"1.0\"?>\n<wsdl:definitions>\n</wsdl:definitions>";
  std::string treeMessage;
  // The expected text is taken from the parser itself, so a change in its wording does not break
  // this test. What counts is that the load passes the message on unchanged.
  try {
    xml::Document::Parse(bytes);
  } catch (const EDOMParseError& e) {
    treeMessage = e.Message();
  }
  // If the parser accepted these bytes there would be no message to compare with, so the test
  // stops.
  ASSERT_FALSE(treeMessage.empty());
  TWSDLItems items;
  items.SetLocation(dir.Write("unbound.wsdl", bytes));
  EXPECT_EQ(LoadFailure(items), testing::LoadError(items.FileName(), treeMessage));
}

TEST(WsdlItemsTest, LocationKeepsItsBlanksAndIsReadTrimmed) {
  testing::TempDir dir;
  const std::string location = " \r\n" + dir.Write("v1.wsdl", SimpleDescription("http://127.0.0.1:1/a")) + "  ";
  TWSDLItems items;
  items.SetLocation(location);
  items.SetService("v1");
  items.SetPort("v1Soap");
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/a");
  // The blanks are dropped for reading the file, not in the stored location, which messages quote.
  EXPECT_EQ(items.FileName(), location);
}

TEST(WsdlItemsTest, NamesSetBeforeTheLocationAreLost) {
  TWSDLItems items;
  items.SetService("v1");
  items.SetPort("v1Soap");
  // Setting the location empties both names, which is why callers set it first. No file is needed,
  // since nothing here triggers a load.
  items.SetLocation("v1.wsdl");
  EXPECT_EQ(items.View().Service(), "");
  EXPECT_EQ(items.View().Port(), "");
  items.SetService("v1");
  EXPECT_EQ(items.Service(), "v1");
}

TEST(WsdlItemsTest, ALoadedDescriptionIsKeptUntilTheLocationIsSetAgain) {
  testing::TempDir dir;
  const std::string first = dir.Write("first.wsdl", SimpleDescription("http://127.0.0.1:1/first"));
  const std::string second = dir.Write("second.wsdl", SimpleDescription("http://127.0.0.1:1/second"));
  TWSDLItems items;
  items.SetLocation(first);
  items.SetService("v1");
  items.SetPort("v1Soap");
  // This first lookup reads the file. The next one runs after the file is removed, so its answer
  // can come only from the document kept in memory.
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/first");

  std::filesystem::remove(first);  // never read again
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/first");
  EXPECT_TRUE(items.Loaded());

  // Drops the loaded document together with the names, so both names must be set again before the
  // next lookup.
  items.SetLocation(second);
  EXPECT_FALSE(items.Loaded());
  EXPECT_EQ(items.View().Service(), "") << "setting the location clears the names";
  items.SetService("v1");
  items.SetPort("v1Soap");
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/second");
}

TEST(WsdlItemsTest, AFailedLoadIsTriedAgainAndKeepsTheNames) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "later.wsdl").string();
  TWSDLItems items;
  items.SetLocation(path);
  items.SetService("v1");
  items.SetPort("v1Soap");
  EXPECT_THROW(LookupEndpoint(items), Exception);
  EXPECT_FALSE(items.Loaded());
  EXPECT_EQ(items.Service(), "v1");
  EXPECT_EQ(items.Port(), "v1Soap");

  // The file now appears under the same path. The next lookup reads it without another
  // SetLocation, and finds the port because the failure left the names in place.
  dir.Write("later.wsdl", SimpleDescription("http://127.0.0.1:1/later"));
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/later");
}

TEST(WsdlItemsTest, EnsureLoadedHandsTheViewsCredentialsToTheLoader) {
  testing::TempDir dir;
  TWSDLItems items;
  items.SetLocation(dir.Write("v1.wsdl", SimpleDescription("http://127.0.0.1:1/a")));
  // The view holds these values until EnsureLoaded copies them to the loader, so they must be set
  // before the load. A local file will do, since the checks look at the loader's fields alone.
  items.View().UserName = "operator";
  items.View().Password = "secret";
  items.View().Proxy = "127.0.0.1:3128";
  items.EnsureLoaded();
  EXPECT_EQ(items.Loader().UserName, "operator");
  EXPECT_EQ(items.Loader().Password, "secret");
  EXPECT_EQ(items.Loader().Proxy, "127.0.0.1:3128");
}

}  // namespace
}  // namespace tolumbra
