/*
 * Holds the campaign's subcommands and its usage text as constant data, and gives each command its
 * blank arguments. The table ties the word typed on the command line to a CampaignCommand, and
 * BlankArgs turns that value into the argument type of the command. Nothing here parses or changes
 * state, so the functions can be called in any order.
 */
#include "cli/campaign_line.h"

#include <string_view>

namespace tolumbra::cli {

namespace {

using C = CampaignCommand;

// A new command needs a row here, a case in BlankArgs and its lines in kUsage; nothing in this
// table ties the three together.
constexpr CampaignCommandSpec kCommands[] = {
    {"start", C::kStart},   {"resume", C::kResume}, {"track", C::kTrack},
    {"report", C::kReport}, {"settle", C::kSettle}, {"cancel", C::kCancel},
};

// Adjacent literals are joined into one string with nothing between them, so each line must carry
// its own \n. The apikey forms match those in PrepareCampaignCall's missing key message; change
// them together.
constexpr std::string_view kUsage =
    "usage: tolumbra [options] campaign start JOURNAL --receivers FILE [--message TEXT|@FILE]\n"
    "                  [--sender NUMBER] [--batch N] [--parallel K] [--rate R]\n"
    "                  [--skip-bad-rows] [--final-statuses LIST] [--region CODE]\n"
    "                  [--max-length N] [--give-up-after SECONDS] [--at TIME]\n"
    "                  [--exclude FILE]... [--separator CHAR] [--sheet NAME]\n"
    "                  [--receiver-column NAME] [--allow-empty-fields] [--allow-any-number]\n"
    "                  [--price-per-part RIALS] [--allow-short-credit] [--bad-rows FILE]\n"
    "                  [--dump FILE] [apikey=KEY|@FILE|-]\n"
    "       tolumbra [options] campaign start [JOURNAL] --dry-run --receivers FILE ...\n"
    "                  [--preview N]\n"
    "       tolumbra [options] campaign resume JOURNAL [--resend-uncertain] [--retarget URL]\n"
    "                  [--batch N] [--parallel K] [--rate R] [--give-up-after SECONDS]\n"
    "                  [--dump FILE] [apikey=...]\n"
    "       tolumbra [options] campaign track JOURNAL [--every SECONDS] [--for SECONDS]\n"
    "                  [--retarget URL] [--dump FILE] [apikey=...]\n"
    "       tolumbra [options] campaign report JOURNAL [--rows] [--state STATE[,STATE]]\n"
    "                  [--csv | --csv-for-spreadsheet | --json | --jsonl] [--xlsx FILE]\n"
    "                  [--dump FILE]\n"
    "       tolumbra campaign settle JOURNAL [--sent LINES|all] [--resend LINES|all]\n"
    "       tolumbra [options] campaign cancel JOURNAL [--dump FILE] [apikey=...]\n"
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

// The span takes its length from the array, so a new row needs no count changed. The array lives
// as long as the program, and so the span stays valid.
std::span<const CampaignCommandSpec> CampaignCommands() { return kCommands; }

// The switch has no default, which lets a compiler warn when a new command lacks a case. kCancel
// breaks out to the last return, so that every path returns a value; a value outside the
// enumeration would also get CancelArgs.
CampaignArgs BlankArgs(CampaignCommand command) {
  switch (command) {
    case C::kStart: return StartArgs();
    case C::kResume: return ResumeArgs();
    case C::kTrack: return TrackArgs();
    case C::kReport: return ReportArgs();
    case C::kSettle: return SettleArgs();
    case C::kCancel: break;
  }
  return CancelArgs();
}

// The view points at a string literal, so callers may keep it.
std::string_view CampaignUsage() { return kUsage; }

}  // namespace tolumbra::cli
