#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tolumbra {

// What a failure concerns, set where it happens, beside the message: callers
// decide by it, never by the message's text. The error's class says the rest
// (a SOAP fault, a malformed answer, ...).
enum class ErrorKind : std::uint8_t {
  kGeneral,       // nothing more than the error's class says
  kUsage,         // a command line the tool cannot act on
  kFile,          // a file could not be opened, read or locked: Path()
  kInUse,         // another process holds the lock on the file at Path(); the
                  // message is the one the lock's taker gave
  kDatabase,      // SQLite failed on the database file at Path()
  kCsv,           // the CSV file at Path() is malformed at Line()
  kHttp,          // the HTTP exchange failed or was refused by its server
  kNoConnection,  // no connection could be made (to NoConnectionTo(), where named)
  kAbort,         // the silent abort
};

// The general error. Every error of the system derives from it; what() is the
// message as UTF-8 (the system code page).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, ErrorKind kind = ErrorKind::kGeneral,
                     std::string path = {}, std::int64_t line = 0)
      : message_(std::move(message)), path_(std::move(path)), line_(line), kind_(kind) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // Rewords the error in place, so that its class and flags travel on.
  void SetMessage(std::string message) { message_ = std::move(message); }

  ErrorKind Kind() const noexcept { return kind_; }
  // The file the error concerns (kFile, kInUse, kDatabase, kCsv); empty for
  // other kinds.
  const std::string& Path() const noexcept { return path_; }
  // The file's line (1-based) a kCsv error names; 0 for other kinds.
  std::int64_t Line() const noexcept { return line_; }

  // How far a failed call got, told by the layers that know it. Whether any
  // byte of its request had left for the server, so that the service may
  // have acted on it (the call pipeline says so; false before the request
  // went out).
  bool RequestSent() const noexcept { return requestSent_; }
  void SetRequestSent(bool sent) noexcept { requestSent_ = sent; }
  // The address no connection could be made to (its name did not resolve,
  // the connection was refused or had no route); empty for any other failure.
  // Setting one makes the error's kind kNoConnection.
  const std::string& NoConnectionTo() const noexcept { return noConnectionTo_; }
  void SetNoConnectionTo(std::string address) {
    if (!address.empty()) kind_ = ErrorKind::kNoConnection;
    noConnectionTo_ = std::move(address);
  }
  // Whether the failure was the loading of the service description.
  bool InDescription() const noexcept { return inDescription_; }
  void SetInDescription(bool inDescription) noexcept { inDescription_ = inDescription; }

 private:
  std::string message_;
  std::string path_;
  std::int64_t line_;
  std::string noConnectionTo_;
  ErrorKind kind_;
  bool requestSent_ = false;
  bool inDescription_ = false;
};

// Transport and endpoint errors; carries the HTTP status code, 0 when there is none.
class ESOAPHTTPException : public Exception {
 public:
  explicit ESOAPHTTPException(std::string message, int statusCode = 0)
      : Exception(std::move(message), ErrorKind::kHttp), statusCode_(statusCode) {}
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
  EAbort() : Exception("Operation aborted", ErrorKind::kAbort) {}
};

}  // namespace tolumbra
