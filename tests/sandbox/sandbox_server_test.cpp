/*
 * Runs a real sandbox server on a loopback port and checks its service description, SOAP answers,
 * faults, limits and shutdown over HTTP. Most tests share a fixture that fills the state with
 * accounts and one incoming message, starts the server and gives the tests a client. Well-formed
 * calls go through that client and are parsed as XML; broken, oversized or stalled requests are
 * written to plain sockets, since a proper client would not send them. The state's clock is fixed
 * in the fixture, so dates can be compared exactly. Tests outside the fixture start servers with
 * another namespace, address or lifetime.
 */
#include "sandbox/sandbox_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "contract/contract.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "sandbox/service_description.h"
#include "sandbox/soap_endpoint.h"
#include "sandbox_http_client.h"

namespace tolumbra::sandbox {
namespace {

// The clock handed to the state returns this value, so expected dates can be computed from it.
constexpr int64_t kNow = 1'700'000'000;
constexpr std::string_view kNs = "http://api.tolumbra.com/webservices/";
constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kSoapBindingNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr std::string_view kSoap12BindingNs = "http://schemas.xmlsoap.org/wsdl/soap12/";
// Holds a closing tag, an ampersand and both kinds of quote, so a server that searched the
// request's text instead of parsing it would cut the key short.
constexpr std::u16string_view kTrickyKey = u"k</apikey>&<\"'>";

// A request as the client writes it: SOAP-ENV envelope, operation element in
// the service namespace by default declaration.
std::string Request(std::string_view operation, std::string_view params,
                    std::string_view ns = kNs) {
  // The parameters are inserted as they stand, so callers must escape markup themselves. The
  // status and statusmessage elements are added here, after the parameters, and callers leave them
  // out.
  return std::string(
             "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><") +
         std::string(operation) + " xmlns=\"" + std::string(ns) + "\">" + std::string(params) +
         "<status>0</status><statusmessage/></" + std::string(operation) +
         "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Looks at direct children and ignores the namespace, so tests that care about it check
// NamespaceUri separately. Gives an empty node when nothing matches.
xml::Node Child(xml::Node parent, std::string_view localName) {
  for (xml::Node c = parent.FirstChildElement(); c; c = c.NextSiblingElement())
    if (c.LocalName() == localName) return c;
  return {};
}

// The first child element with this local name and attribute value.
xml::Node ChildWith(xml::Node parent, std::string_view localName, std::string_view attribute,
                    std::string_view value) {
  for (xml::Node c = parent.FirstChildElement(); c; c = c.NextSiblingElement())
    if (c.LocalName() == localName && c.Attribute(attribute) == value) return c;
  return {};
}

// A socket connected to the loopback port, with five-second send and receive
// time-outs; -1 when the connection fails.
int ConnectedSocket(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Without these limits a server that never answers would hang the test run instead of failing
  // one test.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends raw bytes and, when asked, reads the answer's status line and headers
// (until the blank line, or with `untilClosed` the whole answer, the peer
// closing, or five seconds). A half-closed
// connection counts as gone for the server, so the socket stays open.
std::string RawExchange(int port, std::string_view bytes, bool readAnswer = true,
                        bool untilClosed = false) {
  // A failed connection gives an empty string, the same as a server that closed without a word.
  const int fd = ConnectedSocket(port);
  if (fd < 0) return {};
  std::string answer;
  (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char buffer[4096];
  // Without readAnswer the loop is skipped and the socket closed at once, which plays a peer that
  // leaves. The cap of 1000 reads ends the loop even if the server keeps sending; at 4096 bytes a
  // read that is at most 4,096,000 bytes.
  for (int i = 0; readAnswer && i < 1000 && (untilClosed || answer.find("\r\n\r\n") == std::string::npos);
       ++i) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Covers an orderly close (0) as well as a reset or the five-second time-out (-1); what came
    // before is still returned.
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// Posts `total` bytes of blanks in chunks of 64 KiB and returns the answer's
// head; empty when the server stopped reading or closed before answering.
std::string ChunkedUpload(int port, const std::string& hostLine, size_t total) {
  const int fd = ConnectedSocket(port);
  if (fd < 0) return {};
  std::string answer;
  // send may accept just part of the bytes, so the rest is offered again until nothing is left or
  // the connection fails.
  auto sendAll = [fd](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  };
  if (sendAll("POST /soap/v1.asmx HTTP/1.1\r\n" + hostLine + "\r\nTransfer-Encoding: chunked\r\n\r\n")) {
    // Must agree with the chunk header below: hexadecimal 10000 is 65,536, which is 64 times 1024.
    constexpr size_t kPiece = 64 << 10;
    const std::string chunk = "10000\r\n" + std::string(kPiece, ' ') + "\r\n";
    bool sent = true;
    // The total is rounded up to whole chunks. 300 MiB makes 4800 of them, and one chunk string is
    // reused, so the test never holds the body in memory.
    for (size_t done = 0; sent && done < total; done += kPiece) sent = sendAll(chunk);
    // The answer is read after the closing chunk has gone out. A server that stops reading midway
    // makes sendAll fail and leaves the answer empty, so a head returned from here shows that the
    // upload was taken to its end.
    if (sent && sendAll("0\r\n\r\n")) {
      char buffer[4096];
      for (int i = 0; i < 100 && answer.find("\r\n\r\n") == std::string::npos; ++i) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(fd);
  return answer;
}

class SandboxServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The credit of 10000 is the starting point of the credit checks in the tests below.
    state_.AddAccount({u"key-a", u"alice", u"secret", 10000});
    state_.AddAccount({std::u16string(kTrickyKey), u"tricky", u"pw", 777});
    // Mixes markup characters, quotes, a line break and non-Latin text, which the receive test
    // expects back unchanged, with messageid 1.
    state_.AddIncoming(u"key-a", {0, u"Meet <at> 5 & bring \"it\"\r\nسلام", u"0912", u"1000", kNow - 60});
    // Port 0 asks for a free one, so test runs side by side do not collide; Start returns the port
    // chosen.
    port_ = server_.Start("127.0.0.1", 0);
    client_ = std::make_unique<SandboxClient>(port_);
  }

  // Comes without its line end, so callers add it. It matches the listen address and port, which
  // the server's Host check demands.
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(port_); }

  // Without an operation no SOAPAction header is sent, and the server is expected to go by the
  // body alone.
  std::optional<HttpAnswer> Post(const std::string& body, std::string_view operation = {}) {
    std::vector<std::string> headers;
    if (!operation.empty())
      headers.push_back("SOAPAction: \"" + std::string(kNs) + std::string(operation) + "\"");
    return client_->Post(kServicePath, body, headers);
  }

  // Posts a request and returns the parsed response wrapper.
  xml::Node Call(std::string_view operation, std::string_view params) {
    // The action always names the same operation as the body, so calls through here pass the
    // server's comparison of the two.
    auto res = Post(Request(operation, params), operation);
    EXPECT_TRUE(res);
    // gtest's ASSERT macros need a function returning void, so a failed exchange is recorded by
    // EXPECT and ends here by hand.
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->contentType, kSoapContentType);
    // The returned node points into this document, so the fixture keeps it until the test ends.
    // Holding it by pointer leaves the document in place when the vector grows and a test still
    // uses nodes from earlier calls.
    documents_.push_back(std::make_unique<xml::Document>(xml::Document::Parse(res->body)));
    xml::Node envelope = documents_.back()->Root();
    EXPECT_EQ(envelope.LocalName(), "Envelope");
    EXPECT_EQ(envelope.NamespaceUri(), contract::kSoapEnvelopeNamespace);
    xml::Node wrapper = Child(envelope, "Body").FirstChildElement();
    EXPECT_EQ(wrapper.LocalName(), std::string(operation) + "Response");
    EXPECT_EQ(wrapper.NamespaceUri(), kNs);
    return wrapper;
  }

  // Declared before server_, which is built from it, so it is created first and destroyed last.
  SandboxState state_{[] { return kNow; }};
  SandboxServer server_{state_, std::string(kNs)};
  int port_ = 0;
  std::unique_ptr<SandboxClient> client_;
  std::vector<std::unique_ptr<xml::Document>> documents_;

  // Ends the serving before any member is destroyed, as requests use the state.
  void TearDown() override { server_.Stop(); }
};

TEST_F(SandboxServerTest, DescriptionAddressesAreTheListenAddressWhateverHostNamesIt) {
  const std::string port = std::to_string(port_);
  const std::string location = "http://127.0.0.1:" + port + "/soap/v1.asmx";
  // The mixed-case spelling checks that host names are compared without regard to case.
  for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port, "LocalHost:" + port}) {
    auto res = client_->Get("/soap/v1.asmx?wsdl", {"Host: " + host});
    ASSERT_TRUE(res) << host;
    ASSERT_EQ(res->status, 200) << host;
    const auto doc = xml::Document::Parse(res->body);
    xml::Node service = ChildWith(doc.Root(), "service", "name", "v1");
    ASSERT_TRUE(service) << host;
    struct Port {
      std::string_view name, addressNs;
    } ports[] = {{"v1Soap", kSoapBindingNs}, {"v1Soap12", kSoap12BindingNs}};
    for (const auto& p : ports) {
      xml::Node address = Child(ChildWith(service, "port", "name", p.name), "address");
      ASSERT_TRUE(address) << p.name;
      EXPECT_EQ(address.NamespaceUri(), p.addressNs);
      // The location keeps the numeric address even when the request said localhost, so the Host
      // header does not leak into the description.
      EXPECT_EQ(address.Attribute("location"), location) << host;
    }
  }
}

// A page in the user's browser may reach the sandbox under a name of its own
// (DNS rebinding): such requests are refused before any route runs, so they
// neither read the received list nor send a message.
TEST_F(SandboxServerTest, RequestsNamingAnotherHostAreMisdirectedBeforeAnyRoute) {
  const std::string port = std::to_string(port_);
  // A complete, valid send for an existing account. If it got past the Host check, it would leave
  // a trace in the received list.
  const std::string send = Request(
      "SendSimpleByApikey",
      "<apikey>key-a</apikey><sender>1000</sender><message>hi</message><receptor><string>0912</string>"
      "</receptor><unixdate>0</unixdate><msgmode>1</msgmode>");
  // The unknown path is here to show the order: it must give 421 and not 404.
  const std::string routes[] = {
      "GET /sandbox/received HTTP/1.1\r\n",
      "GET /soap/v1.asmx?wsdl HTTP/1.1\r\n",
      "GET /elsewhere HTTP/1.1\r\n",
      "POST /soap/v1.asmx HTTP/1.1\r\nContent-Length: " + std::to_string(send.size()) + "\r\n",
  };
  // Near misses of the right value, each of which a loose comparison by prefix, name or address
  // alone would let through. The wrong port is 9, or 10 should the server itself be on 9.
  const std::string hostLines[] = {
      "Host: rebound.example.test:" + port + "\r\n",
      "Host: 127.0.0.1\r\n",  // the port left out, though it is not http's default
      "Host: 127.0.0.1:" + std::to_string(port_ == 9 ? 10 : 9) + "\r\n",
      "Host: 127.0.0.2:" + port + "\r\n",
      "Host: [::1]:" + port + "\r\n",
      "Host: localhost.:" + port + "\r\n",
      "Host: 127.0.0.1:" + port + "@rebound.example.test\r\n",
      "Host: 127.0.0.1:" + port + "x\r\n",
      "Host: \r\n",
      "",  // none, in HTTP/1.1
  };
  for (const auto& route : routes) {
    for (const auto& hostLine : hostLines) {
      // Reads until the server closes, so the whole body is at hand for the checks below. Four
      // routes with ten host lines make 40 exchanges.
      const std::string answer = RawExchange(port_, route + hostLine + "\r\n" + send, true, true);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 421")) << route << hostLine << answer.substr(0, 200);
      // Without a blank line, find gives npos and adding 4 wraps round to 3; the minimum keeps the
      // start within the answer, so substr does not throw on an empty one.
      const std::string body = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
      EXPECT_TRUE(body.starts_with("421 Misdirected Request: ")) << body;
      // Together with the next check this makes the body exactly one line, ended by its line
      // break.
      EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1) << body;
      EXPECT_TRUE(body.ends_with("\n")) << body;
    }
  }
  // The incoming message from SetUp does not show here, so an empty list means that none of the
  // sends went through.
  EXPECT_EQ(state_.ReceivedList(), "");

