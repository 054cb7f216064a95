// Faults on the wire met by the real window's three service commands: each
// command ends with one error in the error box, its progress line left, its
// button enabled again, nothing left open, and the API key nowhere on screen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "contract/settings.h"
#include "error_box_capture.h"
#include "form_fixture.h"
#include "hardening/hardening_support.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::Drop;
using testing::FixtureServer;
using testing::ServiceDescription;

// Clicks the window's three service buttons against a local server that breaks or garbles one
// exchange, either the GET of the description or the POST of the call. The single test runs each
// of 3 commands through 10 faults in one window, so 30 rounds share the same form and its field
// values. WarmUp() has to run before the first round, because each round compares the open sockets
// with a count taken at its start. The service URL sits in the process-wide Settings, so the
// fixture saves it and puts it back.
const QString kKey = QStringLiteral("w1ndow-k3y-9f8e7d");

struct Command {
  const char* name;
  const char* button;
  // Compared as text in the expected error, so the spelling counts: two names end in Apikey, the
  // third in ApiKey.
  const char* action;  // operation name, the end of the SOAP action
};
const Command kCommands[] = {
    {"Send", "BitBtn1", "SendSimpleByApikey"},
    {"GetStatus", "BitBtn2", "GetStatusByApikey"},
    {"RemainCredit", "BitBtn3", "RemainCreditByApiKey"},
};

struct Fault {
  const char* name;
  bool onDescription;  // the description GET meets it; otherwise the call's POST
  Answer answer;
  // The error box shows the transport's form, else any message.
  bool transportForm;
};

std::vector<Fault> Faults() {
  const std::string envelope = testing::ResponseEnvelope("RemainCreditByApiKey", "1", 0, "OK");
  // In the last row each entity is ten of the one before: a is 10 characters, b 100, and so on to
  // h with 100,000,000. That answer arrives whole over HTTP, so its error comes from reading the
  // document and need not have the transport's form.
  return {
      {"description closed before answering", true, Answer::DropConnection(Drop::kBeforeAnswer), true},
      {"description closed in the header", true, Answer::Xml("<a/>").Dropping(Drop::kMidHeader), true},
      {"description closed in the body", true, Answer::Xml(std::string(4000, ' ') + "<a/>").Dropping(Drop::kMidBody), true},
      {"description with a garbage status line", true, Answer::Raw("HTTP/1.1 abc\r\n\r\n").CloseAfter(), true},
      {"call closed before answering", false, Answer::DropConnection(Drop::kBeforeAnswer), true},
      {"call closed in the header", false, Answer::Xml(envelope).Dropping(Drop::kMidHeader), true},
      {"call closed in the body", false, Answer::Xml(envelope).Dropping(Drop::kMidBody), true},
      {"call with a garbage status line", false, Answer::Raw("SSH-2.0-x\r\n\r\n").CloseAfter(), true},
      {"call with a header line of 1 MiB", false,
       Answer::Xml(envelope).WithHeader("X-Filler: " + std::string(size_t{1} << 20, 'f')), true},
      {"call answered with an entity bomb", false,
       Answer::Xml("<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                   "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                   "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                   "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><r><status>&h;"
                   "</status></r></s:Body></s:Envelope>"),
       false},
  };
}

class WindowFaults : public FormTest {
 protected:
  void SetUp() override {
    // Saved before the base set-up runs, so TearDown has a value to restore even when a later
    // assertion ends SetUp early.
    savedUrl_ = Settings::Instance().ServiceUrl();
    FormTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Edit("EditAPIKey").setText(kKey);
    Edit("EditSender").setText(QStringLiteral("3000"));
    Edit("EditReceptor").setText(QStringLiteral("0912"));
    Box("EditMessage").setPlainText(QStringLiteral("salam"));
    Edit("EditMessageID").setText(QStringLiteral("42"));
  }
  void TearDown() override { Settings::Instance().SetServiceUrl(savedUrl_); }

