/*
 * Checks how the SOAP action and endpoint lookups behave when a description is spread over
 * imported files. Small builders produce WSDL fragments, Definitions wraps them in a root element,
 * and a TempDir holds the resulting files for LookUp to read. LookUp runs both lookups outside a
 * CallScope and again inside one, so the tests built on it also check that sharing imports changes
 * no answer. The last test needs no files: it feeds locations straight to the functions that
 * resolve and normalize them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/exception.h"
#include "wsdl/import_location.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Definitions;

// Binding spells out the same operation name, and the fallback action expected in
// CircularAndEndlessImportsEnd ends with it, so the three have to change together.
constexpr std::string_view kOp = "GetStatusByApikey";

// The location goes into the attribute unescaped, so it must not hold a double quote, an ampersand
// or a less-than sign.
std::string Import(std::string_view location) {
  return R"(<wsdl:import namespace="http://api.tolumbra.com/webservices/" location=")" + std::string(location) +
         R"("/>)";
}

// The name v1Soap is what the port in ServiceAt refers to as tns:v1Soap, even when the two
// fragments sit in different files.
std::string Binding(std::string_view action) {
  return R"(<wsdl:binding name="v1Soap"><wsdl:operation name="GetStatusByApikey"><soap:operation soapAction=")" +
         std::string(action) + R"("/></wsdl:operation></wsdl:binding>)";
}

// The service and port names must equal those LookUp sets on its items. An empty endpoint still
// yields a matching port, but with an empty address, which SearchOrderOverImports relies on.
std::string ServiceAt(std::string_view endpoint) {
  return R"(<wsdl:service name="v1"><wsdl:port name="v1Soap" binding="tns:v1Soap"><soap:address location=")" +
         std::string(endpoint) + R"("/></wsdl:port></wsdl:service>)";
}

struct Lookups {
  std::string action;
  std::string endpoint;  // or the endpoint failure
};

Lookups LookUpIn(TWSDLItems& items) {
  Lookups result;
  result.action = LookupSoapAction(items, kOp);
  try {
    result.endpoint = LookupEndpoint(items);
  } catch (const ESOAPHTTPException& e) {
    result.endpoint = "<none>";
  }
  return result;
}

// The lookups each on its own, and again within one call, where they share
// the imports: the answers agree.
Lookups LookUp(const std::string& location) {
  TWSDLItems items;
  items.SetLocation(location);
  items.SetService("v1");
  items.SetPort("v1Soap");
  // Runs before the scope is opened; afterwards the two passes would no longer compare separate
  // lookups with shared ones.
  const Lookups alone = LookUpIn(items);
  TWSDLItems::CallScope call(items);
  const Lookups inOneCall = LookUpIn(items);
  EXPECT_EQ(inOneCall.action, alone.action);
  EXPECT_EQ(inOneCall.endpoint, alone.endpoint);
  return alone;
}

// The chain is main.wsdl to parts/service.wsdl to binding.wsdl. The last name is found only if it
// is resolved against site/parts, the folder of the file that imports it, and not against site,
// where the main description lies.
TEST(WsdlImportTest, ADescriptionSplitOverImportsIsReadFromTheImportingFilesFolder) {
  testing::TempDir dir;
  dir.Write("site/parts/binding.wsdl", Definitions(Binding("urn:from-binding-file")));
  dir.Write("site/parts/service.wsdl", Definitions(Import("binding.wsdl") + ServiceAt("http://127.0.0.1:1/split")));
  const std::string main = dir.Write("site/main.wsdl", Definitions(Import("parts/service.wsdl")));
  // The process's folder is elsewhere: relative imports follow the importing file.
  ASSERT_NE(std::filesystem::current_path(), dir.Path() / "site");
  const Lookups found = LookUp(main);
  EXPECT_EQ(found.action, "urn:from-binding-file");
  EXPECT_EQ(found.endpoint, "http://127.0.0.1:1/split");
}

TEST(WsdlImportTest, SearchOrderOverImports) {
  testing::TempDir dir;
  // Both files define the same binding, service and port names with different values, so the
  // suffix a or b in a result tells which file supplied it.
  dir.Write("a.wsdl", Definitions(Binding("urn:a") + ServiceAt("http://127.0.0.1:1/a")));
  dir.Write("b.wsdl", Definitions(Binding("urn:b") + ServiceAt("http://127.0.0.1:1/b")));
  dir.Write("nested.wsdl", Definitions(Import("b.wsdl")));
  struct Case {
    std::string name;
    std::string body;
    Lookups expected;
  };
  // In "depth first" the endpoint search enters nested.wsdl and reaches b.wsdl before trying
  // a.wsdl, giving /b, while the action search starts at the last import and gives urn:a. In "own
  // elements before imports" the document's own values win although its import is written first.
  const Case cases[] = {
      // Ports and addresses: first import first; operations: last import first.
      {"two imports", Import("a.wsdl") + Import("b.wsdl"), {"urn:b", "http://127.0.0.1:1/a"}},
      {"own elements before imports",
       Import("a.wsdl") + Binding("urn:own") + ServiceAt("http://127.0.0.1:1/own"),
       {"urn:own", "http://127.0.0.1:1/own"}},
      {"depth first", Import("nested.wsdl") + Import("a.wsdl"), {"urn:a", "http://127.0.0.1:1/b"}},
      {"empty address falls through to the imports", Import("a.wsdl") + ServiceAt(""),
       {"urn:a", "http://127.0.0.1:1/a"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, main0.wsdl onwards, in the folder where the imported names
    // resolve.
    const Lookups found = LookUp(dir.Write("main" + std::to_string(n++) + ".wsdl", Definitions(c.body)));
    EXPECT_EQ(found.action, c.expected.action);
    EXPECT_EQ(found.endpoint, c.expected.endpoint);
  }
}

// The schema is well-formed XML with a different root. It is imported first because the endpoint
// search takes imports in order, so it has to get past the schema to reach a.wsdl.
TEST(WsdlImportTest, ImportsThatAreNotDescriptionsArePassedOver) {
  testing::TempDir dir;
  dir.Write("schema.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"/>)");
  dir.Write("a.wsdl", Definitions(ServiceAt("http://127.0.0.1:1/a")));
  EXPECT_EQ(LookUp(dir.Write("main.wsdl", Definitions(Import("schema.xsd") + Import("a.wsdl")))).endpoint,
            "http://127.0.0.1:1/a");
}

TEST(WsdlImportTest, AnImportThatDoesNotLoadFailsTheLookup) {
  testing::TempDir dir;
  const std::string main = dir.Write("main.wsdl", Definitions(Import("missing.wsdl")));
  const std::string missing = (dir.Path() / "missing.wsdl").string();
  for (const bool inOneCall : {false, true}) {
    SCOPED_TRACE(inOneCall ? "within one call" : "on its own");
    TWSDLItems items;
    items.SetLocation(main);
    items.SetService("v1");
    items.SetPort("v1Soap");
    // The optional lets the scope outlive the if statement; a scope declared inside the branch
    // would end before the lookup runs.
    std::optional<TWSDLItems::CallScope> call;
    if (inOneCall) call.emplace(items);
    try {
      LookupEndpoint(items);
      FAIL() << "no failure";
    } catch (const ESOAPHTTPException& e) {
      FAIL() << e.what();
    } catch (const Exception& e) {
      // The message names the resolved path of the import, not the main description, and carries
      // it twice: as the location and inside the inner error.
      EXPECT_EQ(e.Message(), "Unable to load WSDL File/Location: " + missing + ".  Error [Cannot open file \"" +
                                 missing + "\". No such file or directory]");
    }
    EXPECT_TRUE(items.Loaded()) << "the description itself stays loaded";
  }
}

// Imports that lead back to a document on the same chain, or ever deeper,
// end: the lookups go on as if those imports gave nothing.
TEST(WsdlImportTest, CircularAndEndlessImportsEnd) {
  testing::TempDir dir;
  // Three ways to lead back: the plain name, the same name behind a dot segment, and an empty
  // location.
  dir.Write("self.wsdl", Definitions(Import("self.wsdl") + Import("./self.wsdl") + Import("")));
  dir.Write("ping.wsdl", Definitions(Import("pong.wsdl")));
  // The path leaves the folder and comes back in by the folder's name, so as text it differs from
  // the path ping.wsdl was opened with.
  dir.Write("pong.wsdl", Definitions(Import("../" + dir.Path().filename().string() + "/ping.wsdl")));
  for (std::string_view name : {"self.wsdl", "ping.wsdl"}) {
    SCOPED_TRACE(std::string(name));
    const Lookups found = LookUp((dir.Path() / name).string());
    // With no binding found, the action is the target namespace followed by the operation name.
    EXPECT_EQ(found.action, "http://api.tolumbra.com/webservices/GetStatusByApikey");
    EXPECT_EQ(found.endpoint, "<none>");
  }

  // A chain of distinct documents, each importing the next.
  for (int depth = 0; depth <= 10; ++depth) {
    // Only chain10.wsdl holds a service; the ten files before it hold nothing but an import.
    // Starting at chain2.wsdl, the service is therefore eight imports away.
    const std::string body = depth == 10 ? ServiceAt("http://127.0.0.1:1/deep")
                                         : Import("chain" + std::to_string(depth + 1) + ".wsdl");
    dir.Write("chain" + std::to_string(depth) + ".wsdl", Definitions(body));
  }
  EXPECT_EQ(LookUp((dir.Path() / "chain0.wsdl").string()).endpoint, "<none>") << "depth 10 is not reached";
  // Together with the chain1.wsdl check this pins the limit from both sides: eight imports down is
  // still read, nine is not.
  EXPECT_EQ(LookUp((dir.Path() / "chain2.wsdl").string()).endpoint, "http://127.0.0.1:1/deep") << "depth 8 is";
  EXPECT_EQ(LookUp((dir.Path() / "chain1.wsdl").string()).endpoint, "<none>") << "depth 9 is not";
}

TEST(WsdlImportTest, ImportLocationsResolveAgainstTheImportingDocument) {
  struct Case {
    std::string_view base;
    std::string_view reference;
    std::string_view resolved;
  };
  // With an http base, a reference starting with a slash keeps the host and port, and one starting
  // with a question mark keeps the path and replaces the query. The padded upper-case base shows
  // that surrounding blanks are dropped and the scheme is lowered.
  const Case cases[] = {
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "types.wsdl", "http://127.0.0.1:8080/soap/types.wsdl"},
      {"  HTTP://127.0.0.1:8080/soap/v1.asmx?wsdl ", "../x/types.wsdl", "http://127.0.0.1:8080/x/types.wsdl"},
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "/etc/passwd", "http://127.0.0.1:8080/etc/passwd"},
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "?wsdl=part2", "http://127.0.0.1:8080/soap/v1.asmx?wsdl=part2"},
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "https://127.0.0.1:9/a.wsdl", "https://127.0.0.1:9/a.wsdl"},
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "file:///etc/passwd", "file:///etc/passwd"},
      {"http://127.0.0.1:8080/soap/v1.asmx?wsdl", "", "http://127.0.0.1:8080/soap/v1.asmx?wsdl"},
      {"/srv/site/main.wsdl", "parts/a.wsdl", "/srv/site/parts/a.wsdl"},
      {"/srv/site/main.wsdl", "/etc/a.wsdl", "/etc/a.wsdl"},
      {"/srv/site/main.wsdl", "http://127.0.0.1:1/a.wsdl", "http://127.0.0.1:1/a.wsdl"},
      {"main.wsdl", "a.wsdl", "a.wsdl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.reference));
    EXPECT_EQ(wsdl::ResolveImportLocation(c.base, c.reference), c.resolved);
  }
  // Different spellings of one location give one key: "parts/.." cancels out, the scheme becomes
  // lower case, and the query stays.
  EXPECT_EQ(wsdl::ImportChainKey("/srv/site/./parts/../main.wsdl"), "/srv/site/main.wsdl");
  EXPECT_EQ(wsdl::ImportChainKey("HTTP://127.0.0.1:1/a/../v1.asmx?wsdl"), "http://127.0.0.1:1/v1.asmx?wsdl");
}

}  // namespace
}  // namespace tolumbra
