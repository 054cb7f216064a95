// Receivers from workbooks and from pasted text, in-process on a journal:
// the same rows, reasons and line numbers as from CSV, a sheet picked by
// name, numbers stored as numbers, the receivers' column by name, workbook
// opt-out lists, and a workbook that changes while it is read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "campaign/exclusion.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/pasted.h"
#include "campaign/record_source.h"
#include "platform/exception.h"
#include "platform/xlsx_writer.h"
#include "platform/zip_parts.h"
#include "scratch_import.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

using ::testing::HasSubstr;

// A sheet's rows: each a list of cells, text or number; an empty row is left
// out of the sheet and is a blank line in CSV, so both number on the same.
using Rows = std::vector<std::vector<xlsx::Cell>>;

// The form a table of rows is written in; a test that runs over both values holds the two readers
// to the same expectations.
enum class Kind { kCsv, kWorkbook };

// The text a cell has in the CSV form. Fifteen significant digits print a phone number stored as a
// double in full, with no decimal point or exponent: 9120000001.0 becomes 9120000001, which is
// what the workbook reader is expected to give for the same cell.
std::string CellText(const xlsx::Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.15g", std::get<double>(cell));
  return digits;
}

// Writes input files into a temporary directory, imports them onto scratch journals and turns
// failures into text to compare. WriteRows serves tests that need one sheet or its CSV twin;
// WriteSheets builds the package by hand for tests that need several sheets or chosen row numbers.
class WorkbookImport : public ::testing::Test {
 protected:
  // Names are fixed within one test's directory, so writing the same name again replaces the
  // earlier file. Tests that need two files at once must give them different names.
  std::string PathOf(const std::string& name) const { return (temp_.Path() / name).string(); }

  // `rows` as a CSV file (cells joined with commas, none quoted) or as a
  // workbook of one sheet written by the platform's writer.
  std::string WriteRows(Kind kind, const Rows& rows, const std::string& stem = "r") {
    if (kind == Kind::kCsv) {
      const std::string path = PathOf(stem + ".csv");
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (const auto& row : rows) {
        // An empty row writes no cells but still gets its newline, so the rows after it keep the
        // line numbers they have in the sheet. Cells are not quoted, so one holding a comma or a
        // line break would shift the columns or the lines.
        for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << CellText(row[i]);
        out << '\n';
      }
      return path;
    }
    const std::string path = PathOf(stem + ".xlsx");
    xlsx::Writer writer(path);
    for (const auto& row : rows) writer.WriteRow(row);
    // Closed before the path is handed back, because callers open the workbook straight away.
    writer.Close();
    return path;
  }

