#include "cli/campaign_line.h"

#include <charconv>
#include <string_view>

#include "campaign/limits.h"

namespace tolumbra::cli {

namespace {

using C = CampaignCommand;
using L = CampaignLine;
namespace limits = campaign::limits;

constexpr NumberRule Whole(limits::WholeRange r) {
  return {true, static_cast<double>(r.lowest), static_cast<double>(r.highest)};
}
constexpr NumberRule Any(limits::NumberRange r) { return {false, r.lowest, r.highest}; }

// "3,4": status numbers, decimal.
std::optional<std::string> ReadStatuses(const std::string& text, CampaignLine& line) {
  std::vector<int32_t> statuses;
  for (std::string_view rest = text; !rest.empty() || statuses.empty();) {
    const size_t comma = rest.find(',');
    const std::string_view number = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (comma != std::string_view::npos && rest.empty())
      return "--final-statuses takes a comma list of status numbers";
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size())
      return "--final-statuses takes a comma list of status numbers";
    statuses.push_back(n);
  }
  if (statuses.empty()) return "--final-statuses takes a comma list of status numbers";
  line.finalStatuses = std::move(statuses);
  return std::nullopt;
}

// A comma, a semicolon or a tab, the tab also by name.
std::optional<std::string> ReadSeparator(const std::string& text, CampaignLine& line) {
  if (text == "," || text == ";" || text == "\t")
    line.separator = text[0];
  else if (text == "tab" || text == "\\t")
    line.separator = '\t';
  else
    return "--separator takes ',', ';' or a tab (\"tab\")";
  return std::nullopt;
}

// "all" or lines and ranges, for --sent and --resend.
std::optional<std::string> ReadLines(const std::string& text,
                                     std::optional<campaign::LineSelection>& lines,
                                     std::string_view option) {
  lines = campaign::ReadLineSelection(text);
  if (lines) return std::nullopt;
  return std::string(option) + " takes 'all' or line numbers and ranges, e.g. 3,7,10-20";
}
std::optional<std::string> ReadSent(const std::string& text, CampaignLine& line) {
  return ReadLines(text, line.settleSent, "--sent");
}
std::optional<std::string> ReadResend(const std::string& text, CampaignLine& line) {
  return ReadLines(text, line.settleResend, "--resend");
}

// "3,4"
std::string StatusListText(std::span<const int32_t> statuses) {
  std::string text;
  for (const int32_t s : statuses) text += (text.empty() ? "" : ",") + std::to_string(s);
  return text;
}

// "receivers per call (default 100)", the default as the library has it.
std::string WithDefault(std::string_view help, double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(help) + " (default " + std::string(text, ec == std::errc() ? end : text) + ")";
}

constexpr CampaignCommandSpec kCommands[] = {
    {"start", C::kStart},   {"resume", C::kResume}, {"track", C::kTrack},
    {"report", C::kReport}, {"settle", C::kSettle}, {"cancel", C::kCancel},
};

constexpr std::string_view kUsage =
    "usage: tolumbra [options] campaign start JOURNAL --receivers FILE [--message TEXT|@FILE]\n"
    "                  [--sender NUMBER] [--batch N] [--parallel K] [--rate R]\n"
    "                  [--skip-bad-rows] [--final-statuses LIST] [--region CODE]\n"
    "                  [--max-length N] [--give-up-after SECONDS] [--at TIME]\n"
    "                  [--exclude FILE]... [--separator CHAR] [--sheet NAME]\n"
    "                  [--receiver-column NAME] [--allow-empty-fields]\n"
    "                  [--price-per-part RIALS] [--allow-short-credit] [apikey=KEY|@FILE|-]\n"
    "       tolumbra [options] campaign start [JOURNAL] --dry-run --receivers FILE ...\n"
    "       tolumbra [options] campaign resume JOURNAL [--resend-uncertain] [--retarget URL]\n"
    "                  [--batch N] [--parallel K] [--rate R] [--give-up-after SECONDS]\n"
    "                  [apikey=...]\n"
    "       tolumbra [options] campaign track JOURNAL [--every SECONDS] [--for SECONDS]\n"
    "                  [--retarget URL] [apikey=...]\n"
    "       tolumbra [options] campaign report JOURNAL [--csv] [--xlsx FILE]\n"
    "       tolumbra campaign settle JOURNAL [--sent LINES|all] [--resend LINES|all]\n"
    "       tolumbra [options] campaign cancel JOURNAL [apikey=...]\n"
    "\n"
    "The journal (an SQLite file) holds the settings and every row's state; the API key\n"
    "is never stored in it and comes as for any call (apikey=... or TOLUMBRA_APIKEY).\n"
    "A batch is committed as in flight before its request leaves. Rows of a call that\n"
    "failed before its request was sent stay pending; rows of a call whose request may\n"
    "have reached the service are uncertain and are not sent again by resume unless\n"
    "--resend-uncertain says so, or 'campaign settle' settles them. Ctrl-C lets the\n"
    "calls in flight finish and stops.\n"
    "\n"
    "The start records the campaign's target (service URL, description or endpoint,\n"
    "service, port, namespace) in the journal; resume and track use it and refuse an\n"
    "option that names another one, unless --retarget URL moves the campaign.\n"
    "LINES is a comma list of line numbers and ranges, e.g. 3,7,10-20.\n"
    "\n"
    "{column} in --message is the row's value in that column, {{ and }} are braces.\n"
    "The receivers file is CSV or an Excel workbook (.xlsx, its first sheet or\n"
    "--sheet's), whose row numbers stand for lines. A CSV file's separator (comma,\n"
    "semicolon or tab) is found from the header line. A dry run reads and checks\n"
    "the file as a start does, sends and writes nothing, and prints the rows, the\n"
    "SMS parts, the credit and, with a price, the cost. TIME is ISO 8601\n"
    "(2027-03-01T09:30:00+03:30, ...Z) or YYYY-MM-DD HH:MM in the local time zone.\n"
    "Cancel cancels the pending rows and, for a scheduled campaign, asks the service\n"
    "to take back what it accepted.\n";

}  // namespace

