#pragma once

// The platform's SQLite and file-lock layers speak of a file by its path
// ("PATH: database is locked"); the operator is told which journal it is.

#include <string>
#include <utility>

#include "platform/exception.h"

namespace tolumbra::campaign {

// Runs `work`; an error about the file at `journal` comes out as "Journal
// PATH: reason", others as they are.
template <typename Work>
decltype(auto) InJournalWords(const std::string& journal, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const Exception& e) {
    const std::string_view message = e.what();
    if (!message.starts_with(journal + ": ")) throw;
    throw Exception("Journal " + std::string(message));
  }
}

}  // namespace tolumbra::campaign
