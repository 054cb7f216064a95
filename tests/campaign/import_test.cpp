// The import of a receivers file: one receiver one message whatever its
// spelling, every row checked for what would make its call fail, bounded
// records, and a signal during the import that leaves nothing behind. The
// tool runs as a child process against the sandbox.

#include <signal.h>

#include "campaign_fixture.h"

namespace tolumbra::cli {
namespace {

// The region's default reading makes the first four lines one number: with 0, with +98, with 0098
// and without any prefix.
TEST_F(CampaignTest, SpellingsOfOneNumberAreOneReceiverSentAsFirstWritten) {
  WriteFile(receivers_,
            "receiver\n"
            "09120000001\n"
            "+989120000001\n"
            "00989120000001\n"
            "9120000001\n"
            "12\n"
            "09120000002\n");
  ChildResult r = Run(Start({"--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string where = "tolumbra: " + receivers_ + " line ";
  for (const auto& [line, spelling] :
       {std::pair{3, "+989120000001"}, {4, "00989120000001"}, {5, "9120000001"}})
    EXPECT_THAT(r.err, HasSubstr(where + std::to_string(line) + ": the receiver " + spelling +
                                 " is 09120000001 on line 2\n"));
  EXPECT_THAT(r.err, HasSubstr(where + "6: the receiver 12 is not a possible number: too short\n"));
  // What went out is the spelling of the first line.
  const auto received = Received();
  // Six rows less three repeats and one number too short leave two messages.
  EXPECT_EQ(received.size(), 2u);
  EXPECT_EQ(received.count("09120000001"), 1u);
  r = Run({"report", journal_, "--csv"}, kRecorded);
  // The line end in front ties the 2 to the start of a row, so that a number ending in 2 elsewhere
  // cannot match.
  EXPECT_THAT(r.out, HasSubstr("\r\n2,09120000001,"));
  // A repeated row stays in the report, under the spelling it was written with.
  EXPECT_THAT(r.out, HasSubstr(",+989120000001,hello,1,\r\n"));
}

// The numbers are read a chunk of rows at a time on several threads; which
// spelling is first is still the file's order, across chunks too.
TEST_F(CampaignTest, ADuplicateFarDownTheFileIsFoundInLineOrder) {
  std::ostringstream file;
  file << "receiver\n";
  for (int i = 1; i <= 9000; ++i) file << Receiver(i) << '\n';
  // The leading 0 is cut off, as the country code takes its place.
  file << "+98" << Receiver(3).substr(1) << '\n' << "0098" << Receiver(8999).substr(1) << '\n';
  WriteFile(receivers_, file.str());
  ChildResult r = Run(Start());
  // Without --skip-bad-rows one bad row is enough to stop the start.
  EXPECT_EQ(r.exitStatus, 1);
  const std::string where = "tolumbra: " + receivers_ + " line ";
  EXPECT_EQ(r.err, "tolumbra: " + receivers_ + ": 2 bad rows: 2 duplicate\n" + where + "9002: the receiver +98" + Receiver(3).substr(1) + " is " +
                       Receiver(3) + " on line 4\n" + where + "9003: the receiver 0098" +
                       Receiver(8999).substr(1) + " is " + Receiver(8999) +
                       " on line 9000\ntolumbra: 2 bad rows in " + receivers_ +
                       "; nothing was sent (--skip-bad-rows sends the others)\n");
}

TEST_F(CampaignTest, TheRegionReadsNumbersWrittenWithoutACountryCode) {
  // Read in the region de, the leading 0 stands for +49, so both lines are one number.
  WriteFile(receivers_, "receiver\n015123456789\n+4915123456789\n");
  ChildResult r = Run(Start({"--region", "de", "--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("line 3: the receiver +4915123456789 is 015123456789 on line 2"));
  r = Run({"report", journal_, "--csv"}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("\r\n2,015123456789,"));
  EXPECT_THAT(r.out, HasSubstr(",+4915123456789,hello,1,\r\n"));
  // The journal exists by now, yet the complaint is about the region. Status 2 is for a wrong
  // option; bad rows give 1.
  r = Run(Start({"--region", "XX"}));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("--region takes a region code"));
}

TEST_F(CampaignTest, ATruncatedNumberStopsTheStartUnlessAnyNumberIsAllowed) {
  // The second number has ten digits where the others have eleven. The punctuation of the other
  // two is no fault.
  WriteFile(receivers_,
            "receiver,message\n"
            "0912-000-0001,  indented text\n"
            "0912000000,\n"
            "(0912) 000 0003,\n");
  ChildResult r = Run(Start());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err,
              HasSubstr("tolumbra: " + receivers_ + " line 3: the receiver 0912000000 is not a "
                        "valid number (--allow-any-number sends to a possible one)\n"));
  EXPECT_THAT(r.err, HasSubstr("1 bad rows in " + receivers_ + "; nothing was sent"));
  // The path must be free for the starts that follow.
  EXPECT_FALSE(std::filesystem::exists(journal_));

  r = Run(Start({"--dry-run", "--allow-any-number"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The looser rule lets the dry run pass, but still nothing may go out.
  EXPECT_EQ(state_->ReceivedList(), "");
  r = Run(Start({"--allow-any-number"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The digits as written go out, and the row's own text as written.
  std::map<std::string, std::string> texts;
  for (const ReceivedLine& line : ReceivedLines()) texts[line.receiver] = line.text;
  // The empty message cells take the common text, while the first row's own text keeps its leading
  // blanks. The numbers lose their punctuation.
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"09120000001", "  indented text"},
                                                       {"0912000000", "hello"},
                                                       {"09120000003", "hello"}}));
}

TEST_F(CampaignTest, AStartOnAFileAnotherProgramIsWritingIsRefusedAndSendsNothing) {
  // Enough rows that the writer gets to append while the tool is still reading.
  WriteReceivers(50000);
  // Another program appends, a line in two writes, all the time the tool runs.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // The time limit ends the loop even if the flag were not set, so the join below cannot wait
    // for ever.
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    for (int i = 0; !done && std::chrono::steady_clock::now() < until; ++i) {
      // Each stream is closed at once, so the file really does end in half a line between the two
      // writes.
      std::ofstream(receivers_, std::ios::binary | std::ios::app) << "+49310";
      std::ofstream(receivers_, std::ios::binary | std::ios::app) << "00\n";
      std::this_thread::sleep_for(1ms);
    }
  });
  // The appended lines repeat one number and would be bad rows. Skipping those makes sure that the
  // refusal comes from the change alone.
  ChildResult r = Run(Start({"--skip-bad-rows"}));
  // Set before the join, which would otherwise wait until the writer's time limit.
  done = true;
  writer.join();
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(receivers_ + " changed while it was read"));
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(CampaignTest, RowsWhoseCallWouldFailAreBadRowsAndTheOthersAllGo) {
  // The length is given because a string made from the bare literal would end at the zero byte.
  const std::string nul("a\0b", 3);
  // Rows 1 to 5 have one fault each. EF BF BE is U+FFFE in UTF-8, and C3 must be followed by a
  // continuation byte, which 28 is not.
  WriteFile(receivers_,
            "receiver,message,sender\n"
            "09120000001,\"" + nul + "\",\n"
            "09120000002,\"ok \xef\xbf\xbe\",\n"
            "09120000003,\"bad \xc3\x28\",\n"
            "09120000004,12345678901,\n"
            "09120000005,fine,\"1\x1b\"\n"
            "09120000006,\"t\tb\r\nc\",\n"
            "09120000007,\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7,\n");
  ChildResult r = Run(Start({"--max-length", "10", "--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string where = "tolumbra: " + receivers_ + " line ";
  EXPECT_THAT(r.err, HasSubstr(where + "2: the message cannot be sent: control character U+0000"));
  EXPECT_THAT(r.err, HasSubstr(where + "3: the message cannot be sent: non-character U+FFFE"));
  EXPECT_THAT(r.err, HasSubstr(where + "4: the message cannot be sent: invalid UTF-8"));
  EXPECT_THAT(r.err, HasSubstr(where + "5: the message is 11 characters long, more than the "
                                       "limit of 10"));
  EXPECT_THAT(r.err, HasSubstr(where + "6: the sender cannot be sent: control character U+001B"));
  // Tab and line ends are text; ten Persian characters are ten, not 19 bytes.
  const auto received = Received();
  EXPECT_EQ(received.size(), 2u);
  EXPECT_EQ(received.count("09120000006"), 1u);
  EXPECT_EQ(received.count("09120000007"), 1u);

  struct Case {
    std::vector<std::string> extra;
    std::string expected;
  };
  // Here the fault is in an option and not in a row. With no --max-length given, the limit is
  // 4096.
  const Case kCases[] = {
      {{"--message", std::string("x\x01y")},
       "the text of --message cannot be sent: control character U+0001"},
      {{"--sender", std::string("1\x02")}, "--sender cannot be sent"},
      {{"--message", std::string(5000, 'x')},
       "the text of --message is 5000 characters long, more than the limit of 4096"},
  };
  for (const auto& c : kCases) {
    // The start above left a journal, which has to go, together with SQLite's two companion files,
    // before the check that none was made.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
    std::vector<std::string> args{"start", journal_, "--receivers", receivers_};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    r = Run(args);
    EXPECT_EQ(r.exitStatus, 2) << c.expected;
    EXPECT_THAT(r.err, HasSubstr(c.expected));
    EXPECT_FALSE(std::filesystem::exists(journal_));
  }
}

TEST_F(CampaignTest, ARecordOverTheLimitIsRefusedWithItsLineAndNothingIsMade) {
  struct Case {
    std::string name, content;
  };
  const Case kCases[] = {
      {"a long line", "receiver,message\n09120000001,hi\n09120000002," +
                          std::string((1 << 20) + 10, 'x') + "\n"},
      {"a quoted field never closed",
       "receiver,message\n09120000001,hi\n09120000002,\"" + std::string(3 << 20, 'y')},
  };
  for (const auto& c : kCases) {
    WriteFile(receivers_, c.content);
    ChildResult r = Run(Start());
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    EXPECT_THAT(r.err, HasSubstr("line 3")) << c.name << r.err;
    EXPECT_FALSE(std::filesystem::exists(journal_)) << c.name;
  }
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(CampaignTest, ASignalDuringTheImportRemovesTheHalfMadeJournalAndSendsNothing) {
  // Enough rows for the import to be still running when the signal comes.
  WriteReceivers(400000);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    auto child = Launch(Start());
    // The journal exists once the import has begun.
    const auto until = std::chrono::steady_clock::now() + 20s;
    // The time limit keeps the test from hanging if the journal does not appear.
    while (!std::filesystem::exists(journal_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    child->Signal(sig);
    ChildResult r = child->Wait(kRunLimit);
    // Which came first, the signal or the end of the import, is up to timing, so both outcomes are
    // accepted. The words "rows to send" tell them apart.
    if (r.err.find("rows to send") != std::string::npos) {
      // The import was over before the signal: then the run stopped as a
      // sending run stops, and resume continues it.
      EXPECT_EQ(r.exitStatus, 130) << r.err;
      EXPECT_THAT(r.err, HasSubstr("'campaign resume " + journal_ + "' continues it"));
    } else {
      // Both signals give 130, the status by which shells report an interrupt (128 + 2).
      EXPECT_EQ(r.exitStatus, 130) << r.err;
      EXPECT_THAT(r.err, HasSubstr("interrupted while reading the receivers; nothing was sent"));
      EXPECT_FALSE(std::filesystem::exists(journal_));
      EXPECT_EQ(state_->ReceivedList(), "");
    }
    // If the import was over first, its journal is still there. The next round needs the path
    // free, both to start and to see from the file that its own import has begun.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
  }
}

}  // namespace
}  // namespace tolumbra::cli
