/*
 * Turns a location string into bytes in memory. Load trims the location and picks the path: Fetch
 * for http and https addresses, or for everything when remoteOnly is set, and ReadFileBytes for
 * the rest. Both paths go through Transport, since a file read takes its size limit from there.
 */
#include "wsdl/stream_loader.h"

#include <filesystem>

#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/file_read.h"
#include "platform/trim.h"

namespace tolumbra {

namespace {

// Resolving the absolute path can itself fail; the message then names the path as given, so the
// reason in `why` still reaches the caller.
[[noreturn]] void FailToOpen(const std::string& path, const std::string& why) {
  std::string absolute;
  try {
    absolute = std::filesystem::absolute(path).string();
  } catch (const std::filesystem::filesystem_error&) {
    absolute = path;
  }
  throw Exception("Cannot open file \"" + absolute + "\". " + why);
}

}  // namespace

bool IsHttpLocation(std::string_view location) noexcept {
  const std::string_view trimmed = Trim(location);
  return StartsWithIgnoringAsciiCase(trimmed, "http://") || StartsWithIgnoringAsciiCase(trimmed, "https://");
}

bool IsHttpsLocation(std::string_view location) noexcept {
  return StartsWithIgnoringAsciiCase(Trim(location), "https://");
}

std::string ReadFileBytes(const std::string& path, size_t maxSize) {
  try {
    return ReadRegularFile(path, maxSize);
  } catch (const FileReadError& e) {
    FailToOpen(path, e.what());
  }
}

TStreamLoader::TStreamLoader() = default;
TStreamLoader::~TStreamLoader() = default;

THTTPReqResp& TStreamLoader::Transport() {
  if (!transport_) transport_ = std::make_unique<THTTPReqResp>();
  return *transport_;
}

std::string TStreamLoader::Load(const std::string& location, bool remoteOnly) {
  const std::string trimmed(Trim(location));
  if (remoteOnly || IsHttpLocation(trimmed)) return Fetch(trimmed);
  return ReadFileBytes(trimmed, Transport().MaxResponseSize);
}

std::string TStreamLoader::Fetch(const std::string& url) {
  // Splitting refuses every scheme but http and https, so a remote-only
  // location naming a file fails here, before anything is opened.
  THTTPReqResp& transport = Transport();
  transport.SetURL(url);
  // Copied on every fetch, so a change to the loader's public settings takes effect at the next
  // Load.
  transport.SetUserName(UserName);
  transport.SetPassword(Password);
  transport.SetProxy(Proxy);
  // The transport outlives the fetch, so limits set here stay on it for later fetches made with a
  // zero Timeout.
  if (Timeout > std::chrono::milliseconds::zero()) {
    transport.ConnectTimeout = Timeout;
    transport.SendTimeout = Timeout;
    transport.ReceiveTimeout = Timeout;
    transport.TotalTimeout = Timeout;
  }
  std::string bytes;
  transport.Get(bytes);
  return bytes;
}

}  // namespace tolumbra
