#include "wsdl/wsdl_items.h"

#include "platform/exception.h"
#include "wsdl/description_search.h"

namespace tolumbra {

namespace wsdl {

DescriptionModel LoadDescription(TStreamLoader& loader, const std::string& location, bool remoteOnly) {
  try {
    const std::string bytes = loader.Load(location, remoteOnly);
    if (bytes.empty()) throw Exception("Empty document");
    return DescriptionModel::Parse(bytes);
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
  fileName_ = location;
  view_.SetService({});
  view_.SetPort({});
}

void TWSDLItems::EnsureLoaded() {
  if (document_) return;
  loader_.UserName = view_.UserName;
  loader_.Password = view_.Password;
  loader_.Proxy = view_.Proxy;
  document_ = std::make_unique<wsdl::DescriptionModel>(wsdl::LoadDescription(loader_, fileName_));
}

std::string TWSDLItems::Service() {
  if (view_.Service().empty() && document_ && document_->IsDefinitions()) {
    wsdl::DescriptionSearch search(loader_, *document_, fileName_);
    std::vector<std::string> names = search.ServiceNames();
    if (names.size() == 1) view_.SetService(std::move(names.front()));
  }
  return view_.Service();
}

std::string TWSDLItems::Port() {
  if (view_.Port().empty() && document_ && document_->IsDefinitions()) {
    const std::string service = Service();
    if (!service.empty()) {
      wsdl::DescriptionSearch search(loader_, *document_, fileName_);
      std::vector<std::string> names = search.PortNames(service);
      if (names.size() == 1) view_.SetPort(std::move(names.front()));
    }
  }
  return view_.Port();
}

}  // namespace tolumbra
