#pragma once

// The description holder of a proxy in description mode: the description
// document (loaded on demand, then kept), its loader and its view.

#include <memory>
#include <optional>
#include <string>

#include "wsdl/description_model.h"
#include "wsdl/description_search.h"
#include "wsdl/stream_loader.h"

namespace tolumbra {

// The holder's settings. Service and Port are kept here as set (or as chosen
// automatically); TWSDLItems::Service and Port make the choice.
class TWSDLView final {
 public:
  std::string Operation;  // the operation of the call in progress
  // Copies of the proxy transport's settings of the same names.
  std::string UserName, Password, Proxy;

  const std::string& Service() const noexcept { return service_; }
  const std::string& Port() const noexcept { return port_; }
  void SetService(std::string name) { service_ = std::move(name); }
  void SetPort(std::string name) { port_ = std::move(name); }

 private:
  std::string service_, port_;
};

class TWSDLItems final {
 public:
  TWSDLItems();
  ~TWSDLItems();
  TWSDLItems(const TWSDLItems&) = delete;
  TWSDLItems& operator=(const TWSDLItems&) = delete;

  // Drops any document, loaded or not, keeps `location` as the new
  // document's file name, and clears Service and Port. No input or output.
  void SetLocation(const std::string& location);
  const std::string& FileName() const noexcept { return fileName_; }

  bool Loaded() const noexcept { return document_ != nullptr; }
  // Loads the document unless it is loaded, with the view's credentials
  // copied into the loader first. Fails with the general error of a load.
  void EnsureLoaded();
  // The loaded document, shared with holders that read equal bytes and never
  // changed; only while Loaded().
  const wsdl::DescriptionModel& Document() const noexcept { return *document_; }
  // A search over the loaded document and its imports, sharing those of the
  // call in progress; only while Loaded().
  wsdl::DescriptionSearch Search();

  // One call: while it lives, every lookup on the holder shares the imported
  // documents it loads, so the call loads each import once. They are dropped
  // when it ends; the next call loads them again.
  class CallScope final {
   public:
    explicit CallScope(TWSDLItems& items);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    TWSDLItems& items_;
  };

  TWSDLView& View() noexcept { return view_; }
  TStreamLoader& Loader() noexcept { return loader_; }

  void SetService(std::string name) { view_.SetService(std::move(name)); }
  void SetPort(std::string name) { view_.SetPort(std::move(name)); }
  // As set; when empty and the document is loaded, the one service (port) of
  // the description and its imports is chosen and kept. Never loads the
  // description itself.
  std::string Service();
  std::string Port();

 private:
  std::string fileName_;
  std::shared_ptr<const wsdl::DescriptionModel> document_;
  std::optional<wsdl::ImportedDocuments> callImports_;  // while a call is in progress
  TWSDLView view_;
  TStreamLoader loader_;
};

namespace wsdl {

// Loads one document from a location: trimmed, fetched or read, parsed (or,
// for bytes equal to those last parsed there, the model kept for them; see
// ParsedDescriptions). Every failure becomes the general error
// "Unable to load WSDL File/Location: %s.  Error [%s]" with `location` as
// given. With `remoteOnly` only http and https locations are loaded.
std::shared_ptr<const DescriptionModel> LoadDescription(TStreamLoader& loader, const std::string& location,
                                                        bool remoteOnly = false);

}  // namespace wsdl

}  // namespace tolumbra
