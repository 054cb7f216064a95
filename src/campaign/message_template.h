#pragma once

// A campaign's common text with fields: "{name}" stands for the row's value
// in the CSV column of that name, "{{" and "}}" for literal braces.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolumbra::campaign {

class MessageTemplate final {
 public:
  // Fails with Exception for a brace that opens no field or closes none, or
  // an empty field name.
  explicit MessageTemplate(std::string_view text);

  // The field names, in order of first use.
  const std::vector<std::string>& Fields() const noexcept { return fields_; }
  bool HasFields() const noexcept { return !fields_.empty(); }

  // The text with every field replaced by `value(name)`; nullopt, with the
  // field's name in `empty`, when a value is empty and `allowEmpty` is false.
  std::optional<std::string> Fill(const std::function<std::string_view(const std::string&)>& value,
                                  bool allowEmpty, std::string& empty) const;

 private:
  struct Piece {
    std::string text;  // literal text, or the field's name
    bool field = false;
  };
  std::vector<Piece> pieces_;
  std::vector<std::string> fields_;
};

}  // namespace tolumbra::campaign
