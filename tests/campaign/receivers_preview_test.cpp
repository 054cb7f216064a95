// The first rows of a receivers file: the separator found as the import
// finds it, the header's columns, and no more rows read than asked for.

#include <gtest/gtest.h>

#include <sstream>

#include "campaign/receivers_preview.h"
#include "platform/exception.h"
#include "platform/xlsx_writer.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(PreviewReceiversTest, FindsSeparatorAndColumns) {
  struct Case {
    const char* file;
    char given, separator;
    std::vector<std::string> columns;
    Rows rows;
  } cases[] = {
      {"receiver,name\n0912,Ali\n", 0, ',', {"receiver", "name"}, {{"0912", "Ali"}}},
      {" receiver ;name\n0912;Ali\n", 0, ';', {"receiver", "name"}, {{"0912", "Ali"}}},
      {"name\treceiver\nAli\t0912\n", 0, '\t', {"name", "receiver"}, {{"Ali", "0912"}}},
      // No header says receiver: a comma, unless the operator says otherwise.
      {"mobile;city\n0912;Tabriz\n", 0, ',', {"mobile;city"}, {{"0912;Tabriz"}}},
      {"mobile;city\n0912;Tabriz\n", ';', ';', {"mobile", "city"}, {{"0912", "Tabriz"}}},
      // A quoted field may hold the separator and a line break.
      {"receiver,text\n0912,\"a,\nb\"\n", 0, ',', {"receiver", "text"}, {{"0912", "a,\nb"}}},
      {"receiver\n", 0, ',', {"receiver"}, {}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ReceiversPreview p = PreviewReceivers(dir.Write("r.csv", c.file), c.given, 10);
    EXPECT_EQ(p.separator, c.separator);
    EXPECT_EQ(p.columns, c.columns);
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_FALSE(p.more);
  }
}

TEST(PreviewReceiversTest, ReadsOnlyTheRowsAskedFor) {
  testing::TempDir dir;
  std::ostringstream file;
  file << "receiver\n";
  for (int i = 0; i < 100; ++i) file << "0912000" << 1000 + i << '\n';
  // Past the rows asked for the file is broken: it is never read that far.
  file << "\"never closed\n";
  const ReceiversPreview p = PreviewReceivers(dir.Write("r.csv", file.str()), 0, 5);
  ASSERT_EQ(p.rows.size(), 5u);
  EXPECT_EQ(p.rows[4], std::vector<std::string>{"09120001004"});
  EXPECT_EQ(p.lines, (std::vector<int64_t>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(p.more);
}

TEST(PreviewReceiversTest, FailsAsTheImportDoes) {
  testing::TempDir dir;
  EXPECT_THROW(PreviewReceivers((dir.Path() / "missing.csv").string(), 0, 5), Exception);
  EXPECT_THROW(PreviewReceivers(dir.Write("e.csv", ""), ',', 5), Exception);
  try {
    PreviewReceivers(dir.Write("two.csv", "receiver,x;receiver\n"), 0, 5);
    ADD_FAILURE() << "two readings of the header accepted";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("pick the separator"), std::string::npos) << e.what();
  }
}

TEST(PreviewReceiversTest, ReadsAWorkbookSheetWithItsRowNumbers) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "book.xlsx").string();
  {
    xlsx::Writer writer(path, "Clients");
    writer.WriteHeader({" name ", "mobile"});
    writer.WriteRow({std::string("Ali"), 9121000001.0});
    writer.WriteRow({std::string("Sara"), std::string("09121000002")});
    writer.WriteRow({std::string("Reza"), std::string("09121000003")});
    writer.Close();
  }
  SourceChoice choice;
  choice.sheet = "Clients";
  choice.receiverColumn = "mobile";
  const ReceiversPreview p = PreviewReceivers(path, choice, 2);
  EXPECT_EQ(p.separator, 0);
  EXPECT_EQ(p.columns, (std::vector<std::string>{"name", "mobile"}));
  EXPECT_EQ(p.rows, (Rows{{"Ali", "9121000001"}, {"Sara", "09121000002"}}));
  EXPECT_EQ(p.lines, (std::vector<int64_t>{2, 3}));
  EXPECT_TRUE(p.more);

  choice.sheet = "Other";
  EXPECT_THROW(PreviewReceivers(path, choice, 2), Exception);
}

TEST(PreviewReceiversTest, AReceiverColumnSettlesTheSeparatorAsTheImportDoes) {
  testing::TempDir dir;
  // Without a column named receiver, "mobile" says the semicolon is meant.
  const std::string path = dir.Write("r.csv", "name;mobile,x\nAli;09121000001,1\n");
  SourceChoice choice;
  choice.receiverColumn = "mobile,x";
  EXPECT_EQ(PreviewReceivers(path, choice, 5).separator, ';');
  choice.receiverColumn = "name;mobile";
  EXPECT_EQ(PreviewReceivers(path, choice, 5).separator, ',');
}

}  // namespace
}  // namespace tolumbra::campaign
