/*
 * Holds one service description and settles which service and port a call uses. SetLocation
 * discards the old document, EnsureLoaded loads the new one on demand, and Service and Port then
 * choose a name through Search when none was set. Search dereferences the document, so a load must
 * have succeeded first.
 */
#include "wsdl/wsdl_items.h"

#include "platform/exception.h"
#include "platform/trim.h"
#include "wsdl/description_search.h"
#include "wsdl/parsed_descriptions.h"

namespace tolumbra {

namespace wsdl {

std::shared_ptr<const DescriptionModel> LoadDescription(TStreamLoader& loader, const std::string& location,
                                                        bool remoteOnly) {
  try {
    const std::string bytes = loader.Load(location, remoteOnly);
    // Thrown inside the try, so an empty file or response gets the same general error as other
    // failed loads.
    if (bytes.empty()) throw Exception("Empty document");
    return ParsedDescriptions::Process().Parse(Trim(location), bytes);
  } catch (const Exception& inner) {
    // The message travels on, and where no connection could be made (the
    // tool names that address); a status code of the inner failure is not kept.
    Exception failure("Unable to load WSDL File/Location: " + location + ".  Error [" +
                      inner.Message() + "]");
    failure.SetNoConnectionTo(inner.NoConnectionTo());
    failure.SetInDescription(true);
    throw failure;
  }
}

}  // namespace wsdl

TWSDLItems::TWSDLItems() = default;
TWSDLItems::~TWSDLItems() = default;

void TWSDLItems::SetLocation(const std::string& location) {
  document_.reset();
  // Cleared, not reset: a CallScope still open goes on sharing, now from an empty store.
  if (callImports_) callImports_->clear();
  fileName_ = location;
  view_.SetService({});
  view_.SetPort({});
}

void TWSDLItems::EnsureLoaded() {
  if (document_) return;
  loader_.UserName = view_.UserName;
  loader_.Password = view_.Password;
  loader_.Proxy = view_.Proxy;
  document_ = wsdl::LoadDescription(loader_, fileName_);
}

wsdl::DescriptionSearch TWSDLItems::Search() {
  return wsdl::DescriptionSearch(loader_, *document_, fileName_, callImports_ ? &*callImports_ : nullptr);
}

// Scopes on one holder must not nest: an inner one would empty the shared store, and its end would
// remove it for the outer one.
TWSDLItems::CallScope::CallScope(TWSDLItems& items) : items_(items) { items_.callImports_.emplace(); }

TWSDLItems::CallScope::~CallScope() { items_.callImports_.reset(); }

std::string TWSDLItems::Service() {
  if (view_.Service().empty() && document_ && document_->IsDefinitions()) {
    std::vector<std::string> names = Search().ServiceNames();
    // No name, or several, leaves the service empty; a single name is stored, so later calls skip
    // the search.
    if (names.size() == 1) view_.SetService(std::move(names.front()));
  }
  return view_.Service();
}

std::string TWSDLItems::Port() {
  if (view_.Port().empty() && document_ && document_->IsDefinitions()) {
    // With two services and none set, Service returns empty and no port is searched for.
    const std::string service = Service();
    if (!service.empty()) {
      std::vector<std::string> names = Search().PortNames(service);
      if (names.size() == 1) view_.SetPort(std::move(names.front()));
    }
  }
  return view_.Port();
}

}  // namespace tolumbra
