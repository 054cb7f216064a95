#include "cli/campaign_figures.h"

#include <iomanip>

#include "cli/json_output.h"
#include "cli/campaign_report.h"
#include "cli/printable_text.h"
#include "cli/shown_time.h"

namespace tolumbra::cli {

namespace {

// "3 in total: 2 texts of 1 part, 1 of 2 parts"
std::string PartsText(const campaign::ImportResult& r) {
  std::string text = std::to_string(r.parts) + " in total";
  bool first = true;
  for (const auto& [parts, rows] : r.byParts) {
    text += first ? ": " : ", ";
    text += std::to_string(rows) + (first ? (rows == 1 ? " text" : " texts") : "") + " of " +
            std::to_string(parts) + (parts == 1 ? " part" : " parts");
    first = false;
  }
  return text;
}

void Line(std::ostream& out, std::string_view name, const std::string& value) {
  out << "  " << std::left << std::setw(10) << name << std::right << value << '\n';
}

}  // namespace

std::string ShortCreditText(const CreditVerdict& credit) {
  return "the campaign's " + std::to_string(credit.parts) + " parts at " +
         std::to_string(credit.pricePerPart.value_or(0)) + " Rials cost " +
         std::to_string(credit.Cost().value_or(0)) + " Rials, more than the credit of " +
         std::to_string(credit.credit) + " Rials; nothing was sent (--allow-short-credit sends "
         "all the same)";
}

void WriteDryRun(const std::string& receivers, const campaign::ImportResult& r,
                 const CreditVerdict& credit, std::optional<int64_t> scheduledFor, bool json,
                 std::ostream& out) {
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
    for (const auto& [parts, rows] : r.byParts) byParts[std::to_string(parts)] = rows;
    doc["texts_by_parts"] = byParts;
    doc["credit"] = credit.credit;
    doc["price_per_part"] = credit.pricePerPart ? Json(*credit.pricePerPart) : Json();
    doc["cost"] = credit.Cost() ? Json(*credit.Cost()) : Json();
    doc["covered"] = credit.Cost() ? Json(credit.Covers()) : Json();
    doc["scheduled_for"] = scheduledFor ? Json(TimeText(scheduledFor)) : Json();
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
  if (const auto cost = credit.Cost())
    Line(out, "cost",
         std::to_string(*cost) + " Rials at " + std::to_string(*credit.pricePerPart) +
             " a part: " +
             (credit.Covers() ? std::string("the credit covers it")
                              : "the credit does not cover it (short by " +
                                    std::to_string(*cost - credit.credit) + ")"));
}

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
  if (s.asked > 0)
    out << "; of " << s.asked << " messages the service had accepted, " << s.takenBack
        << " taken back and " << s.kept
        << (s.kept > 0 ? " not ('campaign report' says why)" : " not");
  out << '\n';
}

}  // namespace tolumbra::cli
