// Uses each static library the tool and the campaigns link on Windows, the
// way they use it, and prints one PASS line per check (a FAIL line and exit
// status 1 otherwise).
#include <CLI/CLI.hpp>
#include <csv.h>
#include <nlohmann/json.hpp>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Failed checks so far. Check only counts, so the checks after a failing one still run, and main
// turns any count above zero into exit status 1.
int failures = 0;

void Check(bool ok, const std::string& what) {
  std::cout << (ok ? "PASS " : "FAIL ") << what << '\n';
  if (!ok) ++failures;
}

// A folder of its own under the temp folder, removed at the end.
class TempFolder final {
 public:
  // The steady clock's tick count goes into the name to keep runs apart. create_directories does
  // not object to a folder that is already there.
  TempFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() / ("tolumbra-smoke-" + std::to_string(stamp));
    std::filesystem::create_directories(path_);
  }
  // The error_code overload keeps a file system error from being thrown out of a destructor, which
  // would end the program. Windows does not delete a file that is still open in the usual way, so
  // each check closes its files before it returns.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Gives the path as UTF-8 whatever the system's code page is. u8string returns char8_t text, which
// does not convert to std::string, hence the copy by iterators.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// One text column of the first row a query gives, or "" when it gives none.
std::string QueryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  // A statement that does not compile leaves stmt null, so there is nothing to finalize before the
  // throw. main catches the exception and the checks that follow are skipped.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  std::string text;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied first.
    // An SQL NULL comes as a null pointer and reads as "", the same as no row.
    const auto* p = sqlite3_column_text(stmt, 0);
    text = p ? reinterpret_cast<const char*>(p) : "";
  }
  sqlite3_finalize(stmt);
  return text;
}

// Each step runs only if the ones before it succeeded; mode and row stay empty otherwise, and the
// one Check at the end covers the whole chain.
void Sqlite(const std::filesystem::path& folder) {
  const std::string file = Utf8(folder / "journal.db");
  sqlite3* db = nullptr;
  sqlite3* reader = nullptr;
  std::string mode, row;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK;
  if (ok) {
    mode = QueryText(db, "PRAGMA journal_mode=WAL");
    ok = sqlite3_exec(db,
                      "CREATE TABLE message(id INTEGER PRIMARY KEY, receptor TEXT, body TEXT);"
                      "INSERT INTO message(receptor, body) VALUES('09120000001', 'سلام');",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
    // A second connection reads the row through the WAL index while the first is open.
    ok = ok && std::filesystem::exists(folder / "journal.db-wal") &&
         sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) row = QueryText(reader, "SELECT receptor || ' ' || body FROM message WHERE id = 1");
  }
  // The read-only connection goes first, so that the writing one is the last to close and can fold
  // the WAL into the database. Closing a null handle does nothing, which covers a failed open.
  sqlite3_close(reader);
  sqlite3_close(db);
  Check(ok && mode == "wal" && row == "09120000001 سلام",
        "sqlite " + std::string(sqlite3_libversion()) + ": WAL mode, a row written and read back");
}

void Csv() {
  std::vector<std::string> fields;
  csv_parser parser;
  // CSV_STRICT makes misplaced quotes an error. CSV_APPEND_NULL ends each field with a null byte
  // that the length given to the callback does not count.
  csv_init(&parser, CSV_STRICT | CSV_APPEND_NULL);
  const std::string line = "09120000001,\"Hello, \"\"world\"\"\",سلام\n";
  // libcsv takes a plain function pointer, so the lambda captures nothing and reaches `fields`
  // through the user pointer.
  auto onField = [](void* data, size_t length, void* out) {
    static_cast<std::vector<std::string>*>(out)->emplace_back(static_cast<const char*>(data),
                                                              length);
  };
  // csv_parse returns the bytes it consumed; fewer than the line has means it stopped at an error.
  const bool parsed = csv_parse(&parser, line.data(), line.size(), onField, nullptr, &fields) ==
                      line.size();
  // Hands over a last field that no line end closed. This line ends in a newline, so the three
  // fields are already there and nothing is added.
  csv_fini(&parser, onField, nullptr, &fields);
  csv_free(&parser);
  Check(parsed && fields == std::vector<std::string>{"09120000001", "Hello, \"world\"", "سلام"},
        "libcsv: a quoted CSV line in three fields");
}

