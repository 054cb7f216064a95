/*
 * Builds small workbooks as zip archives, part by part, and checks what the reader returns or
 * which error it ends in. A test fills a Book, Parts turns it into the package's XML parts, and
 * the fixture writes them to a temporary folder and reads them back as records. Whole parts can be
 * put in place of the built ones, which is how malformed or oversized XML gets in. Most failures
 * go through one helper that also checks the error's kind and path, so the tables need to list
 * only a piece of the message.
 */
#include "platform/xlsx_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "support/temp_dir.h"
#include "zip_parts.h"

namespace tolumbra::xlsx {
namespace {

using ::testing::HasSubstr;
using testing::ZipParts;

using Fields = std::vector<std::string>;

// The parts of a workbook: its sheets (name, the XML inside <sheetData>) and
// optionally a shared strings table (the XML inside <sst>).
struct Book {
  // The default is one sheet without rows, so that Book{} already gives a complete workbook.
  std::vector<std::pair<std::string, std::string>> sheets{{"Sheet1", ""}};
  // With neither this nor sharedStringsPart set, the workbook has no table and no relationship to
  // one.
  std::optional<std::string> sharedStrings;
  // When set, the whole part as given, in place of the sheet built from sheets[0].
  std::optional<std::string> firstSheetPart;
  std::optional<std::string> sharedStringsPart;  // likewise for the table
  // Put before the parts' names in the relationships' targets.
  std::string targetStem;
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelationships[] = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string SheetPart(const std::string& sheetData) {
  return std::string(kDeclaration) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData +
         "</sheetData></worksheet>";
}

std::string SharedStringsPart(const std::string& items) {
  return std::string(kDeclaration) + "<sst xmlns=\"" + kMain + "\">" + items + "</sst>";
}

// Writes the workbook's sheet list, the relationships and the sheet parts in one pass, because the
// three must agree: the first sheet is sheetId 1, relationship rId1 and part sheet1.xml.
// `targetStem` changes only how the targets are spelled; the parts themselves stay under xl/.
ZipParts Parts(const Book& book) {
  std::string workbook = std::string(kDeclaration) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                         kRelationships + "\"><sheets>";
  std::string rels = std::string(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelationships + "\">";
  ZipParts sheets;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    std::string name = book.sheets[i].first;
    // Escapes "&" alone, so a name given to a Book must hold no "<" or double quote. The search
    // goes on after the "&" just handled, as it would otherwise find the same one for ever: "a &
    // b" becomes "a &amp; b".
    for (size_t at = name.find('&'); at != std::string::npos; at = name.find('&', at + 1))
      name.insert(at + 1, "amp;");
    workbook += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelationships + "/worksheet\" Target=\"" +
            book.targetStem + "worksheets/sheet" + n + ".xml\"/>";
    // The replacement part applies to the first sheet only; the others are built from their rows.
    sheets.emplace_back("xl/worksheets/sheet" + n + ".xml", i == 0 && book.firstSheetPart
                                                                ? *book.firstSheetPart
                                                                : SheetPart(book.sheets[i].second));
  }
  workbook += "</sheets></workbook>";
  // Either form of the table brings in both the relationship and the part; when both are set, the
  // whole part wins.
  const bool strings = book.sharedStrings || book.sharedStringsPart;
  if (strings)
    rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelationships + "/sharedStrings\" Target=\"" +
            book.targetStem + "sharedStrings.xml\"/>";
  rels += "</Relationships>";

  // A reader starts at _rels/.rels, which leads to the workbook, whose own relationships lead to
  // the sheets and strings.
  ZipParts parts{
      {"[Content_Types].xml",
       std::string(kDeclaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", std::string(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelationships +
                          "\"><Relationship Id=\"rId1\" Type=\"" + kRelationships +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", rels},
  };
  parts.insert(parts.end(), sheets.begin(), sheets.end());
  if (strings)
    parts.emplace_back("xl/sharedStrings.xml", book.sharedStringsPart
                                                   ? *book.sharedStringsPart
                                                   : SharedStringsPart(*book.sharedStrings));
  return parts;
}

class XlsxReaderTest : public ::testing::Test {
 protected:
  // Calls without a name share book.xlsx, so files that must exist at the same time need names of
  // their own.
  std::string Write(const ZipParts& parts, const std::string& name = "book.xlsx") {
    const std::string path = (dir_.Path() / name).string();
    testing::WriteZip(path, parts);
    return path;
  }
  std::string Write(const Book& book) { return Write(Parts(book)); }

  // Reads to the end and returns copies, since the same `record` is handed to Next each time. If
  // Next throws, the rows read so far are lost with it; a test that needs them uses a Reader
  // directly.
  static std::vector<Record> ReadAll(const std::string& path, const std::string& sheet = {},
                                     const Limits& limits = {}) {
    Reader reader(path, sheet, limits);
    std::vector<Record> records;
    Record record;
    while (reader.Next(record)) records.push_back(record);
    return records;
  }

  // The message of the Exception that opening and reading `path` ends in,
  // checked to be of kind kFile for that file.
  static std::string FailureOf(const std::string& path, const Limits& limits = {},
                               const std::string& sheet = {}) {
    // Covers faults found on opening as well as on reading. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value. When nothing is thrown, the test is
    // marked as failed and the message is empty.
    try {
      ReadAll(path, sheet, limits);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kFile) << e.what();
      EXPECT_EQ(e.Path(), path);
      return e.what();
    }
    ADD_FAILURE() << "no failure for " << path;
    return {};
  }

  testing::TempDir dir_;
};

TEST_F(XlsxReaderTest, GivesEveryKindOfCellAsTextInItsColumn) {
  Book book;
  // The second item's runs are to be joined, and the space that ends "rich " is kept although it
  // has no xml:space. The third item's rPh is a reading aid and must not become part of the text.
  book.sharedStrings =
      "<si><t>receiver</t></si>"
      "<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space=\"preserve\">text </t></r></si>"
      "<si><t>\xE6\xBC\xA2\xE5\xAD\x97</t><rPh sb=\"0\" eb=\"2\"><t>hint</t></rPh></si>"
      "<si><t>a &amp; b</t></si>";
  book.sheets[0].second =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>inline</t></is></c>"
      "<c r=\"B2\" t=\"inlineStr\"><is><r><t>in</t></r><r><rPr><i/></rPr><t>line runs</t></r></is></c>"
      "<c r=\"C2\" t=\"str\"><f>A2&amp;\"!\"</f><v>inline!</v></c>"
      "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"b\"><v>0</v></c>"
      "<c r=\"F2\"><v>9120000001</v></c><c r=\"G2\" t=\"n\"><v>0.25</v></c>"
      "<c r=\"H2\" t=\"e\"><v>#N/A</v></c><c r=\"I2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  "
      "</t></is></c>"
      "</row>"
      // Gaps: columns B and D, rows 4 and 5 (row 5 holds only cells without a value).
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"C3\"><v>3</v></c>"
      "<c r=\"E3\" t=\"inlineStr\"><is><t>e</t></is></c></row>"
      "<row r=\"5\"><c r=\"A5\" s=\"1\"/><c r=\"B5\" t=\"s\"/></row>"
      "<row r=\"7\" spans=\"1:3\"><c r=\"C7\"><v>7</v></c><c r=\"F7\" s=\"2\"/></row>"
      // No references: each row and cell follows the last.
      "<row><c t=\"inlineStr\"><is><t>x</t></is></c><c><v>2</v></c></row>";
  const auto records = ReadAll(Write(book));
  // Seven rows are written with row 4 missing among them; row 5 has cells but no value, so it
  // gives no record either.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].row, 1);
  EXPECT_EQ(records[0].fields, (Fields{"receiver", "rich text ", "\xE6\xBC\xA2\xE5\xAD\x97", "a & b"}));
  EXPECT_EQ(records[1].row, 2);
  // Booleans come out as words, a formula as its stored result and an error as its own text. A
  // text of blanks only is kept as it is.
  EXPECT_EQ(records[1].fields, (Fields{"inline", "inline runs", "inline!", "TRUE", "FALSE", "9120000001",
                                       "0.25", "#N/A", "  "}));
  EXPECT_EQ(records[2].row, 3);
  // Columns B and D are missing in the row, so empty fields hold their places and "e" stays in the
  // fifth.
  EXPECT_EQ(records[2].fields, (Fields{"a", "", "3", "", "e"}));
  EXPECT_EQ(records[3].row, 7);
  // C7 is the last cell with a value. F7 has only a style, so the record ends at three fields and
  // not at six.
  EXPECT_EQ(records[3].fields, (Fields{"", "", "7"}));
  // The row has no number of its own and comes after row 7, which makes it 8.
  EXPECT_EQ(records[4].row, 8);
  EXPECT_EQ(records[4].fields, (Fields{"x", "2"}));
}

TEST_F(XlsxReaderTest, NumbersAreGivenAsStoredSaveWholeOnesInExponentForm) {
  struct Case {
    const char* stored;
    const char* given;
  };
  // A whole number of up to 15 digits in exponent form is written out: 9.8912000001E+11 has 11
  // digits and needs 12, so one zero is added to give 989120000010. What is not whole, too long or
  // not a number stays exactly as stored.
  const Case kCases[] = {
      {"9120000001", "9120000001"},
      {"9.89120000001E+11", "989120000001"},
      {"9.8912000001E+11", "989120000010"},
      {"9.8912E+11", "989120000000"},
      {"9.89120000001e11", "989120000001"},
      {"1.20E+1", "12"},
      {"-4.5E+1", "-45"},
      {"0E+0", "0"},
      {"1.23456789012345E+14", "123456789012345"},         // 15 digits
      {"1.234567890123456E+15", "1.234567890123456E+15"},  // beyond Excel's precision
      {"1E+100", "1E+100"},
      {"1.5E+0", "1.5E+0"},  // not whole
      {"2.5E-1", "2.5E-1"},
      {"9.8912000001E+1x", "9.8912000001E+1x"},
      {"0.5", "0.5"},
      {"-3", "-3"},
  };
  std::string row = "<row r=\"1\">";
  // The cells have no references, so each takes the next column and field i belongs to case i.
  for (const Case& c : kCases) row += std::string("<c><v>") + c.stored + "</v></c>";
  Book book;
  book.sheets[0].second = row + "</row>";
  const auto records = ReadAll(Write(book));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].fields.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(records[0].fields[i], kCases[i].given) << kCases[i].stored;
}

TEST_F(XlsxReaderTest, PartsAreReadInTheEncodingTheyDeclare) {
  // The elements here have no namespace and are still to be read.
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet><sheetData><row><c t=\"inlineStr\">"
      u"<is><t>\u0641a</t></is></c></row></sheetData></worksheet>";
  std::string utf16 = "\xFF\xFE";  // little-endian, with its byte-order mark
  // Writes the low byte first whatever the machine's own order: U+0641 becomes 41 06.
  for (const char16_t unit : text) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  struct Case {
    const char* name;
    std::string part;
  };
  // The text is split before "a", which would otherwise be read as a further digit of the escape
  // \x81.
  const Case kCases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + SheetPart("<row><c t=\"inlineStr\"><is><t>\xD9\x81"
                                                                  "a</t></is></c></row>")},
      {"UTF-16", utf16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.firstSheetPart = c.part;
    const auto records = ReadAll(Write(book));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields, Fields{"\xD9\x81"
                                        "a"});
  }
}

TEST_F(XlsxReaderTest, FindsPartsByTheirRelationshipsTargets) {
  // All three lead to the same folder: relative to the workbook's own, absolute within the
  // package, and through dot segments, where "./worksheets/../worksheets/sheet1.xml" comes down to
  // xl/worksheets/sheet1.xml.
  for (const char* stem : {"", "/xl/", "./worksheets/../"}) {
    SCOPED_TRACE(stem);
    Book book;
    book.targetStem = stem;
    book.sharedStrings = "<si><t>shared</t></si>";
    // The cell points into the table, so the text comes out only if the targets of both the sheet
    // and the strings were resolved.
    book.sheets[0].second = "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>";
    const auto records = ReadAll(Write(book));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields, Fields{"shared"});
  }
}