  // HTTP/1.0 has no Host line to check.
  EXPECT_TRUE(RawExchange(port_, "GET /soap/v1.asmx?wsdl HTTP/1.0\r\n\r\n").starts_with("HTTP/1.1 200"));
}

TEST_F(SandboxServerTest, DescriptionBindsEveryOperationWithItsAction) {
  auto res = client_->Get("/soap/v1.asmx?wsdl");
  ASSERT_TRUE(res);
  const auto doc = xml::Document::Parse(res->body);
  xml::Node root = doc.Root();
  EXPECT_EQ(root.LocalName(), "definitions");
  EXPECT_EQ(root.NamespaceUri(), kWsdlNs);
  EXPECT_EQ(root.Attribute("targetNamespace"), kNs);
  xml::Node schema = Child(Child(root, "types"), "schema");
  ASSERT_TRUE(schema);
  // Each operation has to appear in both bindings, which differ in the namespace of their SOAP
  // elements.
  struct Binding {
    std::string_view name, ns;
  } bindings[] = {{"v1Soap", kSoapBindingNs}, {"v1Soap12", kSoap12BindingNs}};
  // Goes by the contract's own list, so an operation added there is checked here without a change
  // to the test.
  for (const auto& op : contract::Operations()) {
    EXPECT_TRUE(ChildWith(schema, "element", "name", op.name)) << op.name;
    xml::Node response = ChildWith(schema, "element", "name", std::string(op.name) + "Response");
    ASSERT_TRUE(response) << op.name;
    xml::Node sequence = Child(Child(response, "complexType"), "sequence");
    EXPECT_TRUE(ChildWith(sequence, "element", "name", op.returnName)) << op.name;
    for (const auto& b : bindings) {
      xml::Node operation =
          ChildWith(ChildWith(root, "binding", "name", b.name), "operation", "name", op.name);
      // The SOAP extension element is also called operation and sits inside the WSDL one; its
      // namespace, checked below, tells them apart.
      xml::Node soapOperation = Child(operation, "operation");
      ASSERT_TRUE(soapOperation) << b.name << " " << op.name;
      EXPECT_EQ(soapOperation.NamespaceUri(), b.ns);
      // The action is the namespace with the operation's name directly after it, the same form in
      // which Post writes the header.
      EXPECT_EQ(soapOperation.Attribute("soapAction"), std::string(kNs) + std::string(op.name));
      EXPECT_EQ(Child(Child(operation, "input"), "body").Attribute("use"), "literal");
    }
  }
}

TEST_F(SandboxServerTest, CreditAnswerIsTheWrappedDocument) {
  auto res = Post(Request("RemainCreditByApiKey", "<apikey>key-a</apikey>"), "RemainCreditByApiKey");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->contentType, "text/xml; charset=utf-8");
  // Compared byte for byte, so a change in prefixes, element order, the declaration or the final
  // line break shows up here, where parsed comparisons would miss it.
  EXPECT_EQ(res->body,
            "<?xml version=\"1.0\"?>\n<soap:Envelope "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<RemainCreditByApiKeyResponse xmlns=\"http://api.tolumbra.com/webservices/\">"
            "<RemainCreditByApiKeyResult>10000</RemainCreditByApiKeyResult><status>0</status>"
            "<statusmessage>OK</statusmessage></RemainCreditByApiKeyResponse></soap:Body>"
            "</soap:Envelope>\n");
}

