#pragma once

// The searches of the lookups over a description and the documents it
// imports. One search object serves one lookup: it loads each imported
// location at most once, at most kMaxImportedDocuments of them, and drops
// them when it ends.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wsdl/description_model.h"
#include "wsdl/stream_loader.h"

namespace tolumbra::wsdl {

enum class ImportOrder { kFirstToLast, kLastToFirst };

class DescriptionSearch final {
 public:
  DescriptionSearch(TStreamLoader& loader, const DescriptionModel& description,
                    std::string_view location);

  // Offers the description and then, depth first in `order`, every import
  // that loads and is a WSDL description, until `visit` returns true. A
  // document is offered once per walk (again only when met nearer the
  // description, where the depth bound lets it reach further); an import
  // deeper than kMaxImportDepth is passed over. A failed load, an import
  // that is not https in a document that came over https, and a load past
  // kMaxImportedDocuments end the search with the general load error.
  bool Walk(ImportOrder order, const std::function<bool(const DescriptionModel&)>& visit);

  // The "binding" value of the first port named `port` in a service named
  // `service`; "" when there is none.
  std::string FindPortBinding(std::string_view service, std::string_view port);
  // The first operation named `operation` of a binding named `binding`.
  std::optional<BindingOperationItem> FindBindingOperation(std::string_view binding,
                                                           std::string_view operation);
  // The location of the first SOAP address of a port named `port` in a
  // service named `service`; "" when there is none.
  std::string FindEndpoint(std::string_view service, std::string_view port);

  // Every service's name, and the port names of the services named
  // `service` except ports bound to an HTTP binding with a verb, as often as
  // they occur: a name met twice leaves the choice open.
  std::vector<std::string> ServiceNames();
  std::vector<std::string> PortNames(std::string_view service);

 private:
  bool WalkFrom(const DescriptionModel& document, const std::string& location, int depth,
                ImportOrder order, const std::function<bool(const DescriptionModel&)>& visit);
  const DescriptionModel& Imported(const std::string& importing, const std::string& resolved,
                                   const std::string& key);

  TStreamLoader& loader_;
  const DescriptionModel& description_;
  std::string location_;
  std::map<std::string, int> walked_;  // key of a document offered in this walk, and its depth
  std::map<std::string, std::unique_ptr<DescriptionModel>> imported_;  // by key, for the whole lookup
};

}  // namespace tolumbra::wsdl
