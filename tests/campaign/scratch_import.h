#pragma once

// A receivers file imported in-process onto a fresh journal, with its bad
// rows kept: what the import tests compare.

#include <cstdint>
#include <map>
#include <string>

#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/message_template.h"

namespace tolumbra::campaign {

struct ScratchImport {
  ImportResult result;
  std::map<int64_t, RowReport> rows;
  std::map<int64_t, std::string> bad;  // line -> reason
};

// The file at `path` imported with bad rows kept, onto a fresh journal whose
// message is `message` (a template when it has fields).
inline ScratchImport ImportOntoScratch(const std::string& path, ImportOptions options = {},
                                       const std::string& message = "hello") {
  CampaignSettings settings;
  settings.message = message;
  if (MessageTemplate(message).HasFields()) options.messageTemplate.emplace(message);
  options.keepBadRows = true;
  Journal journal = Journal::CreateScratch(settings, Target{});
  ScratchImport out;
  out.result = ImportReceivers(journal, path, options,
                               [&](const BadRow& b) { out.bad[b.line] = b.reason; });
  journal.ForEachRow([&](const RowReport& r) { out.rows[r.line] = r; });
  return out;
}

}  // namespace tolumbra::campaign