TEST_F(SandboxServerTest, OperationsAnswerResultAndStatus) {
  // Send, then ask for status and cancel the same message.
  xml::Node sent = Call("SendSimpleByLoginInfo",
                        "<userName>alice</userName><password>secret</password><sender>1000</sender>"
                        "<message>hi</message><receptor><string>0912</string><string>0935</string>"
                        "</receptor><unixdate>0</unixdate><msgmode>1</msgmode>");
  xml::Node ids = Child(sent, "SendSimpleByLoginInfoResult");
  // One identifier for each of the two receivers.
  ASSERT_EQ(ids.ChildElementCount(), 2u);
  EXPECT_EQ(ids.FirstChildElement().LocalName(), "long");
  // Identifiers start at kFirstMessageId in a fresh state. This one is put into the status and
  // cancel requests below.
  const std::string first = ids.FirstChildElement().StrictText();
  EXPECT_EQ(first, std::to_string(SandboxState::kFirstMessageId));
  EXPECT_EQ(Child(sent, "status").StrictText(), "0");

  // The cases run in order on one state, so their order matters. The status is asked before the
  // cancel, and the credit after it: two messages cost 240 and cancelling one gives back 120, so
  // 10000 - 240 + 120 = 9880. Moving the cancel would change both results.
  struct Case {
    std::string operation, params, returnName, result, status, statusmessage;
  } cases[] = {
      {"GetStatusByApikey", "<apikey>key-a</apikey><messageid><long>" + first + "</long></messageid>",
       "GetStatusByApikeyResult", "<int>1</int>", "0", "OK"},
      {"CancelByLoginInfo",
       "<userName>alice</userName><password>secret</password><messageid><long>" + first +
           "</long></messageid>",
       "CancelByLoginInfoResult", "<int>4</int>", "0", "OK"},
      {"RemainCreditByLoginInfo", "<userName>alice</userName><password>secret</password>",
       "RemainCreditByLoginInfoResult", "9880", "0", "OK"},  // one of two refunded
      {"RemainCreditByApiKey", "<apikey>key-b</apikey>", "RemainCreditByApiKeyResult", "0", "1",
       "Invalid API key"},
      {"GetStatusByLoginInfo",
       "<userName>alice</userName><password>secret</password><messageid><long>5</long></messageid>",
       "GetStatusByLoginInfoResult", "", "9", "Unknown message identifier"},
      {"SendArrayByApikey",
       "<apikey>key-a</apikey><sender><string>1000</string></sender><message><string>a</string>"
       "<string>b</string></message><receptor><string>0912</string><string>0935</string>"
       "</receptor><unixdate>0</unixdate><msgmode><int>1</int><int>1</int></msgmode>",
       "SendArrayByApikeyResult", "", "6",
       "Sender, message and message mode need one item per receiver"},
      {"ReceiveByLoginInfo",
       "<userName>alice</userName><password>secret</password><lineNumber/><isread>1</isread>",
       "ReceiveByLoginInfoResult", "", "0", "OK"},
  };
  for (const auto& c : cases) {
    xml::Node wrapper = Call(c.operation, c.params);
    xml::Node result = Child(wrapper, c.returnName);
    // The result element has to be there even when the operation fails; it is then empty, or 0 for
    // a credit.
    ASSERT_TRUE(result) << c.operation;
    // NodeText also shows the item elements of a list, as in the int element around 1, so their
    // names are checked along with the values.
    EXPECT_EQ(result.NodeText(), c.result) << c.operation;
    EXPECT_EQ(Child(wrapper, "status").StrictText(), c.status) << c.operation;
    EXPECT_EQ(Child(wrapper, "statusmessage").StrictText(), c.statusmessage) << c.operation;
  }
}

