#include "soap/response_reader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/trim.h"
#include "platform/utf.h"
#include "platform/xml_fragment.h"
#include "soap/fault_reader.h"

namespace tolumbra {

namespace {

constexpr std::string_view kEnvelopeName = "Envelope";

ESOAPDomConvertError InvalidResponse() { return ESOAPDomConvertError("Invalid SOAP response"); }

// Integer text is judged as 8-bit text in the system code page; that page is
// UTF-8, the document's own text, so no conversion is needed.
int64_t IntegerValue(std::string_view text, int bits) { return ParseInteger(text, bits); }
int64_t TrimmedInteger(std::string_view text, int bits) { return IntegerValue(Trim(text), bits); }

template <typename T>
T& Slot(const ValueRef& ref) {
  T* slot = ref.Write<T>();
  if (!slot) throw Exception("A result or parameter slot does not match its declared type");
  return *slot;
}

using Value = std::variant<std::monostate, std::u16string, int64_t, int32_t, int16_t, ArrayOfString, ArrayOfLong,
                           ArrayOfInt, ArrayOfApiReceive>;

void Assign(const ValueRef& slot, Value&& value) {
  std::visit(
      [&](auto&& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<T, std::monostate>) Slot<T>(slot) = std::move(v);
      },
      std::move(value));
}

// The id an element's href names ("#" and the id), if it has one.
std::optional<std::string> HrefId(std::optional<std::string_view> href) {
  if (!href || href->empty() || href->front() != '#') return std::nullopt;
  return std::string(href->substr(1));
}

bool HasHref(std::optional<std::string_view> href) { return href && !href->empty(); }

// The elements an href may name, by scope, nearest first: the children of the
// response element, of the Body, of the envelope, and the envelope itself.
// The first element of a scope with a given id is the one found.
enum Scope : int { kResponseChildren, kBodyChildren, kEnvelopeChildren, kTop, kScopeCount };

class IdScopes final {
 public:
  bool Has(Scope scope, const std::string& id) const { return scopes_[scope].contains(id); }
  void Add(Scope scope, const std::string& id, xml::Fragment fragment) {
    scopes_[scope].try_emplace(id, std::move(fragment));
  }

  xml::Node Find(const std::string& id) const {
    for (const auto& scope : scopes_)
      if (const auto found = scope.find(id); found != scope.end()) return found->second.Root();
    return xml::Node();
  }

  // An element with a non-empty href stands for the element whose id, with
  // "#" in front, equals it; without one, or when none is found, for itself.
  xml::Node Resolve(xml::Node element) const {
    const auto id = HrefId(element.Attribute("href"));
    if (!id) return element;
    const xml::Node found = Find(*id);
    return found ? found : element;
  }

 private:
  std::unordered_map<std::string, xml::Fragment> scopes_[kScopeCount];
};

// Values read from elements of kept fragments, as the contract's types want
// them, references followed.
class ValueReader final {
 public:
  explicit ValueReader(const IdScopes& ids) : ids_(ids) {}

  Value Read(xml::Node element, XsType type) const {
    const xml::Node value = ids_.Resolve(element);
    switch (type) {
      case XsType::String: return WideNodeText(value);
      case XsType::Long: return TrimmedInteger(value.NodeText(), 64);
      case XsType::Int: return static_cast<int32_t>(TrimmedInteger(value.NodeText(), 32));
      case XsType::Short: return static_cast<int16_t>(TrimmedInteger(value.NodeText(), 16));
      case XsType::ArrayOfString: return Items<std::u16string>(value);
      case XsType::ArrayOfLong: return Items<int64_t>(value);
      case XsType::ArrayOfInt: return Items<int32_t>(value);
      case XsType::ArrayOfApiReceive: return Items<ApiReceive>(value);
    }
    return {};
  }

  // One item of an array, references followed.
  template <typename T>
  T Item(xml::Node item) const {
    const xml::Node value = ids_.Resolve(item);
    if constexpr (std::is_same_v<T, std::u16string>) return Utf8ToUtf16(value.NodeText());
    else if constexpr (std::is_same_v<T, ApiReceive>) return Record(value);
    else return static_cast<T>(TrimmedInteger(value.StrictText(), sizeof(T) * 8));
  }

 private:
  template <typename T>
  std::vector<T> Items(xml::Node array) const {
    std::vector<T> items;
    items.reserve(array.ChildElementCount());
    for (xml::Node item = array.FirstChildElement(); item; item = item.NextSiblingElement())
      items.push_back(Item<T>(item));
    return items;
  }