  // One good run of every command first: what the window and the libraries
  // open once for good (fonts for the log's Persian line, the HTTP client's
  // set-up) is then open before any descriptor is counted.
  void WarmUp() {
    FixtureServer server;
    Settings::Instance().SetServiceUrl(server.BaseUrl());
    for (const Command& command : kCommands) {
      // The credit is a single number and needs digits; the other two commands return lists, for
      // which an empty result will do.
      const std::string result = std::string_view(command.action) == "RemainCreditByApiKey" ? "5" : "";
      server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
      server.Enqueue(Answer::Xml(testing::ResponseEnvelope(command.action, result, 0, "OK")));
      Button(command.button).click();
      QCoreApplication::processEvents();
    }
    Box("Memo1").clear();
    QCoreApplication::processEvents();
  }

  std::string savedUrl_;
};

TEST_F(WindowFaults, EveryCommandEndsWithOneErrorAndItsButtonEnabled) {
  WarmUp();
  for (const Command& command : kCommands) {
    for (Fault& fault : Faults()) {
      SCOPED_TRACE(std::string(command.name) + ": " + fault.name);
      Box("Memo1").clear();
      QCoreApplication::processEvents();
      // Sockets only: the toolkit opens event descriptors of its own as it goes.
      const size_t sockets = OpenDescriptorCount(true);
      {
        ErrorBoxCapture errors;
        FixtureServer server;
        Settings::Instance().SetServiceUrl(server.BaseUrl());
        const std::string location = server.Url("/soap/v1.asmx?wsdl");
        const std::string endpoint = server.Url("/soap/v1.asmx");
        // A fault meant for the call needs a good description in front of it, since the click
        // sends the GET first and takes the answers in queue order.
        if (!fault.onDescription) server.Enqueue(Answer::Xml(ServiceDescription(endpoint)));
        server.Enqueue(fault.answer);

        Button(command.button).click();

        EXPECT_TRUE(Button(command.button).isEnabled());
        EXPECT_EQ(LogLines(), QStringList{kProgressLine});
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(errors.Shown().size(), 1);
        const std::string shown = errors.Shown()[0].toStdString();
        if (fault.transportForm) {
          // The GET has an empty action, and its text stands inside "Error [...]", hence the
          // closing bracket. The POST names the namespace followed by the operation, for example
          // one ending in GetStatusByApikey.
          const std::string form = fault.onDescription
                                       ? " - URL:" + location + " - SOAPAction:\"\"]"
                                       : " - URL:" + endpoint + " - SOAPAction:" +
                                             std::string(testing::kServiceNamespace) + command.action;
          EXPECT_NE(shown.find(form), std::string::npos) << shown;
          if (fault.onDescription) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(shown.rfind("Unable to load WSDL File/Location: " + location + ".  Error [", 0), 0u) << shown;
          }
        }
        EXPECT_FALSE(errors.Shown()[0].contains(kKey));
        EXPECT_FALSE(Box("Memo1").toPlainText().contains(kKey));
        // What the field displays must hide the key, while the text it holds must still be the key
        // after the command.
        EXPECT_FALSE(Edit("EditAPIKey").displayText().contains(kKey));
        EXPECT_EQ(Edit("EditAPIKey").text(), kKey);
        // One request means that nothing was posted after a failed description; two mean that the
        // failed POST was not sent again.
        EXPECT_EQ(server.RequestCount(), fault.onDescription ? 1u : 2u);
        QCoreApplication::processEvents();
      }
      // Sockets may close a little after their owners are gone, so the count gets up to ten
      // seconds to fall back.
      EXPECT_TRUE(DescriptorsBackTo(sockets, std::chrono::seconds(10), true))
          << sockets << " sockets open before, now:\n" << OpenDescriptors();
    }
  }
}

}  // namespace
}  // namespace tolumbra::hardening
