#include "wsdl/import_location.h"

#include <filesystem>

#include "platform/trim.h"
#include "platform/url_reference.h"
#include "wsdl/stream_loader.h"

namespace tolumbra::wsdl {

namespace {

bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A reference with a scheme of its own ("file:", "ftp:", "c:") is absolute.
bool HasScheme(std::string_view reference) noexcept {
  if (reference.empty() || !IsAsciiLetter(reference[0])) return false;
  for (size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') return true;
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string ResolveImportLocation(std::string_view importingLocation, std::string_view importLocation) {
  const std::string_view base = Trim(importingLocation);
  const std::string_view reference = Trim(importLocation);
  if (reference.empty() || reference[0] == '#') return std::string(base);

  if (IsHttpLocation(base)) {
    // Absolute references are kept as written; the loader refuses any that
    // is not http or https for a document that came over the network.
    if (HasScheme(reference)) return std::string(reference);
    if (auto resolved = ResolveUrlReference(base, reference)) return *resolved;
    return std::string(reference);
  }

  if (IsHttpLocation(reference) || reference[0] == '/') return std::string(reference);
  const std::filesystem::path folder = std::filesystem::path(base).parent_path();
  if (folder.empty()) return std::string(reference);
  return (folder / std::filesystem::path(reference)).string();
}

std::string ImportChainKey(std::string_view location) {
  const std::string_view trimmed = Trim(location);
  if (IsHttpLocation(trimmed)) {
    if (auto normal = ResolveUrlReference(trimmed, trimmed)) return *normal;
    return std::string(trimmed);
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(trimmed), error);
  if (error) absolute = std::filesystem::path(trimmed);
  return absolute.lexically_normal().string();
}

}  // namespace tolumbra::wsdl