TEST_F(XlsxReaderTest, ReadsTheFirstSheetOrOneByName) {
  Book book;
  book.sheets = {{"Receivers", "<row r=\"1\"><c t=\"inlineStr\"><is><t>first</t></is></c></row>"},
                 {"\xD9\x81\xD9\x87\xD8\xB1\xD8\xB3\xD8\xAA & co",
                  "<row r=\"2\"><c t=\"inlineStr\"><is><t>second</t></is></c></row>"}};
  const std::string path = Write(book);
  // Names come in the workbook's order with "&amp;" turned back into "&".
  EXPECT_EQ(SheetNames(path), (Fields{"Receivers", "\xD9\x81\xD9\x87\xD8\xB1\xD8\xB3\xD8\xAA & co"}));

  // Without a name the first sheet is taken.
  Reader first(path);
  EXPECT_EQ(first.SheetName(), "Receivers");
  const auto second = ReadAll(path, "\xD9\x81\xD9\x87\xD8\xB1\xD8\xB3\xD8\xAA & co");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].fields, Fields{"second"});
  EXPECT_EQ(second[0].row, 2);

  // Names are compared with case: "receivers" does not find "Receivers".
  EXPECT_THAT(FailureOf(path, {}, "receivers"), HasSubstr("no sheet named \"receivers\""));
}

