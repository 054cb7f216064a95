#pragma once

// The searches of the lookups over a description and the documents it
// imports. One search object serves one lookup: it reaches at most
// kMaxImportedDocuments imported locations and loads each at most once. The
// documents it loads are its own, or those of the call it serves, so that
// the lookups of one call load each import once.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wsdl/description_model.h"
#include "wsdl/stream_loader.h"

namespace tolumbra::wsdl {

enum class ImportOrder { kFirstToLast, kLastToFirst };

// Imported documents that loaded, by ImportChainKey of their location.
using ImportedDocuments = std::map<std::string, std::shared_ptr<const DescriptionModel>>;

class DescriptionSearch final {
 public:
  // With `callImports` the imports it loads are kept there for the other
  // lookups of the call, and those already there are not loaded again.
  DescriptionSearch(TStreamLoader& loader, const DescriptionModel& description,
                    std::string_view location, ImportedDocuments* callImports = nullptr);
  DescriptionSearch(const DescriptionSearch&) = delete;
  DescriptionSearch& operator=(const DescriptionSearch&) = delete;

  // Offers the description and then, depth first in `order`, every import
  // that loads and is a WSDL description, until `visit` returns true. A
  // document is offered once per walk (again only when met nearer the
  // description, where the depth bound lets it reach further); an import
  // deeper than kMaxImportDepth is passed over. A failed load, an import
  // that is not https in a document that came over https, and an import
  // past the kMaxImportedDocuments this lookup reaches end the search with
  // the general load error.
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
  ImportedDocuments ownImports_;       // without a call
  ImportedDocuments& imports_;         // the call's, or ownImports_
  std::set<std::string> reached_;      // keys of the imports this lookup reached
};

}  // namespace tolumbra::wsdl