  // Node text as wide text, converted straight from a lone text child.
  static std::u16string WideNodeText(xml::Node value) {
    const xml::Node only = value.FirstChild();
    if (only && !only.NextSibling() && only.IsText()) return Utf8ToUtf16(only.Content());
    return Utf8ToUtf16(value.NodeText());
  }

  // Fields by their exact XML names in declared order, each taking the first
  // child not already taken by an earlier field; 64-bit fields untrimmed.
  ApiReceive Record(xml::Node element) const {
    ApiReceive record;
    std::vector<xml::Node> taken;
    auto match = [&](std::string_view property) -> xml::Node {
      const std::string_view name = contract::PropertyXmlName(property);
      for (xml::Node child = element.FirstChildElement(); child; child = child.NextSiblingElement()) {
        if (child.LocalName() != name || std::ranges::find(taken, child) != taken.end()) continue;
        taken.push_back(child);
        return ids_.Resolve(child);
      }
      return xml::Node();
    };
    if (xml::Node n = match("messageid")) record.messageid = IntegerValue(n.NodeText(), 64);
    if (xml::Node n = match("message_")) record.message_ = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("sender")) record.sender = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("receptor")) record.receptor = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("date")) record.date = IntegerValue(n.NodeText(), 64);
    return record;
  }

  const IdScopes& ids_;
};

// The strict text of an element followed through its events without keeping
// the element: its direct children are counted and a lone text or CDATA
// child kept.
class StrictText final {
 public:
  void Reset() {
    text_.clear();
    children_ = 0;
    last_ = Kind::None;
  }
  void Other() {
    ++children_;
    last_ = Kind::Other;
  }
  void Text(std::string_view piece, bool cdata) {
    const Kind kind = cdata ? Kind::CData : Kind::Text;
    if (kind != last_) {
      ++children_;
      last_ = kind;
      if (children_ == 1) text_.assign(piece);
      return;
    }
    if (children_ == 1) text_.append(piece);
  }
  std::string_view Get() const {
    if (children_ == 0) return {};
    if (children_ == 1 && last_ != Kind::Other) return text_;
    throw EXMLDocError("Element does not contain a single text node");
  }

 private:
  enum class Kind { None, Text, CData, Other };
  std::string text_;
  int children_ = 0;
  Kind last_ = Kind::None;
};

// A store into one slot, made when the reading ends: its value, its error, or
// what it still has to resolve once every id of the document is known.
struct Store {
  ValueRef slot;
  Value value;
  std::exception_ptr error;
  std::function<Value(const ValueReader&)> deferred;
};

// The return element's array, read item by item as it arrives. An item that
// refers to another element is read once the whole document is; the first
// item that fails ends the array.
class StreamedArray {
 public:
  virtual ~StreamedArray() = default;
  virtual bool Failed() const noexcept = 0;
  virtual Value Finish(const ValueReader& reader) = 0;
};

template <typename T>
class StreamedItems final : public StreamedArray {
 public:
  using Deferred = std::function<T(const ValueReader&)>;

  bool Failed() const noexcept override { return error_ != nullptr; }
  size_t Next() const noexcept { return items_.size(); }

  void Add(T item) { items_.push_back(std::move(item)); }
  void AddDeferred(Deferred deferred) {
    pending_.emplace_back(items_.size(), std::move(deferred));
    items_.emplace_back();
  }
  void Fail(std::exception_ptr error) { error_ = std::move(error); }

  Value Finish(const ValueReader& reader) override {
    for (auto& [index, deferred] : pending_) items_[index] = deferred(reader);
    if (error_) std::rethrow_exception(error_);
    return std::move(items_);
  }

 private:
  std::vector<T> items_;
  std::vector<std::pair<size_t, Deferred>> pending_;  // all before the failed item
  std::exception_ptr error_;
};

}  // namespace

class ResponseReading::Reader final : public xml::PushHandler {
 public:
  Reader(const OperationInfo& op, ValueRef result, std::span<const ValueRef> params)
      : op_(op), result_(result), params_(params.begin(), params.end()), stored_(op.params.size(), false) {}