TEST_F(XlsxReaderTest, RefusesFilesThatAreNoWorkbook) {
  ZipParts noWorkbook = Parts(Book{});
  // Only the part goes; the relationship that points to it stays, so the reader follows it to
  // nothing.
  std::erase_if(noWorkbook, [](const auto& part) { return part.first == "xl/workbook.xml"; });
  ZipParts noSheetPart = Parts(Book{});
  std::erase_if(noSheetPart, [](const auto& part) { return part.first == "xl/worksheets/sheet1.xml"; });
  Book noSheets;
  noSheets.sheets.clear();

  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  // The files are all written before the first is read, hence the separate names.
  const Case kCases[] = {
      {"missing", (dir_.Path() / "missing.xlsx").string(), "Cannot read "},
      {"not a zip", dir_.Write("text.xlsx", "receiver\n09120000001\n"), "is not an Excel workbook (.xlsx)"},
      {"no workbook part", Write(noWorkbook, "a.xlsx"), "it holds no xl/workbook.xml"},
      {"no sheet part", Write(noSheetPart, "b.xlsx"), "it holds no xl/worksheets/sheet1.xml"},
      {"no sheet", Write(Parts(noSheets), "c.xlsx"), "it holds no sheet"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string message = FailureOf(c.path);
    EXPECT_THAT(message, HasSubstr(c.path));
    EXPECT_THAT(message, HasSubstr(c.message));
  }
}

TEST_F(XlsxReaderTest, RefusesContentBeyondItsBounds) {
  const std::string longText(2000, 'x');
  // Bounds low enough for a few cells to pass. Each case below is made to break one of them before
  // the others can matter.
  Limits small;
  small.maxRecordBytes = 1000;
  small.maxColumns = 1024;
  small.maxSharedStrings = 3;
  small.maxSharedStringBytes = 100;
  // Bounds the record alone. Under `small` the 2000 bytes would already be refused in the strings
  // table, before any row refers to them.
  Limits rowBound;
  rowBound.maxRecordBytes = 1000;

  struct Case {
    const char* name;
    Book book;
    Limits limits;
    const char* message;
  };
  Book longInline;
  longInline.sheets[0].second = "<row r=\"4\"><c t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>";
  Book longAcrossCells;
  std::string cells;
  // 30 cells of 40 digits make 1200 bytes: no cell is too long, but their sum passes 1000.
  for (int i = 0; i < 30; ++i) cells += "<c><v>1234567890123456789012345678901234567890</v></c>";
  longAcrossCells.sheets[0].second = "<row r=\"4\">" + cells + "</row>";
  Book longShared;
  longShared.sharedStrings = "<si><t>" + longText + "</t></si>";
  longShared.sheets[0].second = "<row r=\"4\"><c t=\"s\"><v>0</v></c></row>";
  Book pastExcel;
  // XFD is column 16384, the last one Excel has, so XFE is the first beyond it.
  pastExcel.sheets[0].second = "<row r=\"4\"><c r=\"XFE4\"><v>1</v></c></row>";
  Limits wide;
  wide.maxColumns = 1 << 30;  // no more than Excel's, whatever is asked
  Book longReference;
  // The number of a column named by sixteen Zs does not fit in 64 bits, so the reader has to give
  // up before its sum wraps round to a column that looks valid.
  longReference.sheets[0].second = "<row r=\"4\"><c r=\"ZZZZZZZZZZZZZZZZ4\"><v>1</v></c></row>";
  Book pastCap;
  // A is 1, M is 13 and K is 11: 1 * 676 + 13 * 26 + 11 = 1025, one past the cap.
  pastCap.sheets[0].second = "<row r=\"4\"><c r=\"AMK4\"><v>1</v></c></row>";  // column 1025
  Book pastCapUnreferenced;
  // Cells without a value still move the column on, so the 1025th is refused although the row
  // holds no text.
  for (int i = 0; i < 1025; ++i) pastCapUnreferenced.sheets[0].second += "<c/>";
  pastCapUnreferenced.sheets[0].second = "<row r=\"4\">" + pastCapUnreferenced.sheets[0].second + "</row>";
  Book manyStrings;
  manyStrings.sharedStrings = "<si><t>a</t></si><si><t>b</t></si><si><t>c</t></si><si><t>d</t></si>";
  Book longStrings;
  // Each string of 60 bytes is within the bound of 100; together they make 120, so the bound is on
  // the whole table.
  longStrings.sharedStrings =
      "<si><t>" + std::string(60, 'a') + "</t></si><si><t>" + std::string(60, 'b') + "</t></si>";
  Book badIndex;
  badIndex.sharedStrings = "<si><t>a</t></si>";
  // Indexes start at 0, so with one string in the table 1 is the first that is missing.
  badIndex.sheets[0].second = "<row r=\"4\"><c t=\"s\"><v>1</v></c></row>";

  const Case kCases[] = {
      {"a long inline string", longInline, small,
       "xl/worksheets/sheet1.xml: row 4: row longer than 1000 bytes"},
      {"many cells", longAcrossCells, small, "xl/worksheets/sheet1.xml: row 4: row longer than 1000 bytes"},
      {"a long shared string", longShared, rowBound,
       "xl/worksheets/sheet1.xml: row 4: row longer than 1000 bytes"},
      {"past Excel's columns", pastExcel, {}, "row 4: cell XFE4 lies beyond column 16384"},
      {"past Excel's columns, asked for more", pastExcel, wide, "row 4: cell XFE4 lies beyond column 16384"},
      {"a long reference", longReference, wide, "row 4: cell ZZZZZZZZZZZZZZZZ4 lies beyond column 16384"},
      {"past the cap", pastCap, small, "row 4: cell AMK4 lies beyond column 1024"},
      {"past the cap unreferenced", pastCapUnreferenced, small, "row 4: a cell lies beyond column 1024"},
      {"too many shared strings", manyStrings, small, "xl/sharedStrings.xml: more than 3 shared strings"},
      {"too much shared text", longStrings, small,
       "xl/sharedStrings.xml: shared strings longer than 100 bytes"},
      {"a missing shared string", badIndex, {}, "row 4: a cell refers to shared string \"1\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(FailureOf(Write(c.book), c.limits), HasSubstr(c.message));
  }
}

TEST_F(XlsxReaderTest, RowsBeforeAFaultComeFirstAndTheFaultStaysFinal) {
  Book book;
  // Row 3 starts with a good cell and then has a reference without a column letter. The row is
  // refused as a whole, while rows 1 and 2 are still given.
  book.firstSheetPart = SheetPart(
      "<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"3\"><v>bad</v></c></row>");
  Reader reader(Write(book));
  Record record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.fields, Fields{"1"});
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.fields, Fields{"2"});
  // The second call must throw the same error again; it may neither go on after the bad row nor
  // report the end of the sheet, which would pass for a complete read.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      reader.Next(record);
      ADD_FAILURE() << "the bad reference is read";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("row 3: a cell's reference is not valid: \"3\""));
    }
  }
}

