#include "cli/exchange_dump.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "cli/printable_text.h"
#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/xml_indent.h"

namespace tolumbra::cli {

namespace {

constexpr std::string_view kSecretHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie",
                                               "Set-Cookie"};

// A text for the terminal: its lines kept, other controls escaped.
void AppendLines(std::string& out, std::string_view text) {
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    out += PrintableText(text.substr(at, end - at));
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
}

void AppendHead(std::string& out, char mark, const std::vector<std::string>& head,
                const SecretMask& mask) {
  for (const std::string& line : head) {
    out += mark;
    out += ' ';
    if (IsSecretHeader(line))
      out.append(line, 0, line.find(':') + 1).append(" ").append(SecretMask::kMask);
    else
      out += PrintableText(mask.Apply(line));
    out += '\n';
  }
  if (!head.empty()) out.append(1, mark).append("\n");
}

void AppendBody(std::string& out, std::string_view body, const SecretMask& mask, bool pretty) {
  if (body.empty()) return;
  std::string shown = mask.ApplyToDocument(std::string(body));
  if (pretty)
    if (auto indented = xml::Indented(shown)) shown = std::move(*indented);
  AppendLines(out, shown);
  if (out.back() != '\n') out += '\n';
}

std::string Milliseconds(std::chrono::microseconds elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(elapsed.count()) / 1000.0);
  return text;
}

}  // namespace

bool IsSecretHeader(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  for (std::string_view secret : kSecretHeaders)
    if (EqualsIgnoringAsciiCase(name, secret)) return true;
  return false;
}

std::string DumpExchange(const ServiceExchange& exchange, std::string_view label,
                         const SecretMask& mask, bool pretty) {
  // An address from a description may carry credentials the run never saw.
  SecretMask masked = mask;
  masked.AddAddress(exchange.url);
  std::string out = "--- request " + std::string(label) + " ---\n";
  out.append(exchange.method).append(" ").append(PrintableText(masked.Apply(std::string(exchange.url))));
  out += '\n';
  // A request that never left shows no body: the dump shows what was sent.
  AppendHead(out, '>', exchange.requestHead, masked);
  if (!exchange.requestHead.empty()) AppendBody(out, exchange.requestBody, masked, pretty);
  out += "--- response " + std::string(label) + " ---\n";
  AppendHead(out, '<', exchange.responseHead, masked);
  AppendBody(out, exchange.responseBody, masked, pretty);
  if (exchange.failure) {
    std::string message;
    try {
      std::rethrow_exception(exchange.failure);
    } catch (const std::exception& e) {
      message = e.what();
    }
    out += "--- failed after " + Milliseconds(exchange.elapsed) + ": " +
           PrintableText(masked.Apply(message)) + " ---\n";
  } else {
    out += "--- " + Milliseconds(exchange.elapsed) + " ---\n";
  }
  return out;
}

struct DumpSink::State {
  std::mutex lock;
  std::ofstream file;
  std::ostream* out = nullptr;
};

DumpSink::DumpSink(std::ostream& out) : state_(std::make_unique<State>()) { state_->out = &out; }

DumpSink::DumpSink(const std::string& path) : state_(std::make_unique<State>()) {
  state_->file.open(path, std::ios::binary | std::ios::app);
  if (!state_->file) throw Exception("Cannot open the dump file " + path, ErrorKind::kFile, path);
  state_->out = &state_->file;
}

DumpSink::~DumpSink() = default;

void DumpSink::Write(const std::string& text) {
  const std::lock_guard guard(state_->lock);
  state_->out->write(text.data(), static_cast<std::streamsize>(text.size()));
  state_->out->flush();
}

}  // namespace tolumbra::cli
