/*
 * Builds, reads and alters zip files for tests. WriteZip and ReadZipPart go through libzip and
 * turn a failed open, add or close, or a missing part, into std::runtime_error, releasing any open
 * archive first. ClaimUncompressedSize works on the raw bytes instead, so it needs an archive that
 * is already written and closed. The file on disk is all that links the calls.
 */
#include "zip_parts.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace tolumbra::testing {

void WriteZip(const std::string& path, const ZipParts& parts) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open failed: " + std::to_string(code));
  for (const auto& [name, bytes] : parts) {
    // The buffer is read by zip_close; `parts` outlives it.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes the source over only when it succeeds, so a refused one must be freed
      // here.
      if (source) zip_source_free(source);
      // The text belongs to the archive, so it is copied before zip_discard frees it.
      const std::string reason = zip_strerror(archive);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed: " + reason);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(archive) != 0) {
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("zip_close failed: " + reason);
  }
}

std::string ReadZipPart(const std::string& path, const std::string& name) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) throw std::runtime_error("zip_open failed: " + std::to_string(code));
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  std::string bytes;
  if (file) {
    char piece[4096];
    zip_int64_t count;
    while ((count = zip_fread(file, piece, sizeof piece)) > 0)
      bytes.append(piece, static_cast<size_t>(count));
    zip_fclose(file);
  }
  zip_discard(archive);
  // Thrown after the discard, so a missing part leaves no archive open.
  if (!file) throw std::runtime_error("no part " + name);
  return bytes;
}

void ClaimUncompressedSize(const std::string& path, const std::string& name, uint32_t size) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const auto put32 = [&](size_t at) {
    // Lowest byte first, as zip stores numbers: 300 (0x12C) becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  int patched = 0;
  // Local headers: the size at 22, the name's length at 26, the name at 30.
  // Central headers: the size at 24, the name's length at 28, the name at 46.
  for (const auto& [signature, sizeAt, lengthAt, nameAt] :
       {std::tuple<const char*, size_t, size_t, size_t>{"PK\3\4", 22, 26, 30}, {"PK\1\2", 24, 28, 46}}) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      if (at + nameAt > bytes.size()) break;
      if (bytes.compare(at + nameAt, u16(at + lengthAt), name) != 0 || u16(at + lengthAt) != name.size())
        continue;
      put32(at + sizeAt);
      ++patched;
    }
  }
  // One local and one central header make two. Any other count throws before the file is opened
  // for writing, so it stays as it was.
  if (patched != 2) throw std::runtime_error("headers of " + name + " not found");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tolumbra::testing
