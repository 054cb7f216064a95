/*
 * Keeps recently parsed models in a small list ordered by use and reuses one when location and
 * content both match. The mutex guards the list but is not held while hashing or parsing. Models
 * are shared, so one dropped from the list lives on with its holders.
 */
#include "wsdl/parsed_descriptions.h"

#include <algorithm>

namespace tolumbra::wsdl {

// At least one entry is allowed, since with a capacity of 0 Parse would call pop_back on an empty
// list.
ParsedDescriptions::ParsedDescriptions(size_t capacity, size_t bytesKept)
    : capacity_(std::max<size_t>(capacity, 1)), bytesKept_(bytesKept) {}

ParsedDescriptions& ParsedDescriptions::Process() {
  static ParsedDescriptions process;
  return process;
}

std::shared_ptr<const DescriptionModel> ParsedDescriptions::Parse(std::string_view location,
                                                                  std::string_view bytes) {
  const bool keepBytes = bytes.size() <= bytesKept_;
  const Sha256Digest digest = keepBytes ? Sha256Digest{} : Sha256(bytes);
  // Call only with the mutex held; the iterator is of no use once it is released.
  auto at = [this, location] {
    return std::find_if(entries_.begin(), entries_.end(),
                        [location](const Entry& e) { return e.location == location; });
  };
  auto same = [&](const Entry& e) {
    return e.size == bytes.size() && (keepBytes ? e.bytes == bytes : e.digest == digest);
  };
  {
    std::lock_guard lock(mutex_);
    if (const auto found = at(); found != entries_.end() && same(*found)) {
      // Moves the hit to the front and keeps the order of the rest: A, B, C with a hit on C
      // becomes C, A, B.
      std::rotate(entries_.begin(), found, found + 1);
      return entries_.front().model;
    }
  }

  // Parsed outside the lock: another thread's load of another location does
  // not wait for this one.
  auto model = std::make_shared<const DescriptionModel>(DescriptionModel::Parse(bytes));

  Entry entry{std::string(location), bytes.size(), keepBytes ? std::string(bytes) : std::string(),
              digest, model};
  std::lock_guard lock(mutex_);
  // Searched again because another thread may have added, moved or dropped entries during the
  // parse.
  auto found = at();
  if (found == entries_.end()) {
    if (entries_.size() >= capacity_) entries_.pop_back();
    entries_.insert(entries_.begin(), std::move(entry));
  } else {
    *found = std::move(entry);
    std::rotate(entries_.begin(), found, found + 1);
  }
  return model;
}

size_t ParsedDescriptions::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ParsedDescriptions::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace tolumbra::wsdl
