#pragma once

// The searches of the lookups over a description and the documents it
// imports. Imports are loaded afresh by each search that reaches them and
// dropped when it is done with them.

#include <functional>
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
  // that loads and is a WSDL description, until `visit` returns true. An
  // import already on the current chain, or deeper than kMaxImportDepth, is
  // passed over. A failed load ends the search with its general error.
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

  TStreamLoader& loader_;
  const DescriptionModel& description_;
  std::string location_;
  std::vector<std::string> chain_;  // keys of the documents from the description down
};

}  // namespace tolumbra::wsdl