  // A workbook of several sheets, their cells inline strings, each row at the
  // number given.
  std::string WriteSheets(
      const std::vector<std::pair<std::string, std::map<int, std::vector<std::string>>>>& sheets,
      const std::string& name = "book.xlsx") {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    // The workbook part and its relationships grow side by side in the loop below and get their
    // closing tags once the sheets are in. A sheet is found by following its r:id to the
    // relationship with the same Id, and from there to the worksheet's path, so the three must
    // carry the same number.
    std::string workbook = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>";
    std::string rels = "<Relationships xmlns=\"" + pkg + "\">";
    testing::ZipParts parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // Sheet names, like the cell texts below, go into the XML unescaped, so they must not
      // contain characters such as & or <.
      workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                  "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
              "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      std::string data;
      // The map hands the rows over in ascending order and leaves gaps as gaps: rows 3, 5 and 9
      // are written with just those numbers.
      for (const auto& [row, cells] : sheets[i].second) {
        data += "<row r=\"" + std::to_string(row) + "\">";
        // Column letters are counted up from A, so a row can hold at most 26 cells.
        for (size_t c = 0; c < cells.size(); ++c)
          data += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(row) +
                  "\" t=\"inlineStr\"><is><t>" + cells[c] + "</t></is></c>";
        data += "</row>";
      }
      parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                         "<worksheet xmlns=\"" + main + "\"><sheetData>" + data +
                             "</sheetData></worksheet>");
    }
    // The fixed parts go in front of the worksheets: the content types, the link from the package
    // to its workbook, then the workbook and its links to the sheets.
    parts.insert(parts.begin(),
                 {{"[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                  {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" "
                                  "Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>"},
                  {"xl/workbook.xml", workbook + "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}});
    const std::string path = PathOf(name);
    testing::WriteZip(path, parts);
    return path;
  }

  using Imported = ScratchImport;

  // The file imported with bad rows kept, onto a fresh journal.
  static Imported Import(const std::string& path, ImportOptions options = {},
                         const std::string& message = "hello") {
    return ImportOntoScratch(path, std::move(options), message);
  }

  // The message of the Exception that `run` throws, or an empty string when it returns normally,
  // so comparing with the expected text also catches a failure that did not happen. An exception
  // of another type passes through and fails the test.
  static std::string Failure(const std::function<void()>& run) {
    try {
      run();
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  testing::TempDir temp_;
};

// One table of rows, read from CSV and from a workbook: the same rows, the
// same reasons, on the same lines.
TEST_F(WorkbookImport, EveryRowReadsTheSameFromCsvAndFromAWorkbook) {
  const Rows rows = {
      {std::string("receiver"), std::string("name"), std::string("sender")},
      {std::string("09120000001"), std::string("Sara"), std::string()},
      {},  // a gap in the numbering
      {std::string("09120000002"), std::string(""), std::string()},
      {std::string(""), std::string("Reza"), std::string()},
      {std::string("not-a-number"), std::string("Ali"), std::string()},
      {std::string("0912000000"), std::string("Mina"), std::string()},
      {std::string("+989120000001"), std::string("Sara again"), std::string()},
      {std::string("09120000005"), std::string("Nima"), std::string("1234567890123456789012")},
      {std::string("09120000006"), std::string("Omid"), std::string(), std::string("extra")},
      {9120000007.0, std::string("Taha"), std::string()},
      {std::string("09120000008"), std::string("Opted Out"), std::string()},
  };
  struct Expected {
    int64_t line;
    std::string reason;  // empty: a row to send
  };
  const Expected kExpected[] = {
      {2, ""},
      {4, "the column 'name' is empty, and the text uses {name} (--allow-empty-fields sends it "
          "empty)"},
      {5, "the receiver is empty"},
      {6, "the receiver 'not-a-number' is not a number (digits, a leading + allowed, spaces, "
          "dashes, dots and parentheses between them)"},
      {7, "the receiver 0912000000 is not a valid number (--allow-any-number sends to a "
          "possible one)"},
      {8, "the receiver +989120000001 is 09120000001 on line 2"},
      {9, "the sender is 22 characters long, more than the limit of 20"},
      {10, "4 fields where the header names 3"},
      {11, ""},
  };
  for (const Kind kind : {Kind::kCsv, Kind::kWorkbook}) {
    SCOPED_TRACE(kind == Kind::kCsv ? "CSV" : "workbook");
    const std::string optOut =
        WriteRows(kind, {{std::string("receiver")}, {std::string("+989120000008")}}, "optout");
    ExclusionList exclude;
    exclude.Add(optOut, phone::NumberReader());
    ImportOptions options;
    // The options hold just a pointer, so `exclude` has to outlive the import.
    options.exclude = &exclude;
    options.maxLength = 20;
    const Imported got = Import(WriteRows(kind, rows), options, "hi {name}");
    // Eleven data rows less the blank one make 10. The duplicate and the excluded row are among
    // these 10, not in addition to them.
    EXPECT_EQ(got.result.rows, 10);
    EXPECT_EQ(got.result.excluded, 1);
    EXPECT_EQ(got.result.duplicates, 1);
    for (const Expected& e : kExpected) {
      SCOPED_TRACE(e.line);
      // Stops here if the row is missing, since the at() calls below would throw.
      ASSERT_EQ(got.rows.count(e.line), 1u);
      if (e.reason.empty()) {
        EXPECT_EQ(got.rows.at(e.line).state, "pending");
        EXPECT_EQ(got.bad.count(e.line), 0u);
      } else {
        EXPECT_EQ(got.bad.at(e.line), e.reason);
        EXPECT_EQ(got.rows.at(e.line).state, "skipped");
      }
    }
    EXPECT_EQ(got.rows.at(2).text, "hi Sara");
    // A number stored as a number is its digits, sent as any receiver.
    EXPECT_EQ(got.rows.at(11).receiver, "9120000007");
    // The journal keeps the receiver as it was given beside the number it was read as: 9120000007
    // and +989120000007.
    EXPECT_EQ(got.rows.at(11).number, "+989120000007");
    EXPECT_EQ(got.rows.at(12).state, "excluded");
    EXPECT_EQ(got.rows.at(12).reason, "on the opt-out list " + optOut);
    EXPECT_EQ(got.rows.size(), 10u);
  }
}

TEST_F(WorkbookImport, TheWorkbookIsKnownByItsContentOrItsName) {
  const std::string book = WriteRows(Kind::kWorkbook, {{std::string("receiver")}});
  const std::string renamed = PathOf("book.csv");
  std::filesystem::copy_file(book, renamed);
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete for the checks below.
  std::ofstream(PathOf("list.XLSX"), std::ios::binary) << "receiver\n09120000001\n";
  // Two bytes are fewer than the four of a zip signature, so here the name has to decide. The same
  // goes for list.XLSX, whose content is plain CSV and whose extension is in capitals.
  std::ofstream(PathOf("short.xlsx"), std::ios::binary) << "PK";
  struct Case {
    std::string path;
    bool workbook;
  };
  const Case kCases[] = {
      {book, true},
      {renamed, true},  // a zip archive whatever its name
      {PathOf("list.XLSX"), true},
      {PathOf("short.xlsx"), true},
      {WriteRows(Kind::kCsv, {{std::string("receiver")}}), false},
      {PathOf("missing.xlsx"), false},  // the CSV reader says it cannot be opened
  };
  for (const Case& c : kCases) EXPECT_EQ(IsWorkbook(c.path), c.workbook) << c.path;
  // A file named as a workbook that is none is refused as one, naming it.
  EXPECT_THAT(Failure([&] { Import(PathOf("list.XLSX")); }), HasSubstr(PathOf("list.XLSX")));
  // The renamed workbook holds nothing but its header, so a successful import counts 0 rows.
  EXPECT_EQ(Import(renamed).result.rows, 0);
  // What a preview of the file shows: its separator, found or given.
  const std::string semicolons = PathOf("semicolons.csv");
  std::ofstream(semicolons, std::ios::binary) << "name;receiver\nSara;09120000001\n";
  EXPECT_EQ(OpenRecords(semicolons, {})->Separator(), ';');
  // A separator that is given wins over what the file suggests: this one is plainly split by
  // semicolons, yet the comma is reported. A workbook has no separator and reports 0.
  EXPECT_EQ(OpenRecords(semicolons, {.separator = ','})->Separator(), ',');
  EXPECT_EQ(OpenRecords(book, {})->Separator(), 0);
}

TEST_F(WorkbookImport, ASheetIsPickedByNameAndItsRowNumbersAreTheLines) {
  // The header of List sits on row 3, below two rows that do not exist. The rows after it must be
  // reported as 5 and 9, their numbers in the sheet, and not as the second and third rows read.
  const std::string book = WriteSheets({
      {"Notes", {{1, {"nothing here"}}}},
      {"List", {{3, {"name", "receiver"}}, {5, {"Sara", "09120000001"}}, {9, {"Reza", "x"}}}},
  });
  ImportOptions options;
  options.sheet = "List";
  const Imported got = Import(book, options, "hi {name}");
  ASSERT_EQ(got.rows.size(), 2u);
  EXPECT_EQ(got.rows.at(5).text, "hi Sara");
  EXPECT_THAT(got.bad.at(9), HasSubstr("the receiver 'x' is not a number"));
  // HeaderColumns has to follow the chosen sheet as the import does; with the default sheet it
  // would read the header of Notes.
  EXPECT_EQ(HeaderColumns(book, options), (std::vector<std::string>{"name", "receiver"}));

  // The first sheet by default: its header names no receiver.
  EXPECT_EQ(Failure([&] { Import(book); }),
            book + ": line 1: the header row names no 'receiver' column");
  options.sheet = "Missing";
  EXPECT_THAT(Failure([&] { Import(book, options); }), HasSubstr("Missing"));
}

// Runs small CSV files through the receiverColumn option. The name matches in any case, and it
// also helps find the separator when the header has no column called receiver. It is refused when
// no column has that name, when a separate receiver column makes the choice ambiguous, and when it
// picks the message column.
TEST_F(WorkbookImport, TheReceiversColumnIsNamedWhenNoHeaderSaysReceiver) {
  struct Case {
    const char* name;
    std::string csv;
    std::string column;
    std::string failure;  // empty: line 2 is sent to
  };
  const Case kCases[] = {
      {"by name", "name,phone\nSara,09120000001\n", "phone", ""},
      {"any case", "name,Phone\nSara,09120000001\n", "PHONE", ""},
      {"its separator found from it", "name;phone\nSara;09120000001\n", "phone", ""},
      {"named receiver", "receiver,name\n09120000001,Sara\n", "receiver", ""},
      {"missing", "name,phone\nSara,09120000001\n", "mobile",
       ": line 1: the header row names no 'mobile' column (the receivers' column)"},
      {"besides a receiver column", "receiver,phone\n09120000001,09120000002\n", "phone",
       ": line 1: the header row names a 'receiver' column besides 'phone', the receivers' "
       "column"},
      {"the message column", "message,phone\nhi,09120000001\n", "message",
       ": line 1: the column 'message' cannot hold the receivers"},
  };
  for (const Case& c : kCases) {
    const std::string path = PathOf("r.csv");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.csv;
    ImportOptions options;
    options.receiverColumn = c.column;
    if (c.failure.empty()) {
      const Imported got = Import(path, options, "hi {name}");
      ASSERT_EQ(got.rows.count(2), 1u) << c.name;
      EXPECT_EQ(got.rows.at(2).receiver, "09120000001") << c.name;
      EXPECT_EQ(got.rows.at(2).state, "pending") << c.name;
    } else {
      // The whole message is compared, path included, so a case fails if the import stops for a
      // different reason than the one listed.
      EXPECT_EQ(Failure([&] { Import(path, options); }), path + c.failure) << c.name;
    }
  }
  // In a workbook too.
  const std::string book =
      WriteRows(Kind::kWorkbook, {{std::string("Mobile")}, {std::string("09120000001")}});
  ImportOptions options;
  options.receiverColumn = "mobile";
  EXPECT_EQ(Import(book, options).rows.at(2).state, "pending");
}

// An opt-out workbook may be bare numbers from its first row on, or a table whose header names a
// receiver column. Either way the entries are looked up in international form, so 9120000001.0 and
// +989120000001 lead to the same entry.
TEST_F(WorkbookImport, AWorkbookOptOutListIsAPlainListOrHasAReceiverColumn) {
  struct Case {
    const char* name;
    Rows rows;
  };
  const Case kCases[] = {
      {"numbers as numbers", {{9120000001.0}, {9120000002.0}}},
      {"a header", {{std::string("name"), std::string("receiver")},
                    {std::string("a"), std::string("+989120000001")},
                    {std::string("b"), std::string("09120000002")}}},
  };
  for (const Case& c : kCases) {
    ExclusionList exclude;
    exclude.Add(WriteRows(Kind::kWorkbook, c.rows, "optout"), phone::NumberReader());
    EXPECT_EQ(exclude.Size(), 2u) << c.name;
    EXPECT_NE(exclude.Find("+989120000001"), nullptr) << c.name;
    EXPECT_NE(exclude.Find("+989120000002"), nullptr) << c.name;
  }
  // A list that is not understood lets no campaign go to it.
  const std::string bad = WriteRows(
      Kind::kWorkbook, {{std::string("receiver")}, {std::string("09120000001")}, {std::string("x1")}},
      "optout");
  ExclusionList exclude;
  EXPECT_THAT(Failure([&] { exclude.Add(bad, phone::NumberReader()); }),
              HasSubstr(bad + ": line 3: 'x1' is not a possible number"));
}

// Changes the file from inside the bad-row callback, which is called while the import is still
// reading. The import must notice, fail with the message below and leave the journal without rows,
// including the good row that came before the change.
TEST_F(WorkbookImport, AWorkbookThatChangesWhileItIsReadStopsTheImportWithNothingKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
  };
  const Case kCases[] = {
      {"appended", [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << "more";
       }},
      {"touched", [](const std::string& path) {
         // Moves the modification time by one second and leaves the content and size as they were,
         // so a check of those two alone would miss it.
         const auto when = std::filesystem::last_write_time(path);
         std::filesystem::last_write_time(path, when + std::chrono::seconds(1));
       }},
      {"replaced", [this](const std::string& path) {
         // Written under another name and renamed over the path, so the path then leads to a
         // different file while the import is still busy with the first one.
         const std::string other = WriteRows(Kind::kWorkbook, {{std::string("receiver")}}, "other");
         std::filesystem::rename(other, path);
       }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  // The bad row stands between two good ones, so one good row has been read and another is still
  // to come when the change happens. There is one bad row, so the change is made once; a second
  // removal or rename is not provided for.
  const Rows rows = {{std::string("receiver")}, {std::string("09120000001")},
                     {std::string("bad")}, {std::string("09120000002")}};
  for (const Case& c : kCases) {
    // Written anew for each case, since the one before has altered, replaced or removed the file.
    const std::string path = WriteRows(Kind::kWorkbook, rows);
    CampaignSettings settings;
    settings.message = "hello";
    Journal journal = Journal::CreateScratch(settings, Target{});
    ImportOptions options;
    options.keepBadRows = true;
    EXPECT_EQ(Failure([&] {
                ImportReceivers(journal, path, options, [&](const BadRow&) { c.change(path); });
              }),
              path + " changed while it was read (is another program writing it?); nothing "
                     "was sent: start again once the file is complete")
        << c.name;
    int count = 0;
    journal.ForEachRow([&](const RowReport&) { ++count; });
    EXPECT_EQ(count, 0) << c.name;
  }
  // The same rows import in full when nothing touches the file, bad row included, so the failures
  // above come from the changes and not from the table.
  EXPECT_EQ(Import(WriteRows(Kind::kWorkbook, rows)).result.rows, 3);
}

// Text pasted from a sheet or a list is written to a file with a header, and the options are
// pointed at it, so that the ordinary import can read it. The first table follows accepted text
// through that import; the second holds text that is refused before a file appears.
TEST_F(WorkbookImport, PastedReceiversBecomeAFileTheImportReadsAsAnyOther) {
  struct Case {
    const char* name;
    std::string text;
    std::string receiverColumn;
    bool header;
    std::vector<std::string> columns;
    std::map<int64_t, std::string> sent;  // line -> text of the rows sent
    std::map<int64_t, std::string> bad;   // line -> start of the reason
  };
  const Case kCases[] = {
      {"one column", "09120000001\r\n09120000002\r\n\r\n", "", false, {"receiver"},
       {{2, "hello"}, {3, "hello"}}, {}},
      {"one column and its title", "Mobile\n09120000001\nx\n", "", true, {"Mobile"},
       {{2, "hello"}}, {{3, "the receiver 'x' is not a number"}}},
      {"a header", "name\treceiver\nSara\t09120000001\nReza\t12\n", "", true,
       {"name", "receiver"}, {{2, "hello"}}, {{3, "the receiver 12 is not a possible number"}}},
      {"a header naming the column", "name\tMobile\nSara\t09120000001\n", "mobile", true,
       {"name", "Mobile"}, {{2, "hello"}}, {}},
      {"cells without a header", "Sara\t09120000001\nReza\t09120000002\n", "B", false,
       {"A", "B"}, {{2, "hello"}, {3, "hello"}}, {}},
      {"a quoted cell over two lines", "receiver\tmessage\n09120000001\t\"two\nlines\"\n", "", true,
       {"receiver", "message"}, {{3, "two\nlines"}}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.import.receiverColumn = c.receiverColumn;
    const std::string path = PastedReceiversPath(PathOf("campaign.db"));
    const PastedReceivers pasted = PasteReceivers(c.text, path, options);
    EXPECT_EQ(pasted.path, path);
    EXPECT_EQ(options.receivers, path);
    EXPECT_EQ(pasted.header, c.header);
    EXPECT_EQ(pasted.columns, c.columns);
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    // Imports with the same options that PasteReceivers was given, so a title such as Mobile,
    // pasted with no column named, must still lead the import to the numbers.
    const Imported got = Import(options.receivers, options.import);
    std::map<int64_t, std::string> sent;
    for (const auto& [line, row] : got.rows)
      if (row.state == "pending") sent[line] = row.text;
    EXPECT_EQ(sent, c.sent);
    // Checked before the loop, because a missing line would make at() throw and an extra bad row
    // would otherwise go unnoticed.
    ASSERT_EQ(got.bad.size(), c.bad.size());
    for (const auto& [line, reason] : c.bad) EXPECT_THAT(got.bad.at(line), HasSubstr(reason));
  }

  // Text that cannot be turned into a receivers file, with the exact message expected.
  struct Refused {
    const char* name;
    std::string text;
    std::string receiverColumn;
    std::string failure;
  };
  // Whitespace and empty cells alone count as nothing pasted. With several columns and no header
  // the user has to choose, so the message gives the range of letters: three columns are A to C.
  const Refused kRefused[] = {
      {"nothing", " \r\n\t\n", "", "nothing was pasted: no receivers"},
      {"several columns, none named", "Sara\t09120000001\tx\n", "",
       "the pasted text has 3 columns and no header naming 'receiver': name the receivers' "
       "column (A to C)"},
      {"a column it does not have", "Sara\t09120000001\n", "phone",
       "the pasted text has no header naming 'phone', and its columns are A to B"},
  };
  for (const Refused& c : kRefused) {
    StartOptions options;
    options.import.receiverColumn = c.receiverColumn;
    const std::string path = PathOf("refused.tsv");
    EXPECT_EQ(Failure([&] { PasteReceivers(c.text, path, options); }), c.failure) << c.name;
    // A refusal must leave things as they were: no file, no partial file, and no receivers path in
    // the options that a later start could pick up.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial")) << c.name;
    EXPECT_TRUE(options.receivers.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tolumbra::campaign
