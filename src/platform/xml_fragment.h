#pragma once

// Detached element subtrees built from the events of an xml::PushParser, for
// a reader that keeps a few elements of a document it never holds whole. A
// fragment is the tree libxml2 would have built for that element (the same
// text, markup and names), read through xml::Node.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/xml_document.h"
#include "platform/xml_push.h"

namespace tolumbra::xml {

class FragmentStore;
// What the nodes of a document's fragments refer to (made for each builder
// unless given).
std::shared_ptr<FragmentStore> NewFragmentStore();

// One kept subtree; released with its last holder.
class Fragment final {
 public:
  Fragment() = default;
  ~Fragment();
  Fragment(Fragment&& other) noexcept;
  Fragment& operator=(Fragment&& other) noexcept;
  Fragment(const Fragment&) = delete;
  Fragment& operator=(const Fragment&) = delete;

  Node Root() const noexcept { return Node(root_); }
  explicit operator bool() const noexcept { return root_ != nullptr; }

 private:
  friend class FragmentBuilder;
  Fragment(std::shared_ptr<FragmentStore> store, _xmlNode* root) noexcept;
  std::shared_ptr<FragmentStore> store_;  // the document and namespaces the nodes refer to
  _xmlNode* root_ = nullptr;
};

// Builds one subtree at a time: Start of its element, then every event
// inside it, then its End, after which Take hands it over.
class FragmentBuilder final {
 public:
  FragmentBuilder();
  // Builders of one document may share what their nodes refer to.
  explicit FragmentBuilder(std::shared_ptr<FragmentStore> store) noexcept;
  ~FragmentBuilder();
  FragmentBuilder(const FragmentBuilder&) = delete;
  FragmentBuilder& operator=(const FragmentBuilder&) = delete;

  bool Building() const noexcept { return !open_.empty(); }
  void Start(const PushElement& element);
  // Returns true when the element that began the fragment has ended.
  bool End();
  void Text(std::string_view text);
  void CData(std::string_view text);
  void Comment(std::string_view text);
  void ProcessingInstruction(std::string_view target, std::string_view data);

  Fragment Take();
  // The element being built with what it holds so far, without its open
  // innermost child, which is dropped; the fragment then ends here.
  Fragment TakeWithoutOpenChild();
  int Depth() const noexcept { return static_cast<int>(open_.size()); }
  // Drops the fragment being built.
  void Abandon() noexcept;

 private:
  std::shared_ptr<FragmentStore> store_;
  _xmlNode* root_ = nullptr;
  std::vector<_xmlNode*> open_;  // the open elements, innermost last
  void AddChild(_xmlNode* node);
};

}  // namespace tolumbra::xml
