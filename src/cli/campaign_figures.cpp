/*
 * Formats a campaign's figures for the operator, as aligned text or as one JSON document. During
 * an import BadRowOutput takes the bad rows one at a time, counts them in a tally and copies them
 * to an optional CSV file; its Finish then closes the file and prints the summary. WriteDryRun
 * reads that tally's groups together with the import result and the credit verdict. Receivers,
 * senders, texts and reasons come from outside, so they pass through PrintableText or
 * JsonJournalText before they are written.
 */
#include "cli/campaign_figures.h"

#include <cerrno>
#include <cstring>
#include <iomanip>

#include "cli/json_output.h"
#include "cli/campaign_report.h"
#include "cli/printable_text.h"
#include "platform/csv_writer.h"
#include "platform/exception.h"
#include "cli/shown_time.h"

namespace tolumbra::cli {

namespace {

// "3 in total: 2 texts of 1 part, 1 of 2 parts"
std::string PartsText(const campaign::ImportResult& r) {
  // With r.parts 16 and r.byParts {1: 1, 3: 5} this gives "16 in total: 1 text of 1 part, 5 of 3
  // parts". An empty map leaves just "0 in total", without a colon.
  std::string text = std::to_string(r.parts) + " in total";
  bool first = true;
  for (const auto& [parts, rows] : r.byParts) {
    text += first ? ": " : ", ";
    // Only the first group carries the noun, in the singular or plural by its row count; later
    // groups rely on it.
    text += std::to_string(rows) + (first ? (rows == 1 ? " text" : " texts") : "") + " of " +
            std::to_string(parts) + (parts == 1 ? " part" : " parts");
    first = false;
  }
  return text;
}

void Line(std::ostream& out, std::string_view name, const std::string& value) {
  // setw pads only the name, to 10 columns, but std::left would stay set on the stream, hence the
  // std::right before the value.
  out << "  " << std::left << std::setw(10) << name << std::right << value << '\n';
}

Json BadRowJson(const campaign::BadRow& row) {
  return {{"line", row.line},
          {"receiver", JsonJournalText(row.receiver)},
          {"kind", std::string(campaign::BadRowKindName(row.kind))},
          {"reason", JsonJournalText(row.reason)}};
}

// "a third", "part 12": the part a text would grow into.
std::string NextPart(int64_t n) {
  static constexpr std::string_view kWords[] = {"second", "third",  "fourth", "fifth", "sixth",
                                                "seventh", "eighth", "ninth",  "tenth"};
  // The words start at the second part, so n = 2 takes index 0 and n = 10 takes index 8, "tenth";
  // 11 becomes "part 11". The lower bound keeps the index from going negative.
  if (n >= 2 && n - 2 < static_cast<int64_t>(std::size(kWords)))
    return "a " + std::string(kWords[n - 2]);
  return "part " + std::to_string(n);
}

// "1 part, GSM 7-bit, 152 of 160 characters: 8 more fit in one part";
// "2 parts, UCS-2, 114 characters: 20 characters to a third". Characters
// are the units sent: an extension character of the GSM alphabet is two.
std::string PartsFigure(const campaign::PreviewRow& row) {
  const SmsParts& p = row.parts;
  const std::string encoding = p.gsm ? "GSM 7-bit" : "UCS-2";
  // The limit of a single part is worked out as units plus room, not written as a constant, so it
  // suits both encodings: 152 + 8 = 160 for GSM 7-bit, 60 + 10 = 70 for UCS-2. With more parts,
  // room is instead the distance to the next part.
  if (p.parts == 1)
    return "1 part, " + encoding + ", " + std::to_string(p.units) + " of " +
           std::to_string(p.units + row.room) + " characters: " + std::to_string(row.room) +
           " more fit in one part";
  return std::to_string(p.parts) + " parts, " + encoding + ", " + std::to_string(p.units) +
         " characters: " + std::to_string(row.room) + " characters to " +
         NextPart(p.parts + 1);
}

void WritePreview(const std::vector<campaign::PreviewRow>& preview, std::ostream& out) {
  if (preview.empty()) return;
  out << "First " << preview.size() << (preview.size() == 1 ? " text" : " texts")
      << " to send:\n";
  for (const campaign::PreviewRow& row : preview) {
    out << "  line " << row.line << " to " << PrintableText(row.receiver);
    if (row.sender) out << " from " << PrintableText(*row.sender);
    out << ": " << PartsFigure(row) << "\n    " << PrintableText(row.text) << '\n';
  }
}

}  // namespace

// The file is opened and emptied at once, so a path that cannot be written fails before any row is
// added. Binary mode keeps the \r\n line ends as they are on Windows.
BadRowOutput::BadRowOutput(std::string receivers, std::optional<std::string> file)
    : receivers_(std::move(receivers)), file_(std::move(file)) {
  if (!file_) return;
  csv_.open(*file_, std::ios::binary | std::ios::trunc);
  if (!csv_) throw Exception(*file_ + ": " + std::strerror(errno), ErrorKind::kFile, *file_);
  csv_ << "line,receiver,kind,reason\r\n";
}

// The tally counts the row whether or not a file is named. A failed write is not reported here:
// the stream keeps its error state, and Finish tests it.
void BadRowOutput::Add(const campaign::BadRow& row) {
  tally_.Add(row);
  if (!file_) return;
  csv_ << row.line << ',' << csv::TextField(PrintableText(row.receiver)) << ','
       << campaign::BadRowKindName(row.kind) << ',' << csv::TextField(PrintableText(row.reason))
       << "\r\n";
}

// Must follow the last Add: a row added later reaches neither the closed file nor the printed
// summary.
void BadRowOutput::Finish(std::ostream& err) {
  if (finished_) return;
  // Set before the work, so a second call does nothing even if the first one threw.
  finished_ = true;
  if (file_) {
    // Closing flushes what is still buffered, so the test after it catches a failure of any
    // earlier write as well as of the flush.
    csv_.close();
    if (!csv_) throw Exception(*file_ + ": the bad rows could not be written", ErrorKind::kFile,
                               *file_);
  }
  // With no bad rows nothing is printed; a named file then holds just its header line.
  if (tally_.Total() == 0) return;
  // "FILE: 6 bad rows: 3 not a number, 2 duplicate, 1 empty receiver", then
  // the first rows of each kind in the "FILE line N: reason" form.
  const std::string where = PrintableText(receivers_);
  const auto groups = tally_.Groups();
  err << "tolumbra: " << where << ": " << tally_.Total()
      << (tally_.Total() == 1 ? " bad row" : " bad rows");
  for (size_t i = 0; i < groups.size(); ++i)
    err << (i == 0 ? ": " : ", ") << groups[i].count << ' '
        << campaign::BadRowKindLabel(groups[i].kind);
  err << '\n';
  for (const auto& group : groups)
    for (const campaign::BadRow& row : group.first)
      err << "tolumbra: " << where << " line " << row.line << ": " << PrintableText(row.reason)
          << '\n';
  // The tally keeps only some rows of each kind. With 50 bad rows and 15 kept, the line tells of
  // 35 more and where to find them.
  if (const int64_t more = tally_.Total() - tally_.Kept(); more > 0)
    err << "tolumbra: ... and " << more << " more: "
        << (file_ ? "every bad row is in " + PrintableText(*file_)
                  : std::string("--bad-rows FILE lists them all"))
        << '\n';
}

// Meant for a verdict that has a price and a cost; a missing one would be printed as 0 Rials.
std::string ShortCreditText(const CreditVerdict& credit) {
  return "the campaign's " + std::to_string(credit.parts) + " parts at " +
         std::to_string(credit.pricePerPart.value_or(0)) + " Rials cost " +
         std::to_string(credit.Cost().value_or(0)) + " Rials, more than the credit of " +
         std::to_string(credit.credit) + " Rials; nothing was sent (--allow-short-credit sends "
         "all the same)";
}

void WriteDryRun(const std::string& receivers, const campaign::ImportResult& r,
                 const campaign::BadRowTally& bad, const CreditVerdict& credit,
                 std::optional<int64_t> scheduledFor, bool json,
                 std::ostream& out) {
  // Duplicates are not subtracted, as they are part of the bad rows. With 100 rows, 5 bad (2 of
  // them duplicates) and 10 excluded, 85 are to be sent.
  const int64_t toSend = r.rows - r.bad - r.excluded;
  if (json) {
    Json doc;
    doc["rows"] = r.rows;
    doc["to_send"] = toSend;
    doc["bad"] = r.bad;
    doc["duplicates"] = r.duplicates;
    doc["excluded"] = r.excluded;
    doc["parts"] = r.parts;
    Json byParts = Json::object();
    // JSON object keys are strings, so the part count is turned into text: 2 texts of 1 part
    // become "1": 2.
    for (const auto& [parts, rows] : r.byParts) byParts[std::to_string(parts)] = rows;
    doc["texts_by_parts"] = byParts;
    doc["credit"] = credit.credit;
    doc["price_per_part"] = credit.pricePerPart ? Json(*credit.pricePerPart) : Json();
    doc["cost"] = credit.Cost() ? Json(*credit.Cost()) : Json();
    // Null without a cost, so a reader can tell "not known" from "not covered".
    doc["covered"] = credit.Cost() ? Json(credit.Covers()) : Json();
    doc["scheduled_for"] = scheduledFor ? Json(TimeText(scheduledFor)) : Json();
    // One pass over the groups fills both: the count of each kind, and the kept rows of all kinds
    // in a single flat array.
    Json kinds = Json::object();
    Json first = Json::array();
    for (const auto& group : bad.Groups()) {
      kinds[std::string(campaign::BadRowKindName(group.kind))] = group.count;
      for (const campaign::BadRow& row : group.first) first.push_back(BadRowJson(row));
    }
    doc["bad_by_kind"] = kinds;
    doc["bad_rows_shown"] = first;
    Json preview = Json::array();
    for (const campaign::PreviewRow& row : r.preview)
      preview.push_back({{"line", row.line},
                         {"receiver", JsonJournalText(row.receiver)},
                         {"sender", row.sender ? Json(JsonJournalText(*row.sender)) : Json()},
                         {"text", JsonJournalText(row.text)},
                         {"parts", row.parts.parts},
                         {"encoding", row.parts.gsm ? "gsm7" : "ucs2"},
                         {"units", row.parts.units},
                         {"room", row.room}});
    doc["preview"] = preview;
    WriteJsonLine(out, doc);
    return;
  }
  out << "Dry run of " << PrintableText(receivers) << ": nothing was sent or written\n";
  Line(out, "rows", std::to_string(r.rows));
  Line(out, "to send", std::to_string(toSend));
  Line(out, "bad", std::to_string(r.bad) + " (" + std::to_string(r.duplicates) + " duplicates)");
  Line(out, "excluded", std::to_string(r.excluded));
  Line(out, "parts", PartsText(r));
  Line(out, "credit", std::to_string(credit.credit) + " Rials");
  if (scheduledFor)
    Line(out, "schedule",
         LocalTimeText(*scheduledFor) + " (unixdate " + std::to_string(*scheduledFor) + ")");
  // Without a cost the line is left out, where the JSON form has null. A cost of 5000 against a
  // credit of 3200 reads "short by 1800".
  if (const auto cost = credit.Cost())
    Line(out, "cost",
         std::to_string(*cost) + " Rials at " + std::to_string(*credit.pricePerPart) +
             " a part: " +
             (credit.Covers() ? std::string("the credit covers it")
                              : "the credit does not cover it (short by " +
                                    std::to_string(*cost - credit.credit) + ")"));
  WritePreview(r.preview, out);
}

// The stop reason appears only in the JSON form.
void WriteCancel(const campaign::CancelSummary& s, bool json, std::ostream& out) {
  if (json) {
    Json doc;
    doc["pending_cancelled"] = s.pendingCancelled;
    doc["asked"] = s.asked;
    doc["taken_back"] = s.takenBack;
    doc["kept"] = s.kept;
    doc["stopped"] = s.stopReason.empty() ? Json() : Json(JsonMessage(s.stopReason));
    WriteJsonLine(out, doc);
    return;
  }
  out << s.pendingCancelled << " pending rows cancelled";
  // Left out when the service was asked nothing. With 5 asked, 3 taken back and 2 kept, the line
  // ends "3 taken back and 2 not" and points to the report for the reasons.
  if (s.asked > 0)
    out << "; of " << s.asked << " messages the service had accepted, " << s.takenBack
        << " taken back and " << s.kept
        << (s.kept > 0 ? " not ('campaign report' says why)" : " not");
  out << '\n';
}

}  // namespace tolumbra::cli