TEST_F(SandboxServerTest, ReceivedTextsRoundTripEscapedCharacters) {
  // Asks for the line that SetUp's message was sent to.
  xml::Node wrapper =
      Call("ReceiveByApikey", "<apikey>key-a</apikey><lineNumber>1000</lineNumber><isread>0</isread>");
  xml::Node result = Child(wrapper, "ReceiveByApikeyResult");
  ASSERT_EQ(result.ChildElementCount(), 1u);
  xml::Node record = result.FirstChildElement();
  EXPECT_EQ(record.LocalName(), "ApiReceive");
  // An XML parser turns a bare carriage return and line feed into a line feed alone, so this text
  // survives only if the server writes the carriage return as a character reference.
  EXPECT_EQ(Utf8ToUtf16(Child(record, "message").StrictText()),
            u"Meet <at> 5 & bring \"it\"\r\nسلام");
  EXPECT_EQ(Child(record, "sender").StrictText(), "0912");
  EXPECT_EQ(Child(record, "receptor").StrictText(), "1000");
  // 1,700,000,000 less 60 is 1,699,999,940: the date given in SetUp, not the time of the request.
  EXPECT_EQ(Child(record, "date").StrictText(), std::to_string(kNow - 60));
  EXPECT_EQ(Child(record, "messageid").StrictText(), "1");
}

