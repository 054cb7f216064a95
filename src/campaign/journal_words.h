#pragma once

// The platform's SQLite and file-lock layers speak of a file by its path
// ("PATH: database is locked"); the operator is told which journal it is.

#include <string>
#include <utility>

#include "platform/exception.h"

namespace tolumbra::campaign {

// Runs `work`; an error about the file at `journal` (of kind kFile or
// kDatabase) comes out as "Journal PATH: reason", others as they are. The
// error is reworded in place, so its class and flags travel on.
template <typename Work>
decltype(auto) InJournalWords(const std::string& journal, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (Exception& e) {
    const bool aboutFile = e.Kind() == ErrorKind::kFile || e.Kind() == ErrorKind::kDatabase;
    if (aboutFile && e.Path() == journal) e.SetMessage("Journal " + e.Message());
    throw;
  }
}

}  // namespace tolumbra::campaign
