#pragma once

#include <exception>
#include <string>

namespace tolumbra {

// The general error. Every error of the system derives from it; what() is the
// message as UTF-8 (the system code page).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

  // How far a failed call got, told by the layers that know it. Whether any
  // byte of its request had left for the server, so that the service may
  // have acted on it (the call pipeline says so; false before the request
  // went out).
  bool RequestSent() const noexcept { return requestSent_; }
  void SetRequestSent(bool sent) noexcept { requestSent_ = sent; }
  // The address no connection could be made to (its name did not resolve,
  // the connection was refused or had no route); empty for any other failure.
  const std::string& NoConnectionTo() const noexcept { return noConnectionTo_; }
  void SetNoConnectionTo(std::string address) { noConnectionTo_ = std::move(address); }
  // Whether the failure was the loading of the service description.
  bool InDescription() const noexcept { return inDescription_; }
  void SetInDescription(bool inDescription) noexcept { inDescription_ = inDescription; }

 private:
  std::string message_;
  std::string noConnectionTo_;
  bool requestSent_ = false;
  bool inDescription_ = false;
};

// Transport and endpoint errors; carries the HTTP status code, 0 when there is none.
class ESOAPHTTPException : public Exception {
 public:
  explicit ESOAPHTTPException(std::string message, int statusCode = 0)
      : Exception(std::move(message)), statusCode_(statusCode) {}
  int StatusCode() const noexcept { return statusCode_; }

 private:
  int statusCode_;
};

// A SOAP fault (or a header entry that had to be understood).
class ERemotableException : public Exception {
 public:
  explicit ERemotableException(std::string message, std::u16string faultCode = {},
                               std::u16string faultActor = {}, std::u16string faultDetail = {})
      : Exception(std::move(message)),
        faultCode_(std::move(faultCode)),
        faultActor_(std::move(faultActor)),
        faultDetail_(std::move(faultDetail)) {}
  const std::u16string& FaultCode() const noexcept { return faultCode_; }
  const std::u16string& FaultActor() const noexcept { return faultActor_; }
  const std::u16string& FaultDetail() const noexcept { return faultDetail_; }
  void SetFaultCode(std::u16string v) { faultCode_ = std::move(v); }
  void SetFaultActor(std::u16string v) { faultActor_ = std::move(v); }
  void SetFaultDetail(std::u16string v) { faultDetail_ = std::move(v); }

 private:
  std::u16string faultCode_;
  std::u16string faultActor_;
  std::u16string faultDetail_;
};

// XML that is not a usable SOAP document.
class ESOAPDomConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Bytes that are not well-formed XML.
class EDOMParseError : public Exception {
 public:
  using Exception::Exception;
};

// An element that had to hold a single text node holds something else.
class EXMLDocError : public Exception {
 public:
  using Exception::Exception;
};

// Integer text that does not convert.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: never shown to the operator.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

}  // namespace tolumbra