void Workbook(const std::filesystem::path& folder) {
  const std::string file = Utf8(folder / "report.xlsx");
  lxw_workbook* workbook = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
  bool ok = sheet && worksheet_write_string(sheet, 0, 0, "Tolumbra", nullptr) == LXW_NO_ERROR;
  // workbook_close writes the file and frees the workbook, so it has to run even when the cell
  // failed; `&& ok` stands last to keep it from being skipped.
  ok = workbook && workbook_close(workbook) == LXW_NO_ERROR && ok;
  Check(ok, "libxlsxwriter " LXW_VERSION ": a one-cell workbook written");

  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  std::set<std::string> names;
  std::string strings;
  if (archive) {
    for (zip_int64_t i = 0, n = zip_get_num_entries(archive, 0); i < n; ++i) {
      // The name belongs to the archive, so the set keeps a copy that outlives zip_close.
      names.insert(zip_get_name(archive, i, 0));
    }
    // The sheet holds only an index for a string cell; the text itself is in the shared string
    // table.
    if (zip_file_t* entry = zip_fopen(archive, "xl/sharedStrings.xml", 0)) {
      char buffer[4096];
      // zip_fread gives 0 at the end and -1 on an error, and either ends the loop.
      for (zip_int64_t got; (got = zip_fread(entry, buffer, sizeof buffer)) > 0;) {
        strings.append(buffer, static_cast<size_t>(got));
      }
      zip_fclose(entry);
    }
    zip_close(archive);
  }
  Check(archive && names.count("[Content_Types].xml") && names.count("xl/workbook.xml") &&
            names.count("xl/worksheets/sheet1.xml") &&
            strings.find("Tolumbra") != std::string::npos,
        "libzip " + std::string(zip_libzip_version()) + ": the workbook's " +
            std::to_string(names.size()) + " entries listed, its cell read back");
}

void PhoneNumbers() {
  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberUtil;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  std::string e164;
  // The region supplies what a national number leaves out: the leading 0 is dropped and 98 put
  // before the rest, giving +989120000001.
  const bool parsed = util.Parse("09120000001", "IR", &number) == PhoneNumberUtil::NO_PARSING_ERROR;
  util.Format(number, PhoneNumberUtil::E164, &e164);
  Check(parsed && util.IsValidNumber(number) &&
            util.GetNumberType(number) == PhoneNumberUtil::MOBILE && e164 == "+989120000001",
        "libphonenumber: 09120000001 in IR valid, mobile, " + e164);
  // One digit short: nine remain after the leading 0 instead of ten. Parsing still succeeds, so
  // the check tells reading a number from judging it valid.
  PhoneNumber shortNumber;
  const bool shortParsed =
      util.Parse("0912000000", "IR", &shortNumber) == PhoneNumberUtil::NO_PARSING_ERROR;
  Check(shortParsed && !util.IsValidNumber(shortNumber),
        "libphonenumber: 0912000000 in IR not valid");

  // Persian digits and a number inside text: ICU's character properties
  // and regular expressions.
  PhoneNumber persian;
  std::string persianE164;
  const bool persianParsed =
      util.Parse("۰۹۱۲۰۰۰۰۰۰۱", "IR", &persian) == PhoneNumberUtil::NO_PARSING_ERROR;
  util.Format(persian, PhoneNumberUtil::E164, &persianE164);
  Check(persianParsed && util.IsValidNumber(persian) && persianE164 == "+989120000001",
        "libphonenumber: Persian digits ۰۹۱۲۰۰۰۰۰۰۱ in IR are " + persianE164);
  // VALID skips candidates that only look like numbers; the 10 limits how many failed candidates
  // the matcher tries before it gives up.
  i18n::phonenumbers::PhoneNumberMatcher matcher(util, "تماس: 0912 000 0001، فردا", "IR",
                                                 i18n::phonenumbers::PhoneNumberMatcher::VALID,
                                                 10);
  i18n::phonenumbers::PhoneNumberMatch match;
  std::string found;
  if (matcher.HasNext() && matcher.Next(&match)) {
    util.Format(match.number(), PhoneNumberUtil::E164, &found);
  }
  // The second HasNext must find nothing, which proves the match is the only one. Without a first
  // match `found` stays empty and the check fails.
  Check(found == "+989120000001" && !matcher.HasNext(),
        "libphonenumber: the one number in a Persian sentence found, " + found);
}

void CommandLineAndJson() {
  CLI::App app{"smoke"};
  // Both starting values differ from what the arguments set, so an option that was silently
  // ignored shows up in the check.
  std::string region = "US";
  int count = 0;
  app.add_option("--region", region);
  app.add_option("--count", count)->check(CLI::PositiveNumber);
  const char* argv[] = {"smoke", "--count", "3", "--region", "IR"};
  bool ok = true;
  try {
    app.parse(static_cast<int>(std::size(argv)), argv);
  } catch (const CLI::ParseError&) {
    ok = false;
  }
  Check(ok && region == "IR" && count == 3, "CLI11 " CLI11_VERSION ": two options parsed");

  const auto json = nlohmann::json::parse(R"({"receptor":"09120000001","body":"سلام","parts":1})");
  const auto back = nlohmann::json::parse(json.dump());
  Check(back.at("body").get<std::string>() == "سلام" && back.at("parts").get<int>() == 1,
        "nlohmann-json: an object written and read back");
}

}  // namespace

int main() {
  try {
    // Declared inside the try block, so the folder is removed before a handler runs and before
    // main returns.
    const TempFolder folder;
    Sqlite(folder.Path());
    Csv();
    Workbook(folder.Path());
    PhoneNumbers();
    CommandLineAndJson();
  } catch (const std::exception& e) {
    std::cout << "FAIL " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