TEST_F(SandboxServerTest, ApiKeyWithMarkupCharactersFindsItsAccount) {
  // The same key in two spellings, first with entities and then as a CDATA section. Both must be
  // decoded to the stored key, whose account has a credit of 777.
  xml::Node wrapper = Call("RemainCreditByApiKey", "<apikey>k&lt;/apikey&gt;&amp;&lt;\"'&gt;</apikey>");
  EXPECT_EQ(Child(wrapper, "RemainCreditByApiKeyResult").StrictText(), "777");
  wrapper = Call("RemainCreditByApiKey", "<apikey><![CDATA[k</apikey>&<\"'>]]></apikey>");
  EXPECT_EQ(Child(wrapper, "RemainCreditByApiKeyResult").StrictText(), "777");
}

TEST_F(SandboxServerTest, UnreadableRequestsAnswerClientFaults) {
  const std::string credit = "<apikey>key-a</apikey>";
  // Leaves out unixdate and msgmode, so each case can add its own bad value next to a good one.
  const std::string send =
      "<apikey>key-a</apikey><sender>1</sender><message>m</message><receptor><string>1</string>"
      "</receptor>";
  // The numeric cases sit beyond a type's range: 2147483648 is one more than a signed 32-bit
  // integer holds, and 40000 exceeds the 16-bit limit of 32767. The truncated request ends after
  // 80 characters, inside the envelope's start tag.
  struct Case {
    const char* name;
    std::string body;
    std::string action;
    std::string_view mentions;  // a word the faultstring must contain
  } cases[] = {
      {"not XML", "hello, service", "", "well-formed"},
      {"truncated XML", Request("RemainCreditByApiKey", credit).substr(0, 80), "", "well-formed"},
      {"SOAP 1.2 envelope",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>", "",
       "SOAP 1.2"},
      {"not an envelope", "<Envelope><Body/></Envelope>", "", "Envelope"},
      {"no body",
       "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header/></e:Envelope>",
       "", "Body"},
      {"empty body",
       "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>",
       "", "no operation"},
      {"unknown operation", Request("SendFax", credit), "", "SendFax"},
      {"operation of other case", Request("RemainCreditByApikey", credit), "",
       "RemainCreditByApikey"},
      {"operation in another namespace",
       Request("RemainCreditByApiKey", credit, "http://example.test/other/"), "", "namespace"},
      {"missing parameter", Request("RemainCreditByApiKey", ""), "", "apikey"},
      {"unixdate not an integer",
       Request("SendSimpleByApikey", send + "<unixdate>soon</unixdate><msgmode>1</msgmode>"), "",
       "unixdate"},
      {"msgmode beyond 32 bits",
       Request("SendSimpleByApikey", send + "<unixdate>0</unixdate><msgmode>2147483648</msgmode>"),
       "", "msgmode"},
      {"isread beyond 16 bits",
       Request("ReceiveByApikey", credit + "<lineNumber/><isread>40000</isread>"), "", "isread"},
      {"message id not an integer",
       Request("GetStatusByApikey", credit + "<messageid><long>0x10</long></messageid>"), "",
       "messageid"},
      {"receptor without items",
       Request("SendSimpleByApikey",
               "<apikey>key-a</apikey><sender>1</sender><message>m</message>"
               "<receptor>0912</receptor><unixdate>0</unixdate><msgmode>1</msgmode>"),
       "", "receptor"},
      {"key holding markup", Request("RemainCreditByApiKey", "<apikey><b>x</b></apikey>"), "",
       "apikey"},
      {"action of another operation", Request("RemainCreditByApiKey", credit),
       std::string(kNs) + "CancelByApikey", "SOAPAction"},
  };
  // Posts through client_ directly, as Call expects status 200 and a response wrapper.
  for (const auto& c : cases) {
    std::vector<std::string> headers;
    // The action is sent without quotes here, while the fixture's Post quotes it.
    if (!c.action.empty()) headers.push_back("SOAPAction: " + c.action);
    auto res = client_->Post(kServicePath, c.body, headers);
    ASSERT_TRUE(res) << c.name;
    // SOAP 1.1 over HTTP carries faults with status 500, also when the client is to blame; the
    // faultcode tells whose mistake it was.
    EXPECT_EQ(res->status, 500) << c.name;
    EXPECT_EQ(res->contentType, kSoapContentType) << c.name;
    const auto doc = xml::Document::Parse(res->body);
    xml::Node fault = Child(Child(doc.Root(), "Body"), "Fault");
    ASSERT_TRUE(fault) << c.name << ": " << res->body;
    EXPECT_EQ(fault.NamespaceUri(), contract::kSoapEnvelopeNamespace);
    EXPECT_EQ(Child(fault, "faultcode").StrictText(), "soap:Client") << c.name;
    // Checks for one telling word, so the wording may change as long as the message still names
    // what was wrong.
    EXPECT_NE(Child(fault, "faultstring").StrictText().find(c.mentions), std::string::npos)
        << c.name << ": " << Child(fault, "faultstring").StrictText();
  }
}

