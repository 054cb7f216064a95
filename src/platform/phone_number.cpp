/*
 * Reads a telephone number through a fixed chain of checks: length in characters, the library's
 * parse, its possible-length test and, under kValidMobile, one type lookup. The first check to
 * fail ends the read with a fault and a short reason; a number that passes them gets its E.164
 * text. The text helpers turn the library's enums into those reasons, two of them returning null
 * for an acceptable result. The reader's only state is its upper-cased region, set at
 * construction.
 */
#include "platform/phone_number.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include "platform/exception.h"

namespace tolumbra::phone {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library keys its regions by upper-case codes.
std::string UpperRegion(std::string_view code) {
  std::string out(code);
  // Only ASCII letters change, whatever the locale: "ir" becomes "IR".
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return out;
}

// The library's singleton: built once, thread-safe, its methods const.
const PhoneNumberUtil& Util() { return *PhoneNumberUtil::GetInstance(); }

// Never null, since Read builds a std::string from it: a value without a text of its own falls
// through to the last return.
const char* ParseErrorText(PhoneNumberUtil::ErrorType error) {
  switch (error) {
    case PhoneNumberUtil::NO_PARSING_ERROR: break;
    case PhoneNumberUtil::INVALID_COUNTRY_CODE_ERROR: return "invalid country code";
    case PhoneNumberUtil::NOT_A_NUMBER: return "not a number";
    case PhoneNumberUtil::TOO_SHORT_AFTER_IDD: return "too short after the international prefix";
    case PhoneNumberUtil::TOO_SHORT_NSN: return "too short";
    case PhoneNumberUtil::TOO_LONG_NSN: return "too long";
  }
  return "not a number";
}

// Null for the two results the library's IsPossibleNumber accepts.
const char* ImpossibleText(PhoneNumberUtil::ValidationResult result) {
  switch (result) {
    case PhoneNumberUtil::IS_POSSIBLE:
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY: return nullptr;
    case PhoneNumberUtil::INVALID_COUNTRY_CODE: return "invalid country code";
    case PhoneNumberUtil::TOO_SHORT: return "too short";
    case PhoneNumberUtil::INVALID_LENGTH: return "invalid length";
    case PhoneNumberUtil::TOO_LONG: return "too long";
  }
  return "invalid length";
}

// The types that take text messages; null for them, else the type's name.
const char* NotMobileText(PhoneNumberUtil::PhoneNumberType type) {
  switch (type) {
    case PhoneNumberUtil::MOBILE:
    case PhoneNumberUtil::FIXED_LINE_OR_MOBILE:
    case PhoneNumberUtil::PERSONAL_NUMBER: return nullptr;
    case PhoneNumberUtil::FIXED_LINE: return "fixed-line";
    case PhoneNumberUtil::TOLL_FREE: return "toll-free";
    case PhoneNumberUtil::PREMIUM_RATE: return "premium-rate";
    case PhoneNumberUtil::SHARED_COST: return "shared-cost";
    case PhoneNumberUtil::VOIP: return "VoIP";
    case PhoneNumberUtil::PAGER: return "pager";
    case PhoneNumberUtil::UAN: return "universal access";
    case PhoneNumberUtil::VOICEMAIL: return "voicemail";
    case PhoneNumberUtil::UNKNOWN: break;
  }
  return "unknown";
}

// UTF-8 characters: every byte that does not continue a sequence.
size_t Characters(std::string_view text) {
  size_t count = 0;
  // A continuation byte has the top bits 10: of the two bytes C3 A9, C3 counts and A9 does not.
  // Forty two-byte digits are thus 40 characters, not 80.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

bool IsKnownRegion(std::string_view regionCode) {
  // The library answers 0 for a region it does not know.
  return Util().GetCountryCodeForRegion(UpperRegion(regionCode)) != 0;
}

NumberReader::NumberReader(std::string regionCode) : region_(UpperRegion(regionCode)) {
  // The check uses the upper-cased member, while the message quotes the code as the caller wrote
  // it.
  if (!IsKnownRegion(region_)) throw Exception("Unknown region code '" + regionCode + "'");
}

ReadResult NumberReader::Read(std::string_view text, NumberRule rule) const {
  const PhoneNumberUtil& util = Util();
  PhoneNumber number;
  ReadResult result;
  // Leaves `ok` false and `normalized` empty, so a failed read never carries a number.
  auto fail = [&result](ReadResult::Fault fault, std::string reason) {
    result.fault = fault;
    result.reason = std::move(reason);
    return result;
  };
  // Exactly 40 characters still pass; 41 are refused.
  if (Characters(text) > kMostNumberCharacters)
    return fail(ReadResult::Fault::kNotPossible,
                "longer than " + std::to_string(kMostNumberCharacters) + " characters");
  const auto error = util.Parse(std::string(text), region_, &number);
  if (error != PhoneNumberUtil::NO_PARSING_ERROR)
    return fail(ReadResult::Fault::kNotPossible, ParseErrorText(error));
  // Comes before the type lookup, so a wrong length is reported as kNotPossible with its reason,
  // not as kNotValid.
  if (const char* impossible = ImpossibleText(util.IsPossibleNumberWithReason(number)))
    return fail(ReadResult::Fault::kNotPossible, impossible);
  if (rule == NumberRule::kValidMobile) {
    // A number is valid exactly when the library finds it a type: one
    // lookup answers both (IsValidNumber would make the same one again).
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
    // Must precede NotMobileText, which would turn UNKNOWN into a kNotMobile fault with the reason
    // "unknown".
    if (type == PhoneNumberUtil::UNKNOWN) return fail(ReadResult::Fault::kNotValid, "not valid");
    if (const char* notMobile = NotMobileText(type))
      return fail(ReadResult::Fault::kNotMobile, notMobile);
  }
  util.Format(number, PhoneNumberUtil::E164, &result.normalized);
  result.ok = true;
  return result;
}

}  // namespace tolumbra::phone
