#include "cli/call_arguments.h"

#include <algorithm>

#include "cli/printable_text.h"
#include "cli/usage_error.h"
#include "platform/ascii_case.h"
#include "platform/code_page.h"
#include "platform/integer_text.h"

namespace tolumbra::cli {

namespace {

template <typename Int>
Int ToInteger(const ParamInfo& param, const std::string& text) {
  // Parsed at the width of Int, so a value too large for the parameter is reported and never cut
  // off by the cast.
  int64_t value = 0;
  if (!TryParseInteger(text, static_cast<int>(sizeof(Int) * 8), value))
    throw UsageError("parameter " + std::string(CommandLineName(param)) + ": '" + text +
                     "' is not a valid " + std::to_string(sizeof(Int) * 8) +
                     "-bit integer value");
  return static_cast<Int>(value);
}

// A byte sequence that is not UTF-8 would turn into U+FFFD and send a
// different value than the one given.
std::u16string ToWide(const ParamInfo& param, const std::string& text) {
  if (!IsValidUtf8(text))
    throw UsageError("parameter " + std::string(CommandLineName(param)) +
                     ": the value is not valid UTF-8");
  return CodePage::System().ToWide(text);
}

// Adds one command-line occurrence of a parameter to its argument.
void AddValue(const ParamInfo& param, const std::string& text, ArgumentValue& arg) {
  // Single values replace the default, while array cases append. std::get requires that arg
  // already holds the matching array type, which DefaultValue sets up; otherwise it throws
  // std::bad_variant_access.
  switch (param.type) {
    case XsType::String: arg = ToWide(param, text); break;
    case XsType::Long: arg = ToInteger<int64_t>(param, text); break;
    case XsType::Int: arg = ToInteger<int32_t>(param, text); break;
    case XsType::Short: arg = ToInteger<int16_t>(param, text); break;
    case XsType::ArrayOfString:
      for (auto& item : SplitList(text)) std::get<ArrayOfString>(arg).push_back(ToWide(param, item));
      break;
    case XsType::ArrayOfLong:
      for (auto& item : SplitList(text))
        std::get<ArrayOfLong>(arg).push_back(ToInteger<int64_t>(param, item));
      break;
    case XsType::ArrayOfInt:
      for (auto& item : SplitList(text))
        std::get<ArrayOfInt>(arg).push_back(ToInteger<int32_t>(param, item));
      break;
    case XsType::ArrayOfApiReceive:
      throw UsageError("parameter " + std::string(CommandLineName(param)) +
                       " cannot be given on the command line");
  }
}

bool IsArray(XsType type) {
  return type == XsType::ArrayOfString || type == XsType::ArrayOfLong ||
         type == XsType::ArrayOfInt;
}

}  // namespace

ArgumentValue DefaultValue(XsType type) {
  // Each zero is typed explicitly because the variant has three integer alternatives and the type
  // of the value selects one.
  switch (type) {
    case XsType::String: return std::u16string();
    case XsType::Long: return int64_t{0};
    case XsType::Int: return int32_t{0};
    case XsType::Short: return int16_t{0};
    case XsType::ArrayOfString: return ArrayOfString();
    case XsType::ArrayOfLong: return ArrayOfLong();
    case XsType::ArrayOfInt: return ArrayOfInt();
    case XsType::ArrayOfApiReceive: break;  // a result type only
  }
  throw UsageError("type " + std::string(contract::TypeName(type)) + " is not an argument type");
}

const OperationInfo* FindOperationIgnoringCase(std::string_view name) {
  for (const auto& op : contract::Operations())
    if (EqualsIgnoringAsciiCase(op.name, name)) return &op;
  return nullptr;
}

namespace {

// Levenshtein distance between `a` and `b` with ASCII letter case ignored.
size_t EditDistanceIgnoringCase(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string_view> NearestOperationNames(std::string_view name) {
  const size_t limit = std::max<size_t>(2, name.size() / 3);
  size_t best = limit + 1;
  std::vector<std::string_view> nearest;
  for (const auto& op : contract::Operations()) {
    const size_t distance = EditDistanceIgnoringCase(name, op.name);
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    nearest.push_back(op.name);
  }
  if (!nearest.empty() || name.size() < 4) return nearest;
  for (const auto& op : contract::Operations())
    if (StartsWithIgnoringAsciiCase(op.name, name)) nearest.push_back(op.name);
  return nearest;
}

std::string_view CommandLineName(const ParamInfo& param) { return param.xmlName; }

const ParamInfo* FindParam(const OperationInfo& op, std::string_view name) {
  // Returns an address inside op.params, which BuildArguments relies on to work out the index, so
  // the loop variable has to stay a reference.
  for (const auto& p : op.params)
    if (EqualsIgnoringAsciiCase(p.xmlName, name) || EqualsIgnoringAsciiCase(p.name, name)) return &p;
  return nullptr;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string item;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash escapes only a comma or another backslash and is otherwise kept: "a\,b,c" gives
    // "a,b" and "c", while "a\b" stays as it is.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == '\\')) {
      item += text[++i];
    } else if (c == ',') {
      items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no comma after it and is added here, so "a," gives "a" and an empty item.
  items.push_back(std::move(item));
  return items;
}

std::vector<ArgumentValue> BuildArguments(const OperationInfo& op,
                                          std::span<const NamedValue> values) {
  std::vector<ArgumentValue> args;
  args.reserve(op.params.size());
  for (const auto& p : op.params) args.push_back(DefaultValue(p.type));

  std::vector<bool> given(op.params.size(), false);
  for (const auto& nv : values) {
    const ParamInfo* param = FindParam(op, nv.name);
    if (!param)
      throw UsageError("unknown parameter '" + nv.name + "' for " + std::string(op.name));
    const auto index = static_cast<size_t>(param - op.params.data());
    // Arrays may repeat and accumulate: "1,2" followed by "3" gives 1, 2, 3. For a single value, a
    // repeat would silently replace the first, so it is refused.
    if (given[index] && !IsArray(param->type))
      throw UsageError("parameter " + std::string(CommandLineName(*param)) +
                       " given more than once");
    given[index] = true;
    AddValue(*param, nv.value, args[index]);
  }
  return args;
}

}  // namespace tolumbra::cli
