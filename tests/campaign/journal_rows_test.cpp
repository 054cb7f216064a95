// Rows of a journal a page at a time, as a table model reads them: pages
// that join without a gap or an overlap, filters by state and by a search,
// and counts that agree with them.

#include <gtest/gtest.h>

#include <sstream>

#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/report_export.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

namespace tolumbra::campaign {
namespace {

class JournalRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream file;
    file << "receiver\n";
    // Every tenth row is too short a number: a skipped row.
    for (int i = 1; i <= 250; ++i) file << (i % 10 == 0 ? std::string("12") : Receiver(i)) << '\n';
    const std::string receivers = dir_.Write("r.csv", file.str());
    CampaignSettings settings;
    settings.message = "hello";
    journal_.emplace(Journal::Create((dir_.Path() / "j.db").string(), settings, TargetOf({})));
    ImportOptions import;
    import.keepBadRows = true;
    ImportReceivers(*journal_, receivers, import, [](const BadRow&) {});
  }
  static std::string Receiver(int i) { return "0912" + std::to_string(1000000 + i); }

  testing::TempDir dir_;
  std::optional<Journal> journal_;
};

TEST_F(JournalRowsTest, PagesJoinWhetherWalkedOnOrSkippedTo) {
  Journal::RowFilter all;
  ASSERT_EQ(journal_->CountRows(all), 250);
  std::vector<int64_t> walked, skipped;
  int64_t after = 0;
  for (int page = 0; page < 10; ++page) {
    const auto rows = journal_->ReadRows(all, after, 0, 40);
    for (const RowReport& r : rows) walked.push_back(r.line);
    if (!rows.empty()) after = rows.back().line;
    for (const RowReport& r : journal_->ReadRows(all, 0, page * 40, 40)) skipped.push_back(r.line);
  }
  ASSERT_EQ(walked.size(), 250u);
  EXPECT_EQ(walked, skipped);
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], static_cast<int64_t>(i) + 2);
  const auto first = journal_->ReadRows(all, 0, 0, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].receiver, Receiver(1));
  EXPECT_EQ(first[0].text, "hello");
  EXPECT_EQ(first[0].state, "pending");
}

TEST_F(JournalRowsTest, FiltersByStateAndSearch) {
  struct Case {
    Journal::RowFilter filter;
    int64_t count;
    int64_t firstLine;
  } cases[] = {
      {{RowState::kSkipped, ""}, 25, 11},
      {{RowState::kPending, ""}, 225, 2},
      {{RowState::kSent, ""}, 0, 0},
      {{std::nullopt, "1000123"}, 1, 124},
      {{std::nullopt, "+98912100012"}, 9, 122},  // the E.164 form; line 121 is skipped
      {{RowState::kSkipped, "12"}, 25, 11},
      {{std::nullopt, "'; DROP TABLE receivers; --"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.search);
    EXPECT_EQ(journal_->CountRows(c.filter), c.count);
    const auto rows = journal_->ReadRows(c.filter, 0, 0, 1000);
    EXPECT_EQ(static_cast<int64_t>(rows.size()), c.count);
    if (!rows.empty()) EXPECT_EQ(rows.front().line, c.firstLine);
  }
  EXPECT_EQ(journal_->CountRows({}), 250);
}

}  // namespace
}  // namespace tolumbra::campaign

namespace tolumbra::campaign {
namespace {

TEST_F(JournalRowsTest, ExportWritesThePickedRowsAsCsvOrJson) {
  // More rows than a page of the export, so pages must join.
  std::ostringstream csv;
  EXPECT_EQ(ExportRows(*journal_, {}, ExportFormat::kCsv, csv), 250);
  const std::string text = csv.str();
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "line,receiver,messageid,state,last_status,sent_at,status_at,number,text,parts,reason");
  EXPECT_NE(text.find("\r\n2,09121000001,,pending,,,,'+989121000001,hello,1,\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251);

  std::ostringstream json;
  EXPECT_EQ(ExportRows(*journal_, {RowState::kSkipped, ""}, ExportFormat::kJson, json), 25);
  const auto rows = nlohmann::json::parse(json.str());
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0]["line"], 11);
  EXPECT_EQ(rows[0]["state"], "skipped");
  EXPECT_FALSE(rows[0]["reason"].get<std::string>().empty());

  std::ostringstream none;
  EXPECT_EQ(ExportRows(*journal_, {RowState::kSent, ""}, ExportFormat::kJson, none), 0);
  EXPECT_EQ(nlohmann::json::parse(none.str()), nlohmann::json::array());
}

}  // namespace
}  // namespace tolumbra::campaign
