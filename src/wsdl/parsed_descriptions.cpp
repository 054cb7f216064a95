#include "wsdl/parsed_descriptions.h"

#include <algorithm>

namespace tolumbra::wsdl {

ParsedDescriptions::ParsedDescriptions(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

ParsedDescriptions& ParsedDescriptions::Process() {
  static ParsedDescriptions process;
  return process;
}

std::shared_ptr<const DescriptionModel> ParsedDescriptions::Parse(std::string_view location,
                                                                  std::string_view bytes) {
  const Sha256Digest digest = Sha256(bytes);
  auto at = [this, location] {
    return std::find_if(entries_.begin(), entries_.end(),
                        [location](const Entry& e) { return e.location == location; });
  };
  {
    std::lock_guard lock(mutex_);
    if (const auto found = at(); found != entries_.end() && found->size == bytes.size() && found->digest == digest) {
      std::rotate(entries_.begin(), found, found + 1);
      return entries_.front().model;
    }
  }

  // Parsed outside the lock: another thread's load of another location does
  // not wait for this one.
  auto model = std::make_shared<const DescriptionModel>(DescriptionModel::Parse(bytes));

  std::lock_guard lock(mutex_);
  auto found = at();
  if (found == entries_.end()) {
    if (entries_.size() >= capacity_) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{std::string(location), bytes.size(), digest, model});
  } else {
    *found = Entry{std::string(location), bytes.size(), digest, model};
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
