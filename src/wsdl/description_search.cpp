/*
 * Walks a description and its imports depth first, offers the documents to a visitor and builds
 * the lookups on that. Walk starts a traversal, WalkFrom recurses, and Imported supplies a
 * document from those already kept or through the loader. The Find methods stop at a usable match,
 * while the listing methods go through everything within reach. The record of walked documents
 * starts afresh with each walk; the reached keys and loaded documents last across the walks of one
 * search.
 */
#include "wsdl/description_search.h"

#include <string>

#include "platform/exception.h"
#include "wsdl/import_location.h"
#include "wsdl/wsdl_items.h"

namespace tolumbra::wsdl {

// The loader and the description are held by reference and must outlive the search; the location
// is copied.
DescriptionSearch::DescriptionSearch(TStreamLoader& loader, const DescriptionModel& description,
                                     std::string_view location, ImportedDocuments* callImports)
    : loader_(loader),
      description_(description),
      location_(location),
      imports_(callImports ? *callImports : ownImports_) {}

bool DescriptionSearch::Walk(ImportOrder order,
                             const std::function<bool(const DescriptionModel&)>& visit) {
  // reached_ is not cleared here, so several walks of one lookup count against one import limit.
  walked_.clear();
  // Recording the description at depth 0 means an import that leads back to it counts as met
  // nearer, which ends the cycle. Without imports no cycle is possible and the key is not needed.
  if (!description_.Imports().empty()) walked_.emplace(ImportChainKey(location_), 0);
  return WalkFrom(description_, location_, 0, order, visit);
}

bool DescriptionSearch::WalkFrom(const DescriptionModel& document, const std::string& location,
                                 int depth, ImportOrder order,
                                 const std::function<bool(const DescriptionModel&)>& visit) {
  if (visit(document)) return true;
  const std::vector<std::string>& imports = document.Imports();
  // A document at depth 8 is still offered, but its own imports are not followed.
  if (imports.empty() || depth >= kMaxImportDepth) return false;

  const size_t count = imports.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& reference = imports[order == ImportOrder::kFirstToLast ? i : count - 1 - i];
    const std::string resolved = ResolveImportLocation(location, reference);
    const std::string key = ImportChainKey(resolved);
    // Met before at this depth or nearer: everything it leads to was offered.
    const auto [at, first] = walked_.emplace(key, depth + 1);
    // emplace leaves a depth already recorded unchanged. A document first met at depth 5 and again
    // at depth 2 is recorded at 2 and offered again, because its imports now have three more
    // levels to go; met again at 5 or 6 it is skipped.
    if (!first) {
      if (at->second <= depth + 1) continue;
      at->second = depth + 1;
    }

    const DescriptionModel& imported = Imported(location, resolved, key);
    // A document with another root is neither offered nor followed, though it has already counted
    // towards the import limit.
    if (!imported.IsDefinitions()) continue;
    if (WalkFrom(imported, resolved, depth + 1, order, visit)) return true;
  }
  return false;
}

const DescriptionModel& DescriptionSearch::Imported(const std::string& importing, const std::string& resolved,
                                                    const std::string& key) {
  auto refuse = [&](const std::string& why) {
    Exception failure("Unable to load WSDL File/Location: " + resolved + ".  Error [" + why + "]");
    failure.SetInDescription(true);
    throw failure;
  };
  // What came over verified https names nothing that would travel in clear.
  if (IsHttpsLocation(importing) && !IsHttpsLocation(resolved))
    refuse("a description fetched over https may import only over https");
  // The bound counts what this lookup reaches, loaded now or earlier in the
  // call, so it ends a lookup where it would end without the call's imports.
  if (!reached_.contains(key) && reached_.size() >= kMaxImportedDocuments)
    refuse("a lookup imports at most " + std::to_string(kMaxImportedDocuments) + " documents");
  reached_.insert(key);
  // Looked up only after both checks, so a document kept by an earlier lookup is still refused
  // when an https document imports it over http.
  if (const auto found = imports_.find(key); found != imports_.end()) return *found->second;
  // Only a document read from a file may import from files.
  auto model = LoadDescription(loader_, resolved, IsHttpLocation(importing));
  // Stored only after loading, so a load that throws leaves no entry. The map's shared_ptr owns
  // the model, which keeps the returned reference valid while deeper imports are added.
  return *imports_.emplace(key, std::move(model)).first->second;
}

