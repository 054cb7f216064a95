#pragma once

// Zip archives made and read part by part with libzip, for the workbook
// tests: a workbook's parts are written here as the test gives them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolumbra::testing {

using ZipParts = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Writes `parts` (deflated, in order) as the archive at `path`.
void WriteZip(const std::string& path, const ZipParts& parts);

// The bytes of the part `name` of the archive at `path`.
std::string ReadZipPart(const std::string& path, const std::string& name);

// Rewrites the uncompressed size that the archive's local and central
// headers give for `name`, leaving its data as it is.
void ClaimUncompressedSize(const std::string& path, const std::string& name, uint32_t size);

}  // namespace tolumbra::testing
