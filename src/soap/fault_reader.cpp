/*
 * Walks the children of a SOAP Fault once, remembers the recognised ones, then builds one
 * ERemotableException from them and throws it; an absent text child reads as empty text.
 */
#include "soap/fault_reader.h"

#include <string_view>

#include "platform/ascii_case.h"
#include "platform/code_page.h"
#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra {

namespace {

std::u16string WideStrictText(xml::Node element) {
  return element ? Utf8ToUtf16(element.StrictText()) : std::u16string();
}

}  // namespace

void ReadFault(xml::Node fault) {
  xml::Node code, faultString, detail, actor;
  struct Slot {
    std::string_view name;
    xml::Node& node;
  };
  // Each entry refers to a local node above, so assigning through the const table still fills that
  // local.
  const Slot slots[] = {{"faultcode", code}, {"faultstring", faultString}, {"detail", detail},
                        {"faultactor", actor}};
  for (xml::Node child = fault.FirstChildElement(); child; child = child.NextSiblingElement()) {
    for (const Slot& slot : slots)
      if (EqualsIgnoringAsciiCase(child.LocalName(), slot.name)) slot.node = child;
  }

  // The message is window text: 8-bit in the system code page.
  ERemotableException error(CodePage::System().FromWide(WideStrictText(faultString)));
  error.SetFaultActor(WideStrictText(actor));
  error.SetFaultCode(WideStrictText(code));
  // Detail may hold nested elements, so its markup is taken instead of strict text.
  if (detail) error.SetFaultDetail(Utf8ToUtf16(detail.Markup()));
  throw error;
}

}  // namespace tolumbra