TEST_F(XlsxReaderTest, RefusesHostileOrMalformedXmlNamingThePart) {
  const std::string doctype = std::string(kDeclaration) +
                              "<!DOCTYPE worksheet [<!ENTITY e \"boom\">]>\n<worksheet xmlns=\"" + kMain +
                              "\"><sheetData><row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row>"
                              "</sheetData></worksheet>";
  std::string deep = std::string(kDeclaration) + "<worksheet xmlns=\"" + kMain + "\">";
  // 300 levels are more than the 256 the parser allows. The elements are closed properly, so depth
  // is the only fault.
  for (int i = 0; i < 300; ++i) deep += "<x>";
  for (int i = 0; i < 300; ++i) deep += "</x>";
  deep += "</worksheet>";

  struct Case {
    const char* name;
    Book book;
    const char* message;
  };
  Book doctypeSheet;
  doctypeSheet.firstSheetPart = doctype;
  Book doctypeStrings;
  doctypeStrings.sharedStringsPart = std::string(kDeclaration) +
                                     "<!DOCTYPE sst SYSTEM \"http://127.0.0.1:1/x.dtd\">" + "<sst xmlns=\"" +
                                     kMain + "\"><si><t>a</t></si></sst>";
  Book deepSheet;
  deepSheet.firstSheetPart = deep;
  Book unclosed;
  unclosed.firstSheetPart = std::string(kDeclaration) + "<worksheet xmlns=\"" + kMain +
                            "\">\n<sheetData>\n<row><c><v>1</v></row></sheetData></worksheet>";
  Book truncated;
  // 120 bytes end inside the root's opening tag, so no row can be read first.
  truncated.firstSheetPart = SheetPart("<row><c><v>1</v></c></row>").substr(0, 120);

  // The last two messages stop before the parser's own wording.
  const Case kCases[] = {
      {"DOCTYPE in the sheet", doctypeSheet,
       "xl/worksheets/sheet1.xml: line 2: Document type declaration not allowed"},
      {"DOCTYPE in the strings", doctypeStrings,
       "xl/sharedStrings.xml: line 2: Document type declaration not allowed"},
      {"deep nesting", deepSheet, "xl/worksheets/sheet1.xml: line 2: Excessive depth in document: 256"},
      {"unclosed element", unclosed, "xl/worksheets/sheet1.xml: line 4: "},
      {"cut short", truncated, "xl/worksheets/sheet1.xml: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(FailureOf(Write(c.book)), HasSubstr(c.message));
  }
}

// An entry that inflates far past its bound, from little data: refused once
// the bound is passed, whatever size the archive's headers claim.
TEST_F(XlsxReaderTest, RefusesPartsInflatingPastTheirBound) {
  // Four times the bound of 1 MiB, which is the 1048576 in the expected message.
  const size_t kInflated = size_t{4} << 20;
  Limits limits;
  limits.maxSheetBytes = uint64_t{1} << 20;
  limits.maxPartBytes = uint64_t{1} << 20;

  // The root is never closed. A reader that ran on to the end would report that fault instead, so
  // the message about size shows that it stopped at the bound.
  std::string rows = std::string(kDeclaration) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>";
  while (rows.size() < kInflated) rows += "<row/>";
  Book sheetBomb;
  sheetBomb.firstSheetPart = rows;
  Book stringsBomb;
  stringsBomb.sharedStringsPart =
      std::string(kDeclaration) + "<sst xmlns=\"" + kMain + "\">" + std::string(kInflated, ' ');

  struct Case {
    const char* name;
    Book book;
    std::string part;
  };
  const Case kCases[] = {
      {"sheet", sheetBomb, "xl/worksheets/sheet1.xml"},
      {"shared strings", stringsBomb, "xl/sharedStrings.xml"},
  };
  for (const Case& c : kCases) {
    // The second pass makes the archive claim 100 bytes for the part. The same error must come
    // out, which takes counting the bytes as they are inflated.
    for (const bool lying : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lying ? ", size understated" : ""));
      const std::string path = Write(c.book);
      if (lying) testing::ClaimUncompressedSize(path, c.part, 100);
      const std::string message = FailureOf(path, limits);
      EXPECT_THAT(message, HasSubstr(c.part + ": "));
      EXPECT_THAT(message, HasSubstr("larger than 1048576 bytes uncompressed"));
    }
  }
}

}  // namespace
}  // namespace tolumbra::xlsx
