#pragma once

// Reads a description location into memory: an http or https address with
// one GET on the loader's own transport, anything else as a file path.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "transport/http_req_resp.h"

namespace tolumbra {

class TStreamLoader final {
 public:
  TStreamLoader();
  ~TStreamLoader();
  TStreamLoader(const TStreamLoader&) = delete;
  TStreamLoader& operator=(const TStreamLoader&) = delete;

  std::string Proxy, UserName, Password;
  // Every limit of a fetch; zero keeps those of the loader's transport.
  std::chrono::milliseconds Timeout{0};

  // The bytes at `location` (blanks and control characters around it are
  // ignored). Fails with the inner failure: the transport's errors,
  // "Cannot open file "%s". %s". With `remoteOnly` a location that is not an
  // http or https address fails with the transport's invalid-URL message and
  // no file is opened.
  std::string Load(const std::string& location, bool remoteOnly = false);

  // Made when first needed: a proxy in direct mode never fetches. Its
  // MaxResponseSize holds for files too.
  THTTPReqResp& Transport();

 private:
  std::string Fetch(const std::string& url);
  std::unique_ptr<THTTPReqResp> transport_;
};

// True when the (trimmed) location begins with "http://" or "https://",
// letter case ignored.
bool IsHttpLocation(std::string_view location) noexcept;
// True when it begins with "https://".
bool IsHttpsLocation(std::string_view location) noexcept;

// The bytes of a regular file of at most `maxSize` bytes, or
// "Cannot open file "%s". %s" with its absolute path.
std::string ReadFileBytes(const std::string& path, size_t maxSize);

}  // namespace tolumbra
