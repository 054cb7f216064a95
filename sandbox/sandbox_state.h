#pragma once

// What the sandbox service remembers while it runs: accounts, their credit,
// the messages they sent and the texts they received. Thread-safe: the HTTP
// server calls it from its worker threads.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "contract/contract.h"
#include "sandbox/service_status.h"

namespace tolumbra::sandbox {

struct Account {
  std::u16string apiKey;
  std::u16string userName;
  std::u16string password;
  int64_t credit = 0;  // Rials
};

// Who is asking: by API key, or by user name and password.
struct Caller {
  static Caller ByApiKey(std::u16string apiKey);
  static Caller ByLoginInfo(std::u16string userName, std::u16string password);

  bool byApiKey = true;
  std::u16string apiKey;
  std::u16string userName;
  std::u16string password;
};

struct OutgoingMessage {
  std::u16string sender;
  std::u16string message;
  std::u16string receptor;
  int32_t msgmode = 1;
};

// A service answer: the result is meaningful when status is Ok (Cancel also
// fills it with NotCancellable).
template <class T>
struct Reply {
  ServiceStatus status = ServiceStatus::Ok;
  T result{};
};

class SandboxState final {
 public:
  // Seconds since the Unix epoch; tests pass a clock they move by hand.
  using Clock = std::function<int64_t()>;

  static constexpr int64_t kPricePerPart = 120;  // Rials per part per receiver
  static constexpr int64_t kSentAfterSeconds = 10;
  static constexpr int64_t kDeliveredAfterSeconds = 30;
  static constexpr int64_t kFirstMessageId = 100001;

  static int64_t SystemClock();
  // Parts a message text is billed as, by the rule of CountParts: GSM
  // 7-bit texts 160 septets in one part, UCS-2 texts 70 units.
  static int64_t PartCount(std::u16string_view message);

  explicit SandboxState(Clock clock = SystemClock);
  SandboxState(const SandboxState&) = delete;
  SandboxState& operator=(const SandboxState&) = delete;

  void AddAccount(Account account);
  // Puts a text into the inbox of the account with this API key, unread. A
  // zero messageid is replaced by the next inbox identifier.
  void AddIncoming(std::u16string_view apiKey, ApiReceive message);

  // One message to every receiver; the whole send is refused or accepted.
  Reply<ArrayOfLong> SendSimple(const Caller& caller, const std::u16string& sender,
                                const std::u16string& message, const ArrayOfString& receptor,
                                int64_t unixdate, int32_t msgmode);
  // Item i of sender, message and msgmode goes to receptor i.
  Reply<ArrayOfLong> SendArray(const Caller& caller, const ArrayOfString& sender,
                               const ArrayOfString& message, const ArrayOfString& receptor,
                               int64_t unixdate, const ArrayOfInt& msgmode);
  // One DeliveryStatus per identifier.
  Reply<ArrayOfInt> GetStatus(const Caller& caller, const ArrayOfLong& messageid);
  // Cancels queued messages (refunding them); answers each message's
  // DeliveryStatus afterwards.
  Reply<ArrayOfInt> Cancel(const Caller& caller, const ArrayOfLong& messageid);
  // isread 0: unread texts, 1: read texts; an empty lineNumber means every
  // line. The texts returned are read from then on.
  Reply<ArrayOfApiReceive> Receive(const Caller& caller, std::u16string_view lineNumber,
                                   int16_t isread);
  Reply<int64_t> RemainCredit(const Caller& caller);

  // At most this many messages accepted per second of the clock, over all
  // accounts; a send that would go beyond is refused with TooManyMessages.
  // 0 (the default) means no limit.
  void SetRateLimit(int64_t messagesPerSecond);
  // Every message accepted so far, one line each in identifier order, so
  // tests can tell what arrived, how often and for when:
  // "MESSAGEID RECEIVER unixdate=N SENDER TEXT", control characters and the
  // backslash written \xHH (and spaces too, but in the text).
  std::string ReceivedList() const;

 private:
  struct Incoming {
    ApiReceive message;
    bool read = false;
  };
  struct AccountRecord {
    Account account;
    std::vector<Incoming> inbox;
  };
  struct SentMessage {
    size_t account;
    int64_t sendTime;  // when it leaves the queue's waiting time behind
    int64_t unixdate;  // as the send asked: 0, or when to deliver
    int64_t cost;
    OutgoingMessage message;
    bool cancelled = false;
  };

  // The caller's account index, or the refusal status.
  bool Authenticate(const Caller& caller, size_t& account, ServiceStatus& refusal) const;
  Reply<ArrayOfLong> SendLocked(size_t account, const std::vector<OutgoingMessage>& messages,
                                int64_t unixdate);
  DeliveryStatus StatusOf(const SentMessage& message, int64_t now) const;
  // The caller's account index when it owns every identifier; otherwise the
  // refusal status (UnknownMessageId also for another account's message).
  bool AuthenticateOwner(const Caller& caller, const ArrayOfLong& messageid, size_t& account,
                         ServiceStatus& refusal) const;

  Clock clock_;
  mutable std::mutex mutex_;
  std::vector<AccountRecord> accounts_;
  std::map<int64_t, SentMessage> sent_;
  int64_t nextMessageId_ = kFirstMessageId;
  int64_t nextIncomingId_ = 1;
  int64_t rateLimit_ = 0;
  int64_t rateSecond_ = 0;    // the second the count below belongs to
  int64_t rateCount_ = 0;     // messages accepted in it
};

}  // namespace tolumbra::sandbox
