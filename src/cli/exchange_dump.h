#pragma once

// What --dump shows of one HTTP exchange: a label line, the method and
// URL, the request's head and body, the answer's head and body, and the
// time taken or the failure, secrets masked and controls escaped. Each
// exchange is made whole, so that it is written in one piece.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/secret_mask.h"
#include "service/service_options.h"

namespace tolumbra::cli {

// Header lines shown as "Name: ********" whatever they hold.
bool IsSecretHeader(std::string_view line);

// `label` names the exchange: the operation of a POST, "description" for a
// GET. With `pretty` well-formed XML bodies are indented.
std::string DumpExchange(const ServiceExchange& exchange, std::string_view label,
                         const SecretMask& mask, bool pretty);

// Where a run's dump goes: `out`, or a file that every worker of a campaign
// appends to, one exchange at a time.
class DumpSink final {
 public:
  explicit DumpSink(std::ostream& out);
  // Opens `path` for appending; fails with a file error.
  explicit DumpSink(const std::string& path);
  ~DumpSink();
  DumpSink(const DumpSink&) = delete;
  DumpSink& operator=(const DumpSink&) = delete;

  // Writes `text` whole: no other exchange's text comes between.
  void Write(const std::string& text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolumbra::cli