std::span<const CampaignCommandSpec> CampaignCommands() { return kCommands; }

std::span<const CampaignOption> CampaignOptions() {
  static const CampaignOption kOptions[] = {
      {"--receivers", "FILE",
       "CSV or Excel workbook (.xlsx) with a header row: receiver, optionally message, sender",
       &L::receivers, {C::kStart}, std::nullopt},
      {"--message", "TEXT", "the text for every row without its own (@FILE reads it from FILE)",
       &L::message, {C::kStart}, std::nullopt},
      {"--sender", "NUMBER", "the sender for every row without its own", &L::sender,
       {C::kStart}, std::nullopt},
      {"--batch", "N",
       WithDefault("receivers per SendArrayByApikey call", limits::kDefaultBatch), &L::batch,
       {C::kStart, C::kResume}, Whole(limits::kBatch)},
      {"--parallel", "K",
       WithDefault("calls at once, each on its own connection", limits::kDefaultParallel),
       &L::parallel, {C::kStart, C::kResume}, Whole(limits::kParallel)},
      {"--rate", "R", "at most R messages per second (default: no limit)", &L::rate,
       {C::kStart, C::kResume}, Any(limits::kRate)},
      {"--skip-bad-rows", "", "send the good rows, keeping bad ones as skipped", &L::skipBadRows,
       {C::kStart}, std::nullopt},
      {"--final-statuses", "LIST",
       "delivery statuses no longer followed by track (default " +
           StatusListText(limits::kDefaultFinalStatuses) + ")",
       &L::finalStatuses, {C::kStart}, std::nullopt, ReadStatuses},
      {"--resend-uncertain", "", "send uncertain rows again (they may arrive twice)",
       &L::resendUncertain, {C::kResume}, std::nullopt},
      {"--every", "SECONDS",
       WithDefault("seconds between status rounds", limits::kDefaultTrackEverySeconds),
       &L::every, {C::kTrack}, Any(limits::kTrackEverySeconds)},
      {"--for", "SECONDS",
       WithDefault("stop following after this long", limits::kDefaultTrackForSeconds),
       &L::forSeconds, {C::kTrack}, Any(limits::kTrackForSeconds)},
      {"--region", "CODE",
       "the country whose numbering plan reads receivers written without a country code "
       "(default " + std::string(limits::kDefaultRegion) + ")",
       &L::region, {C::kStart}, std::nullopt},
      {"--max-length", "N",
       WithDefault("a text longer than N characters is a bad row", limits::kDefaultMaxLength),
       &L::maxLength, {C::kStart}, Whole(limits::kMaxLength)},
      {"--give-up-after", "SECONDS",
       WithDefault("how long a busy service may refuse every call at one message per call "
                   "before the campaign stops",
                   limits::kDefaultGiveUpAfterSeconds),
       &L::giveUpAfter, {C::kStart, C::kResume}, Any(limits::kGiveUpAfterSeconds)},
      {"--retarget", "URL",
       "move the campaign to the service at URL (recorded in the journal's history)",
       &L::retarget, {C::kResume, C::kTrack}, std::nullopt},
      {"--sent", "LINES|all", "mark these uncertain rows as sent (checked on the service's panel)",
       &L::settleSent, {C::kSettle}, std::nullopt, ReadSent},
      {"--resend", "LINES|all", "queue these uncertain rows to be sent once more",
       &L::settleResend, {C::kSettle}, std::nullopt, ReadResend},
      {"--csv", "",
       "one CSV line per row; a cell starting with = + - @, a tab or a carriage return gets a "
       "leading apostrophe, so that a spreadsheet shows it as text",
       &L::csv, {C::kReport}, std::nullopt},
      {"--xlsx", "FILE", "write every row, in the columns of --csv, to the Excel workbook FILE",
       &L::xlsx, {C::kReport}, std::nullopt},
      {"--dry-run", "",
       "read and check the receivers and print rows, parts, credit and cost; send nothing, "
       "write nothing (JOURNAL may be left out)",
       &L::dryRun, {C::kStart}, std::nullopt},
      {"--price-per-part", "RIALS",
       "what one SMS part costs: the dry run and the report show the cost, and the start "
       "refuses when the credit does not cover it",
       &L::pricePerPart, {C::kStart}, Whole(limits::kPricePerPart)},
      {"--allow-short-credit", "", "start even when the credit does not cover the cost",
       &L::allowShortCredit, {C::kStart}, std::nullopt},
      {"--at", "TIME", "deliver at TIME (every call carries it as unixdate)", &L::at,
       {C::kStart}, std::nullopt},
      {"--exclude", "FILE",
       "leave out the receivers of this opt-out list (one number per line, or CSV or a "
       "workbook with a receiver column); may be given more than once",
       &L::exclude, {C::kStart}, std::nullopt},
      {"--separator", "CHAR",
       "the receivers file's separator: ',', ';' or a tab (default: found from the header)",
       &L::separator, {C::kStart}, std::nullopt, ReadSeparator},
      {"--sheet", "NAME", "the workbook's sheet that holds the receivers (default: the first)",
       &L::sheet, {C::kStart}, std::nullopt},
      {"--receiver-column", "NAME",
       "the header's column that holds the receivers when none is named receiver",
       &L::receiverColumn, {C::kStart}, std::nullopt},
      {"--allow-empty-fields", "", "a {column} whose cell is empty fills in empty (else a bad row)",
       &L::allowEmptyFields, {C::kStart}, std::nullopt},
      {"--allow-any-number", "",
       "send to any number the phone library calls possible (default: valid mobile numbers)",
       &L::allowAnyNumber, {C::kStart}, std::nullopt},
  };
  return kOptions;
}

std::string_view CampaignUsage() { return kUsage; }

}  // namespace tolumbra::cli