  void StartElement(const xml::PushElement& element) override {
    const int depth = static_cast<int>(roles_.size());
    const Role parent = depth > 0 ? roles_.back() : Role::None;
    if (depth == 1) envelopeHasChild_ = true;
    if (parent == Role::Item) itemText_.Other();

    // The fragments being built take the element before any begins with it.
    const bool href = HasHref(element.Attribute("href"));
    for (auto& c : captures_) {
      c->SwitchToTree();
      c->builder.Start(element);
      c->sawHref = c->sawHref || href;
    }

    Role role = Role::Other;
    switch (parent) {
      case Role::None: role = StartEnvelope(element); break;
      case Role::Envelope: role = StartEnvelopeChild(element); break;
      case Role::Header: CheckHeaderEntry(element); break;
      case Role::Body: role = StartBodyChild(element); break;
      case Role::Response: role = StartResponseChild(element); break;
      case Role::Return: role = StartItem(element); break;
      default: break;
    }
    KeepIfIdentified(element, depth, parent);
    roles_.push_back(role);
  }

  void EndElement() override {
    for (size_t i = 0; i < captures_.size();) {
      if (!captures_[i]->builder.End()) {
        ++i;
        continue;
      }
      std::unique_ptr<Capture> done = std::move(captures_[i]);
      captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(i));
      done->done(*done);
    }
    const Role role = roles_.back();
    roles_.pop_back();
    switch (role) {
      case Role::Envelope:
        if (!envelopeHasChild_ && !stopped_) Fail(std::make_exception_ptr(InvalidResponse()));
        break;
      case Role::Body: inBody_ = false; break;
      case Role::Response: EndResponse(); break;
      case Role::Item: EndItem(); break;
      default: break;
    }
  }

  void Text(std::string_view text) override {
    if (roles_.size() == 1) envelopeHasChild_ = true;
    if (roles_.back() == Role::Item) itemText_.Text(text, false);
    for (auto& c : captures_) {
      if (c->textOnly && c->builder.Depth() == 1) {
        if (c->wide) c->text += Utf8ToUtf16(text);
        else c->narrow.append(text);
        continue;
      }
      c->builder.Text(text);
    }
  }

  void CData(std::string_view text) override {
    if (roles_.size() == 1) envelopeHasChild_ = true;
    if (roles_.back() == Role::Item) itemText_.Text(text, true);
    for (auto& c : captures_) {
      c->SwitchToTree();
      c->builder.CData(text);
    }
  }

  void Comment(std::string_view text) override {
    OtherContent();
    for (auto& c : captures_) {
      c->SwitchToTree();
      c->builder.Comment(text);
    }
  }

  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    OtherContent();
    for (auto& c : captures_) {
      c->SwitchToTree();
      c->builder.ProcessingInstruction(target, data);
    }
  }

  // Writes the slots in document order, up to the first store that fails.
  void Commit() {
    const ValueReader reader(ids_);
    for (Store& store : stores_) {
      if (store.deferred) {
        try {
          store.value = store.deferred(reader);
        } catch (...) {
          store.error = std::current_exception();
        }
      }
      if (store.error) std::rethrow_exception(store.error);
      Assign(store.slot, std::move(store.value));
    }
  }

 private:
  enum class Role { None, Envelope, Header, Body, Response, Return, Item, Other };

  // One element kept as it arrives. A wide-text value that is one text node
  // is gathered as wide text alone; anything else in it turns it into a tree.
  struct Capture {
    explicit Capture(std::shared_ptr<xml::FragmentStore> store) : builder(std::move(store)) {}
    xml::FragmentBuilder builder;
    std::function<void(Capture&)> done;
    bool sawHref = false;
    bool textOnly = false;
    bool wide = false;    // gathered as wide text, else as it came
    std::u16string text;
    std::string narrow;

    void SwitchToTree() {
      if (!textOnly || builder.Depth() != 1) return;
      textOnly = false;
      if (!text.empty()) builder.Text(Utf16ToUtf8(text));
      if (!narrow.empty()) builder.Text(narrow);
      std::u16string().swap(text);
      std::string().swap(narrow);
    }
  };

  Capture& Begin(const xml::PushElement& element, std::function<void(Capture&)> done) {
    auto capture = std::make_unique<Capture>(nodes_);
    capture->done = std::move(done);
    capture->sawHref = HasHref(element.Attribute("href"));
    capture->builder.Start(element);
    captures_.push_back(std::move(capture));
    return *captures_.back();
  }

  Role StartEnvelope(const xml::PushElement& element) {
    if (element.LocalName() != kEnvelopeName || element.NamespaceUri() != contract::kSoapEnvelopeNamespace) {
      Fail(std::make_exception_ptr(ESOAPDomConvertError(
          "DocumentElement " + std::string(contract::kSoapEnvelopeNamespace) + ":" + std::string(kEnvelopeName) +
          " expected, " + std::string(element.NamespaceUri()) + ":" + std::string(element.LocalName()) + " found")));
      return Role::Other;
    }
    return Role::Envelope;
  }

  Role StartEnvelopeChild(const xml::PushElement& element) {
    if (stopped_) return Role::Other;
    const bool header = element.LocalName() == "Header";
    if (!header && element.LocalName() != "Body") return Role::Other;
    bool& seen = header ? headerSeen_ : bodySeen_;
    if (seen) {
      Fail(std::make_exception_ptr(InvalidResponse()));
      return Role::Other;
    }
    seen = true;
    if (header) return Role::Header;
    inBody_ = true;
    return Role::Body;
  }

  // The system understands no header entry; one that must be understood fails.
  void CheckHeaderEntry(const xml::PushElement& entry) {
    if (stopped_) return;
    const auto mustUnderstand = entry.Attribute("mustUnderstand");
    if (mustUnderstand && (*mustUnderstand == "1" || EqualsIgnoringAsciiCase(*mustUnderstand, "true")))
      Fail(std::make_exception_ptr(ERemotableException("Soap header " + std::string(entry.LocalName()) +
                                                           " with attribute 'mustUnderstand' set to true was not handled",
                                                       u"MustUnderstand")));
  }

  Role StartBodyChild(const xml::PushElement& element) {
    if (stopped_ || responseSeen_) return Role::Other;
    responseSeen_ = true;
    if (element.LocalName() == "Fault") {
      Begin(element, [this](Capture& c) {
        const xml::Fragment fault = c.builder.Take();
        try {
          ReadFault(fault.Root());
        } catch (...) {
          Fail(std::current_exception());
        }
      });
      return Role::Other;
    }
    // Kept whole until the return element is known: without one, the error
    // shows the response element's markup.
    responseCapture_ = &Begin(element, [this](Capture& c) {
      response_ = c.builder.Take();
      responseCapture_ = nullptr;
    });
    return Role::Response;
  }

  Role StartResponseChild(const xml::PushElement& element) {
    if (stopped_) return Role::Other;
    if (!returnFound_) {
      if (!contract::IsReturnName(element.LocalName())) return Role::Other;  // kept in the response fragment
      // A return element by its name: the children before it can only be
      // in/out parameters, and the response element need not be kept.
      returnFound_ = true;
      earlier_ = TakeResponseSoFar();
      for (xml::Node child = earlier_.Root().FirstChildElement(); child; child = child.NextSiblingElement())
        if (const int param = ParamFor(child.LocalName()); param >= 0)
          AddNodeStore(params_[static_cast<size_t>(param)], op_.params[static_cast<size_t>(param)].type, child);
      return StartReturn(element);
    }
    if (const int param = ParamFor(element.LocalName()); param >= 0) {
      const XsType type = op_.params[static_cast<size_t>(param)].type;
      StartValue(element, params_[static_cast<size_t>(param)], type);
    }
    return Role::Other;
  }

  xml::Fragment TakeResponseSoFar() {
    xml::Fragment earlier;
    for (size_t i = 0; i < captures_.size(); ++i) {
      if (captures_[i].get() != responseCapture_) continue;
      // It has just been given the return element's start tag.
      earlier = captures_[i]->builder.TakeWithoutOpenChild();
      captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    responseCapture_ = nullptr;
    return earlier;
  }

  Role StartReturn(const xml::PushElement& element) {
    switch (op_.resultType) {
      case XsType::ArrayOfInt: return StartArray<int32_t>(element);
      case XsType::ArrayOfLong: return StartArray<int64_t>(element);
      case XsType::ArrayOfString: return StartArray<std::u16string>(element);
      case XsType::ArrayOfApiReceive: return StartArray<ApiReceive>(element);
      default: StartValue(element, result_, op_.resultType); return Role::Other;
    }
  }

  // A value kept whole and read at its end, or once every id is known when
  // it refers to other elements.
  void StartValue(const xml::PushElement& element, ValueRef slot, XsType type) {
    const size_t at = Reserve(slot);
    Capture& capture = Begin(element, [this, at, type](Capture& c) {
      auto fragment = std::make_shared<xml::Fragment>(c.builder.Take());
      Store& store = stores_[at];
      if (c.textOnly) {
        // The element is its text: a value of its own, unless it refers to
        // an element found once the whole document is read.
        Value own;
        std::exception_ptr ownError;
        try {
          own = c.wide ? Value(std::move(c.text)) : IntegerOf(type, c.narrow);
        } catch (...) {
          ownError = std::current_exception();
        }
        if (!c.sawHref) {
          store.value = std::move(own);
          store.error = ownError;
          if (ownError) stopped_ = true;
          return;
        }
        store.deferred = [this, fragment, type, own = std::move(own), ownError](const ValueReader& reader) -> Value {
          const xml::Node target = ids_.Resolve(fragment->Root());
          if (target != fragment->Root()) return reader.Read(target, type);
          if (ownError) std::rethrow_exception(ownError);
          return own;
        };
        return;
      }
      if (c.sawHref) {
        store.deferred = [fragment, type](const ValueReader& reader) { return reader.Read(fragment->Root(), type); };
        return;
      }
      Evaluate(store, fragment->Root(), type);
    });
    capture.textOnly = type == XsType::String || type == XsType::Long || type == XsType::Int || type == XsType::Short;
    capture.wide = type == XsType::String;
  }

  // An integer of the type's width from an element's node text.
  static Value IntegerOf(XsType type, std::string_view text) {
    switch (type) {
      case XsType::Long: return TrimmedInteger(text, 64);
      case XsType::Int: return static_cast<int32_t>(TrimmedInteger(text, 32));
      default: return static_cast<int16_t>(TrimmedInteger(text, 16));
    }
  }

  template <typename T>
  Role StartArray(const xml::PushElement& element) {
    auto items = std::make_shared<StreamedItems<T>>();
    array_ = items.get();
    const size_t at = Reserve(result_);
    const std::optional<std::string> href = HrefId(element.Attribute("href"));
    // Without its target, an array that refers to another element is its own.
    stores_[at].deferred = [this, items, href](const ValueReader& reader) -> Value {
      if (href)
        if (const xml::Node target = ids_.Find(*href)) return reader.Read(target, op_.resultType);
      return items->Finish(reader);
    };
    addItem_ = [this, items](const xml::PushElement* start) { StartArrayItem<T>(*items, start); };
    if (href) hrefReturn_ = true;
    return Role::Return;
  }

  Role StartItem(const xml::PushElement& element) {
    if (array_->Failed()) return Role::Other;
    addItem_(&element);
    return Role::Item;
  }

  template <typename T>
  void StartArrayItem(StreamedItems<T>& items, const xml::PushElement* start) {
    if constexpr (std::is_integral_v<T>) {
      itemText_.Reset();
      itemHref_ = HrefId(start->Attribute("href"));
      endItem_ = [this, &items] {
        if (!itemHref_) {
          T own;
          try {
            own = static_cast<T>(TrimmedInteger(itemText_.Get(), sizeof(T) * 8));
          } catch (...) {
            FailArray(items, std::current_exception());
            return;
          }
          items.Add(own);
          return;
        }
        // A referring item's own text (most often none, which is no number)
        // is read only when its target is not found.
        std::string ownText;
        std::exception_ptr ownError;
        try {
          ownText = itemText_.Get();
        } catch (...) {
          ownError = std::current_exception();
        }
        items.AddDeferred(
            [this, id = std::move(*itemHref_), ownText = std::move(ownText), ownError](const ValueReader&) -> T {
              if (const xml::Node target = ids_.Find(id))
                return static_cast<T>(TrimmedInteger(target.StrictText(), sizeof(T) * 8));
              if (ownError) std::rethrow_exception(ownError);
              return static_cast<T>(TrimmedInteger(ownText, sizeof(T) * 8));
            });
      };
    } else {
      endItem_ = nullptr;
      Begin(*start, [this, &items](Capture& c) {
        auto fragment = std::make_shared<xml::Fragment>(c.builder.Take());
        if (c.sawHref) {
          items.AddDeferred([fragment](const ValueReader& reader) { return reader.Item<T>(fragment->Root()); });
          return;
        }
        try {
          items.Add(ValueReader(ids_).Item<T>(fragment->Root()));
        } catch (...) {
          FailArray(items, std::current_exception());
        }
      });
    }
  }

  template <typename T>
  void FailArray(StreamedItems<T>& items, std::exception_ptr error) {
    items.Fail(std::move(error));
    // Unless the array is read from another element, no later store counts.
    if (!hrefReturn_) stopped_ = true;
  }

  void EndItem() {
    if (endItem_) endItem_();
  }

  void EndResponse() {
    if (returnFound_ || stopped_) return;
    // The response fragment has just ended with this element.
    const xml::Node response = response_.Root();
    const xml::Node first = response.FirstChildElement();
    if (first && !first.NextSiblingElement()) {
      returnFound_ = true;
      AddNodeStore(result_, op_.resultType, first);
      earlier_ = std::move(response_);
      return;
    }
    Fail(std::make_exception_ptr(
        ESOAPDomConvertError("SOAP Response Packet: result element expected, received \"" + response.Markup() + "\"")));
  }

  int ParamFor(std::string_view name) {
    for (size_t i = 0; i < op_.params.size() && i < params_.size(); ++i) {
      const ParamInfo& param = op_.params[i];
      if (param.direction != Direction::InOut || stored_[i] || name != param.xmlName) continue;
      stored_[i] = true;
      return static_cast<int>(i);
    }
    return -1;
  }

  static bool AnyHref(xml::Node node) {
    if (node.IsElement() && HasHref(node.Attribute("href"))) return true;
    for (xml::Node child = node.FirstChild(); child; child = child.NextSibling())
      if (AnyHref(child)) return true;
    return false;
  }

  size_t Reserve(ValueRef slot) {
    stores_.push_back(Store{slot, {}, nullptr, nullptr});
    return stores_.size() - 1;
  }

  // A store from an element of a fragment kept to the end of the reading.
  void AddNodeStore(ValueRef slot, XsType type, xml::Node node) {
    Store& store = stores_[Reserve(slot)];
    if (AnyHref(node)) {
      store.deferred = [node, type](const ValueReader& reader) { return reader.Read(node, type); };
      return;
    }
    Evaluate(store, node, type);
  }

  void Evaluate(Store& store, xml::Node node, XsType type) {
    try {
      store.value = ValueReader(ids_).Read(node, type);
    } catch (...) {
      store.error = std::current_exception();
      stopped_ = true;
    }
  }

  void Fail(std::exception_ptr error) {
    stores_.push_back(Store{ValueRef(), {}, std::move(error), nullptr});
    stopped_ = true;
  }

  void OtherContent() {
    if (roles_.size() == 1) envelopeHasChild_ = true;
    if (roles_.back() == Role::Item) itemText_.Other();
  }

  // Elements with an id in the scopes an href may name are kept, in case one
  // is named.
  void KeepIfIdentified(const xml::PushElement& element, int depth, Role parent) {
    const auto id = element.Attribute("id");
    if (!id) return;
    Scope scope;
    if (depth == 0) scope = kTop;
    else if (parent == Role::Envelope) scope = kEnvelopeChildren;
    else if (parent == Role::Body && inBody_) scope = kBodyChildren;
    else if (parent == Role::Response) scope = kResponseChildren;
    else return;
    std::string key(*id);
    if (ids_.Has(scope, key)) return;
    Begin(element, [this, scope, key = std::move(key)](Capture& c) { ids_.Add(scope, key, c.builder.Take()); });
  }

  const OperationInfo& op_;
  ValueRef result_;
  std::vector<ValueRef> params_;
  std::vector<bool> stored_;
  std::vector<Role> roles_;
  std::shared_ptr<xml::FragmentStore> nodes_ = xml::NewFragmentStore();  // shared by every kept fragment
  std::vector<std::unique_ptr<Capture>> captures_;
  std::vector<Store> stores_;
  IdScopes ids_;
  bool stopped_ = false;  // a store has failed: no later one counts
  bool envelopeHasChild_ = false;
  bool headerSeen_ = false, bodySeen_ = false, inBody_ = false, responseSeen_ = false;
  bool returnFound_ = false;
  bool hrefReturn_ = false;
  Capture* responseCapture_ = nullptr;
  xml::Fragment response_, earlier_;
  StreamedArray* array_ = nullptr;
  std::function<void(const xml::PushElement*)> addItem_;
  std::function<void()> endItem_;
  StrictText itemText_;
  std::optional<std::string> itemHref_;
};

ResponseReading::ResponseReading(const OperationInfo& op, ValueRef result, std::span<const ValueRef> params,
                                 xml::PushOptions options)
    : reader_(std::make_unique<Reader>(op, result, params)),
      parser_(std::make_unique<xml::PushParser>(*reader_, std::move(options))) {}

ResponseReading::~ResponseReading() = default;

void ResponseReading::Feed(std::string_view piece) { parser_->Feed(piece); }

void ResponseReading::Finish() {
  parser_->Finish();
  reader_->Commit();
}

void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result, std::span<const ValueRef> params) {
  ResponseReading reading(op, result, params);
  reading.Feed(body);
  reading.Finish();
}

}  // namespace tolumbra