TEST_F(SandboxServerTest, OverLargeBodyIsRefusedAndTheServiceGoesOn) {
  // The length alone decides: the refusal comes before any body byte is read.
  const std::string answer = RawExchange(
      port_, "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Type: text/xml\r\n"
             "Content-Length: " + std::to_string(SandboxServer::kMaxRequestBytes + 1) +
                 "\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);

  // 2000 bytes are left for the envelope around the blanks, so the whole body comes close to the
  // limit without passing it. The blanks stand between elements, where they carry no meaning.
  const std::string fits(SandboxServer::kMaxRequestBytes - 2000, ' ');
  auto res = Post(Request("RemainCreditByApiKey", "<apikey>key-a</apikey>" + fits));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// The length of a chunked body is known only as it arrives; it counts all
// the same.
TEST_F(SandboxServerTest, OverLargeChunkedBodyIsRefused) {
  constexpr size_t kChunk = 4096;
  std::string request =
      "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Type: text/xml\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  char size[16];
  // Writes the size in hexadecimal as chunked coding wants it: 4096 becomes 1000.
  std::snprintf(size, sizeof size, "%zx\r\n", kChunk);
  // The condition includes equality, so the chunks always add up to more than the limit: a limit
  // of exactly two chunks would get three.
  for (size_t sent = 0; sent <= SandboxServer::kMaxRequestBytes; sent += kChunk)
    request += size + std::string(kChunk, ' ') + "\r\n";
  request += "0\r\n\r\n";
  const std::string answer = RawExchange(port_, request);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);

  // However long it runs, nothing of it is kept and the answer is the same.
  EXPECT_TRUE(ChunkedUpload(port_, HostLine(), size_t{300} << 20).starts_with("HTTP/1.1 413"));

  // A chunked body within the limit is served.
  const std::string body = Request("RemainCreditByApiKey", "<apikey>key-a</apikey>");
  // The whole request goes in a single chunk, so its header gives the size of the body.
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  EXPECT_TRUE(RawExchange(port_, "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Type: text/xml\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + body + "\r\n0\r\n\r\n")
                  .starts_with("HTTP/1.1 200"));
}

// Clients that never finish their request head hold no thread for long: a
// normal call is served while they are open, and they are closed after the
// head's time limit.
TEST_F(SandboxServerTest, SlowClientsNeitherStarveOthersNorStay) {
  // The same body serves two of the stalls: cut after 10 bytes, and complete.
  const std::string body = Request("RemainCreditByApiKey", "<apikey>key-a</apikey>");
  const std::string post = "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Length: ";
  struct Stall {
    std::string sent;        // then nothing more
    std::string_view first;  // how the server's answer, if any, begins
  } stalls[] = {
      {"POST /soap/v1.asmx HTTP/1.1\r\nHo", "HTTP/1.1 400"},                // within the head
      {post + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10), "HTTP/1.1 400"},  // the body
      {post + std::to_string(body.size()) + "\r\n\r\n" + body, "HTTP/1.1 200"},  // idle after an answer
  };
  // Dealt out in turn over the three kinds: 14 stop within the head, 13 within the body and 13
  // after a full request.
  constexpr int kSlowClients = 40;
  std::vector<std::pair<int, const Stall*>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    const Stall& stall = stalls[i % std::size(stalls)];
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Points into the stalls array, which outlives this vector.
    slow.emplace_back(fd, &stall);
    // Five seconds more than the server's own limit, so a receive that times out shows that the
    // server kept the connection too long.
    timeval timeout{static_cast<time_t>(SandboxServer::kIdleTimeLimit.count() + 5), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Checked to be complete, so that each client stalls exactly where its entry says.
    ASSERT_EQ(send(fd, stall.sent.data(), stall.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(stall.sent.size()));
  }

  // Far shorter than the time for which the slow clients are held, so the call fails if it has to
  // wait for them to be dropped.
  client_->SetStallTimeout(std::chrono::seconds(2));
  auto res = Post(Request("RemainCreditByApiKey", "<apikey>key-a</apikey>"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  for (const auto& [fd, stall] : slow) {
    // Whatever the server says first, it then closes (0, or a reset) within
    // the idle time limit; a timeout (EAGAIN) means it kept the connection.
    std::string said;
    char buffer[4096];
    ssize_t n = 0;
    // Reads on past any answer until the connection ends; n keeps the last result, which tells how
    // it ended.
    for (int i = 0; i < 100 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0; ++i)
      said.append(buffer, static_cast<size_t>(n));
    EXPECT_TRUE(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) << stall->sent << said;
    // A full request must have been answered before the connection was closed. The unfinished ones
    // may be closed silently, but whatever is said must be a 400.
    if (stall->first == "HTTP/1.1 200")
      EXPECT_TRUE(said.starts_with(stall->first)) << said;
    else
      EXPECT_TRUE(said.empty() || said.starts_with(stall->first)) << said;
    close(fd);
  }
}

TEST_F(SandboxServerTest, StaysUpAfterGarbage) {
  // A line that is no request gets 400 or a closed connection.
  const std::string first = RawExchange(port_, "GARBAGE\r\n\r\n");
  EXPECT_TRUE(first.empty() || first.starts_with("HTTP/1.1 400")) << first;
  // Sent, then the connection is dropped without waiting for an answer.
  const std::string garbage[] = {
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),  // a TLS hello
      "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Length: 100\r\n\r\n<trunc",
      "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Length: -5\r\n\r\n",
      "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "POST /soap/v1.asmx HTTP/1.1\r\n" + HostLine() + "\r\nContent-Length: 4\r\n\r\n" +
          std::string("\x00\xff\xfe\x01", 4),
      std::string(100000, 'A') + "\r\n\r\n",
  };
  // Two of the entries contain zero bytes and are therefore built with an explicit length; a plain
  // literal would end at the first zero.
  for (const auto& bytes : garbage) (void)RawExchange(port_, bytes, false);

  const std::string answer =
      RawExchange(port_, "GET /soap/v1.asmx?wsdl HTTP/1.1\r\n" + HostLine() + "\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 200);
  auto res = Post(Request("RemainCreditByApiKey", "<apikey>key-a</apikey>"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The credit is still the 10000 from SetUp, so the garbage has cost the account nothing.
  EXPECT_NE(res->body.find("<RemainCreditByApiKeyResult>10000<"), std::string::npos);
}

// Requests the library refuses by itself (its own 400), from peers that leave
// at once, are still being answered when the server stops: stopping must wait
// for that work instead of cutting into it.
TEST(SandboxServerStop, StopsWhileRefusingMalformedRequests) {
  SandboxState state([] { return kNow; });
  state.AddAccount({u"key-a", u"alice", u"secret", 10000});
  // Whether a refusal is still being worked on at the stop is a matter of timing, so it is tried
  // 200 times, each round with a new server on a new port.
  for (int round = 0; round < 200; ++round) {
    SandboxServer server(state, std::string(kNs));
    const int port = server.Start("127.0.0.1", 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    (void)RawExchange(port, "POST /soap/v1.asmx HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n", false);
    (void)RawExchange(port, "POST /soap/v1.asmx HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
                      false);
    // Called while the server may still be answering the two peers that have just left. A fault
    // would show as a crash or a hang, as there is nothing to compare.
    server.Stop();
  }
}

TEST_F(SandboxServerTest, OtherPathsAreNotFound) {
  // A version that does not exist and a path that goes on after the real one are both refused, so
  // the service path has to match as a whole.
  for (const char* path : {"/", "/soap/v2.asmx?wsdl", "/soap/v1.asmx/extra"}) {
    auto res = client_->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

}  // namespace
}  // namespace tolumbra::sandbox

namespace tolumbra::sandbox {
namespace {

TEST(SandboxServerNamespace, AnotherNamespaceIsUsedThroughout) {
  constexpr std::string_view kOther = "http://example.test/sms/";
  SandboxState state([] { return kNow; });
  state.AddAccount({u"key-a", u"alice", u"secret", 10000});
  SandboxServer server(state, std::string(kOther));
  // Start runs while the client is being built and supplies its port.
  SandboxClient client(server.Start("127.0.0.1", 0));

  // The query is in capitals here and in small letters elsewhere; both must give the description.
  auto res = client.Get("/soap/v1.asmx?WSDL");
  ASSERT_TRUE(res);
  const auto wsdl = xml::Document::Parse(res->body);
  EXPECT_EQ(wsdl.Root().Attribute("targetNamespace"), kOther);
  xml::Node operation = ChildWith(ChildWith(wsdl.Root(), "binding", "name", "v1Soap"), "operation",
                                  "name", "GetStatusByApikey");
  // The actions have to follow the namespace given to the server, not a built-in one.
  EXPECT_EQ(Child(operation, "operation").Attribute("soapAction"),
            std::string(kOther) + "GetStatusByApikey");

  const std::string params = "<apikey>key-a</apikey>";
  res = client.Post("/soap/v1.asmx", Request("RemainCreditByApiKey", params, kOther));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const auto answer = xml::Document::Parse(res->body);
  // The answer's wrapper is in the configured namespace as well, so a client built for it can read
  // the reply.
  EXPECT_EQ(Child(answer.Root(), "Body").FirstChildElement().NamespaceUri(), kOther);

  // The namespace used by the other tests is a foreign one to this server and gets a fault.
  res = client.Post("/soap/v1.asmx", Request("RemainCreditByApiKey", params, kNs));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
}

// Bound to every address, the description names the one the connection
// reached, and the Host check takes that one.
TEST(SandboxServerWildcard, DescriptionAndHostFollowTheAddressTheConnectionReached) {
  SandboxState state;
  SandboxServer server(state, std::string(kNs));
  int port = 0;
  try {
    // The IPv6 wildcard address is expected to take IPv4 connections too, as the loop below
    // reaches it both ways.
    port = server.Start("::", 0);
  } catch (const Exception& e) {
    GTEST_SKIP() << "no IPv6 here: " << e.what();
  }
  for (const std::string host : {"127.0.0.1", "[::1]"}) {
    SandboxClient client(port, "http", {}, host);
    auto res = client.Get("/soap/v1.asmx?wsdl");
    // A machine may bind the wildcard address and still have no IPv6 loopback. IPv4 comes first in
    // the loop, so it has been checked by the time the test is skipped.
    if (!res && host == "[::1]") GTEST_SKIP() << "no IPv6 loopback here: " << client.LastError();
    ASSERT_TRUE(res) << host << ": " << client.LastError();
    EXPECT_EQ(res->status, 200) << host;
    const auto doc = xml::Document::Parse(res->body);
    xml::Node address = Child(ChildWith(ChildWith(doc.Root(), "service", "name", "v1"), "port", "name", "v1Soap"),
                              "address");
    EXPECT_EQ(address.Attribute("location"), "http://" + host + ":" + std::to_string(port) + "/soap/v1.asmx");
    // The server listens on this address too, but the connection came in by the other one, so
    // naming it must give 421.
    const std::string other = host == "[::1]" ? "127.0.0.1" : "[::1]";
    res = client.Get("/soap/v1.asmx?wsdl", {"Host: " + other + ":" + std::to_string(port)});
    ASSERT_TRUE(res) << host;
    EXPECT_EQ(res->status, 421) << host;
  }
}

TEST(SandboxServerPort, TakenPortIsRefusedNotShared) {
  SandboxState state;
  SandboxServer first(state, std::string(kNs));
  // Port 0 finds a free port, which the second server is then told to use.
  const int port = first.Start("127.0.0.1", 0);
  SandboxServer second(state, std::string(kNs));
  // This check accepts Exception and classes derived from it, while the next one asks for
  // ListenError itself. Each makes its own attempt, so a failed Start must leave the server able
  // to try again and fail in the same way.
  EXPECT_THROW(second.Start("127.0.0.1", port), Exception);
  // Its own kind, so that the program can add how to choose another port.
  EXPECT_THROW(second.Start("127.0.0.1", port), ListenError);
}

}  // namespace
}  // namespace tolumbra::sandbox