std::string DescriptionSearch::FindPortBinding(std::string_view service, std::string_view port) {
  std::string binding;
  Walk(ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
    for (const ServiceItem& s : doc.Services()) {
      if (!doc.NamesMatch(s.name, service)) continue;
      for (const PortItem& p : s.ports) {
        if (doc.NamesMatch(p.name, port)) {
          binding = p.binding;
          // The first matching port settles this document. If its binding is empty, the walk goes
          // on to the imports.
          return !binding.empty();
        }
      }
    }
    return false;
  });
  return binding;
}

std::optional<BindingOperationItem> DescriptionSearch::FindBindingOperation(std::string_view binding,
                                                                            std::string_view operation) {
  std::optional<BindingOperationItem> result;
  // The order applies to the imports of a document; the description itself is still searched
  // first. A matching binding that lacks the operation does not end the search, so a later one of
  // the same name can supply it.
  Walk(ImportOrder::kLastToFirst, [&](const DescriptionModel& doc) {
    for (const BindingItem& b : doc.Bindings()) {
      if (!doc.NamesMatch(b.name, binding)) continue;
      for (const BindingOperationItem& op : b.operations) {
        if (doc.NamesMatch(op.name, operation)) {
          result = op;
          return true;
        }
      }
    }
    return false;
  });
  return result;
}

std::string DescriptionSearch::FindEndpoint(std::string_view service, std::string_view port) {
  std::string location;
  Walk(ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
    for (const ServiceItem& s : doc.Services()) {
      if (!doc.NamesMatch(s.name, service)) continue;
      for (const PortItem& p : s.ports) {
        // A port without a SOAP address is passed over, so a later port of the same name can still
        // give the location.
        if (p.hasAddress && doc.NamesMatch(p.name, port)) {
          location = p.addressLocation;
          return !location.empty();
        }
      }
    }
    return false;
  });
  return location;
}

std::vector<std::string> DescriptionSearch::ServiceNames() {
  std::vector<std::string> names;
  Walk(ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
    for (const ServiceItem& s : doc.Services()) names.push_back(s.name);
    // Never stopping means that every import within reach is loaded, so one failing import fails
    // the whole listing.
    return false;
  });
  return names;
}

std::vector<std::string> DescriptionSearch::PortNames(std::string_view service) {
  // The ports are collected before their bindings are looked up, because a walk started inside
  // another's visit would clear walked_ under it.
  std::vector<std::pair<std::string, std::string>> candidates;  // (port, binding)
  Walk(ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
    for (const ServiceItem& s : doc.Services()) {
      if (!doc.NamesMatch(s.name, service)) continue;
      for (const PortItem& p : s.ports) candidates.emplace_back(p.name, p.binding);
    }
    return false;
  });

  std::vector<std::string> names;
  for (const auto& candidate : candidates) {
    // Named, not structured, bindings: older compilers cannot capture those.
    const std::string& port = candidate.first;
    const std::string& bindingValue = candidate.second;
    bool httpVerb = false;
    // The first binding of that name decides. When none is found, httpVerb stays false and the
    // port is listed. These repeated walks take documents from imports_ instead of loading them
    // again.
    Walk(ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
      for (const BindingItem& b : doc.Bindings()) {
        if (doc.NamesMatch(b.name, bindingValue)) {
          httpVerb = !b.httpVerb.empty();
          return true;
        }
      }
      return false;
    });
    if (!httpVerb) names.push_back(port);
  }
  return names;
}

}  // namespace tolumbra::wsdl
