// The tool's workbook options against the sandbox: receivers from a sheet
// picked with --sheet, the receivers' column with --receiver-column, and the
// report's rows as a workbook with --xlsx, read back with the platform's
// reader and held against --csv.

#include "campaign_fixture.h"
#include "platform/csv_reader.h"
#include "platform/xlsx_reader.h"
#include "platform/xlsx_writer.h"

namespace tolumbra::cli {
namespace {

class WorkbookCampaignTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    receivers_ = (dir_ / "receivers.xlsx").string();
  }

  // A workbook of one sheet, named `sheet`, of `rows`.
  void WriteBook(const std::string& sheet, const std::vector<std::vector<xlsx::Cell>>& rows) {
    xlsx::Writer writer(receivers_, sheet);
    for (const auto& row : rows) writer.WriteRow(row);
    writer.Close();
  }

  template <typename Reader, typename Record>
  static std::vector<Record> ReadAll(Reader& reader) {
    std::vector<Record> records;
    Record record;
    while (reader.Next(record)) records.push_back(record);
    return records;
  }
};

TEST_F(WorkbookCampaignTest, ASheetsReceiversAreSentAndItsRowNumbersNameTheBadRows) {
  using S = std::string;
  WriteBook("List", {{S("name"), S("Phone")},
                     {S("Sara"), 9120000001.0},
                     {},
                     {S("Reza"), S("12")},
                     {S("Nima"), S("09120000002")}});
  // The sheet's column is not named receiver until the option says so.
  ChildResult r = Run(Start({"--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(receivers_ + ": line 1: the header row names no 'receiver' column"));
  r = Run(Start({"--skip-bad-rows", "--sheet", "Other", "--receiver-column", "phone"}));
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_THAT(r.err, HasSubstr("Other"));
  EXPECT_TRUE(Received().empty());

  r = Run({"start", journal_, "--receivers", receivers_, "--message", "hi {name}",
           "--skip-bad-rows", "--sheet", "List", "--receiver-column", "phone"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("tolumbra: " + receivers_ +
                               " line 4: the receiver 12 is not a possible number: too short\n"));
  const auto received = Received();
  EXPECT_EQ(received.size(), 2u);
  EXPECT_EQ(received.count("9120000001"), 1u);
  EXPECT_EQ(received.count("09120000002"), 1u);
  r = Run({"report", journal_, "--csv"}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("\r\n2,9120000001,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n4,12,,skipped,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n5,09120000002,"));
}

TEST_F(WorkbookCampaignTest, TheReportsWorkbookHoldsEveryRowInTheColumnsOfTheCsv) {
  using S = std::string;
  WriteBook("Sheet1", {{S("receiver"), S("message")},
                       {S("09120000001"), S("=1+1 stays text")},
                       {S("09120000002"), S("-dash")},
                       {S("x"), S("bad")}});
  ChildResult r = Run(Start({"--skip-bad-rows"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string book = (dir_ / "rows.xlsx").string();
  r = Run({"report", journal_, "--xlsx", book}, kRecorded);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = Run({"report", journal_, "--csv"}, kRecorded);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string csvPath = (dir_ / "rows.csv").string();
  WriteFile(csvPath, r.out);

  csv::Reader csvReader(csvPath);
  const auto csvRows = ReadAll<csv::Reader, csv::Record>(csvReader);
  xlsx::Reader bookReader(book);
  EXPECT_EQ(bookReader.SheetName(), "Rows");
  const auto bookRows = ReadAll<xlsx::Reader, xlsx::Record>(bookReader);
  ASSERT_EQ(bookRows.size(), 4u);
  ASSERT_EQ(csvRows.size(), bookRows.size());
  for (size_t i = 0; i < csvRows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bookRows[i].row, static_cast<int64_t>(i + 1));
    std::vector<std::string> expected = csvRows[i].fields;
    // The sheet leaves trailing empty cells out; the CSV's apostrophe is
    // there for a spreadsheet reading CSV only.
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    for (std::string& cell : expected)
      if (cell.starts_with('\'')) cell.erase(0, 1);
    EXPECT_EQ(bookRows[i].fields, expected);
  }
  EXPECT_EQ(bookRows[0].fields.front(), "line");
  EXPECT_EQ(bookRows[1].fields[8], "=1+1 stays text");
  EXPECT_EQ(bookRows[2].fields[8], "-dash");
  EXPECT_EQ(bookRows[3].fields[3], "skipped");

  // A workbook that cannot be written fails, naming it, and leaves nothing.
  const std::string nowhere = (dir_ / "missing" / "rows.xlsx").string();
  r = Run({"report", journal_, "--xlsx", nowhere}, kRecorded);
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_THAT(r.err, HasSubstr(nowhere));
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
}  // namespace tolumbra::cli
