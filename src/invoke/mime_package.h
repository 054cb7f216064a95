#pragma once

#include <string_view>

namespace tolumbra {

// The SOAP part of a multipart/related package: the part whose Content-ID the
// content type's "start" parameter names, else the first part. Returns the
// part's body, or the whole package when it holds no delimited part.
std::string_view SoapPartOfPackage(std::string_view package, std::string_view boundary,
                                   std::string_view contentType);

}  // namespace tolumbra
