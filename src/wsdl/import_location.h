#pragma once

// Where an import of a description points. Imports are resolved against the
// document that names them, and a document that came over the network may
// only import over the network: outside input never picks a local file.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolumbra::wsdl {

// Imports nest at most this deep below the description itself.
inline constexpr int kMaxImportDepth = 8;
// One lookup reaches at most this many imported documents.
inline constexpr size_t kMaxImportedDocuments = 64;

// The location `importLocation` names, read in the document loaded from
// `importingLocation`. Against an http(s) document a relative reference or an
// absolute path is resolved as a link on that host; against a file a relative
// path is taken from the file's folder. An empty reference names the
// importing document itself.
std::string ResolveImportLocation(std::string_view importingLocation, std::string_view importLocation);

// Text that is equal for two spellings of one location (dot segments, scheme
// letter case, relative file paths), for recognising a document met again on
// one chain of imports.
std::string ImportChainKey(std::string_view location);

}  // namespace tolumbra::wsdl
