#include "platform/http_url.h"

#include <curl/curl.h>

#include <memory>

namespace tolumbra::http {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::optional<ParsedUrl> Split(std::string_view url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) return std::nullopt;
  const std::string text(url);
  // The parser's default refuses addresses without a scheme: "cannot be split".
  // The path is kept as written: "." and ".." segments are the server's to read.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  ParsedUrl out;
  auto scheme = Part(u.get(), CURLUPART_SCHEME);
  auto host = Part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  // The parser forgives one, two or three slashes after the scheme and takes
  // the first path segment of "https:///name/x" as the host. An address
  // names its host right after "//", or it names none.
  const std::string_view rest = std::string_view(text).substr(scheme->size() + 1);
  if (!rest.starts_with("//") || rest.substr(2).starts_with('/') || rest.substr(2).starts_with('\\'))
    return std::nullopt;
  out.scheme = *scheme;
  out.host = *host;
  if (auto port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    const unsigned long n = std::stoul(*port);
    if (n == 0 || n > 65535) return std::nullopt;
    out.port = static_cast<uint16_t>(n);
  }
  // A host written with percent escapes is decoded only after the parser has
  // read numeric addresses ("0%31.0.0.1" gives "01.0.0.1", which it reads as
  // 1.0.0.1 when it meets it again). Split the host once more, so the parts
  // name the host a request to them reaches.
  for (int round = 0; text.find('%') != std::string::npos; ++round) {
    std::unique_ptr<CURLU, UrlFree> again(curl_url());
    const std::string authority = out.scheme + "://" + out.host + "/";
    if (!again || round == 3 ||
        curl_url_set(again.get(), CURLUPART_URL, authority.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
      return std::nullopt;
    auto canonical = Part(again.get(), CURLUPART_HOST);
    if (!canonical || canonical->empty()) return std::nullopt;
    if (*canonical == out.host) break;
    out.host = *canonical;
  }
  out.target = Part(u.get(), CURLUPART_PATH).value_or(std::string());
  if (out.target.empty()) out.target.push_back('/');
  if (auto query = Part(u.get(), CURLUPART_QUERY)) out.target.append(1, '?').append(*query);
  return out;
}

}  // namespace

std::optional<UrlCredentials> ParseUrlCredentials(std::string_view url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  const std::string text(url);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto user = Part(u.get(), CURLUPART_USER);
  auto password = Part(u.get(), CURLUPART_PASSWORD);
  if (!user && !password) return std::nullopt;
  return UrlCredentials{user.value_or(""), password.value_or("")};
}

std::optional<ParsedUrl> ParseUrl(std::string_view url) { return Split(url); }

}  // namespace tolumbra::http
