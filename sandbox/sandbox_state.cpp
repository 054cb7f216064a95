/*
 * Keeps an in-memory SMS service: it checks who is calling, bills and stores messages, and works
 * out their delivery state from a clock. The request methods lock the mutex, then let Authenticate
 * turn the caller into an index into the account list; the private helpers expect the lock to be
 * held. Both send methods build one list for SendLocked, which checks the whole list before it
 * changes credit or stores a message. GetStatus and Cancel share AuthenticateOwner and StatusOf,
 * so ownership and timing are decided in one place.
 */
#include "sandbox/sandbox_state.h"

#include <algorithm>
#include <chrono>

#include "contract/sms_parts.h"
#include "platform/utf.h"

namespace tolumbra::sandbox {

namespace {

// One field of a received line: control characters, the backslash and (for
// a field that is not the last) the space as \xHH, so each message stays one
// line of fields a test can split.
void AppendEscaped(std::string& out, std::u16string_view text, bool escapeSpace) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : Utf16ToUtf8(text)) {
    // Without this cast a signed char would make UTF-8 bytes from 0x80 up negative, and they would
    // be escaped as if below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || (escapeSpace && c == ' ')) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
}

// Empty text counts as blank too, because all_of is true for an empty range; tabs and line breaks
// also count.
bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= u' '; });
}

}  // namespace

Caller Caller::ByApiKey(std::u16string apiKey) {
  Caller caller;
  caller.apiKey = std::move(apiKey);
  return caller;
}

Caller Caller::ByLoginInfo(std::u16string userName, std::u16string password) {
  Caller caller;
  // byApiKey starts out true, so this line is what makes Authenticate compare the name and
  // password instead of the key.
  caller.byApiKey = false;
  caller.userName = std::move(userName);
  caller.password = std::move(password);
  return caller;
}

int64_t SandboxState::SystemClock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SandboxState::PartCount(std::u16string_view message) { return CountParts(message).parts; }

SandboxState::SandboxState(Clock clock) : clock_(std::move(clock)) {}

void SandboxState::AddAccount(Account account) {
  std::lock_guard lock(mutex_);
  // Accounts are appended and not removed, so the index stored in a SentMessage stays valid as the
  // vector grows.
  accounts_.push_back({std::move(account), {}});
}

void SandboxState::AddIncoming(std::u16string_view apiKey, ApiReceive message) {
  std::lock_guard lock(mutex_);
  for (auto& record : accounts_) {
    if (record.account.apiKey != apiKey) continue;
    if (message.messageid == 0) message.messageid = nextIncomingId_;
    // A given identifier also moves the counter: after message 7 the next zero becomes 8, while a
    // lower one such as 3 changes nothing.
    nextIncomingId_ = std::max(nextIncomingId_, message.messageid + 1);
    record.inbox.push_back({std::move(message), false});
    return;
  }
}

bool SandboxState::Authenticate(const Caller& caller, size_t& account,
                                ServiceStatus& refusal) const {
  // The first match wins if accounts share credentials. On success refusal is left untouched, so a
  // Reply keeps the Ok it starts with.
  for (size_t i = 0; i < accounts_.size(); ++i) {
    const Account& a = accounts_[i].account;
    const bool match = caller.byApiKey
                           ? a.apiKey == caller.apiKey
                           : a.userName == caller.userName && a.password == caller.password;
    if (match) {
      account = i;
      return true;
    }
  }
  refusal = caller.byApiKey ? ServiceStatus::InvalidApiKey : ServiceStatus::InvalidLogin;
  return false;
}

Reply<ArrayOfLong> SandboxState::SendSimple(const Caller& caller, const std::u16string& sender,
                                            const std::u16string& message,
                                            const ArrayOfString& receptor, int64_t unixdate,
                                            int32_t msgmode) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<ArrayOfLong> reply;
  if (!Authenticate(caller, account, reply.status)) return reply;
  std::vector<OutgoingMessage> messages;
  for (const auto& r : receptor) messages.push_back({sender, message, r, msgmode});
  return SendLocked(account, messages, unixdate);
}

Reply<ArrayOfLong> SandboxState::SendArray(const Caller& caller, const ArrayOfString& sender,
                                           const ArrayOfString& message,
                                           const ArrayOfString& receptor, int64_t unixdate,
                                           const ArrayOfInt& msgmode) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<ArrayOfLong> reply;
  if (!Authenticate(caller, account, reply.status)) return reply;
  // Tested ahead of the lengths, so a send without receivers gets NoReceiver even if the other
  // arrays hold items.
  if (receptor.empty()) return {ServiceStatus::NoReceiver, {}};
  if (sender.size() != receptor.size() || message.size() != receptor.size() ||
      msgmode.size() != receptor.size())
    return {ServiceStatus::ArrayLengthMismatch, {}};
  std::vector<OutgoingMessage> messages;
  for (size_t i = 0; i < receptor.size(); ++i)
    messages.push_back({sender[i], message[i], receptor[i], msgmode[i]});
  return SendLocked(account, messages, unixdate);
}

// Needs mutex_ held and a valid account index. The checks come first and the changes last, so a
// refusal leaves credit and stored messages untouched.
Reply<ArrayOfLong> SandboxState::SendLocked(size_t account,
                                            const std::vector<OutgoingMessage>& messages,
                                            int64_t unixdate) {
  if (messages.empty()) return {ServiceStatus::NoReceiver, {}};
  int64_t cost = 0;
  for (const auto& m : messages) {
    if (IsBlank(m.receptor)) return {ServiceStatus::InvalidReceiver, {}};
    if (m.message.empty()) return {ServiceStatus::EmptyMessage, {}};
    // Summed over the list: a one-part text to two receivers costs 2 * 120 = 240, so a credit of
    // 239 refuses both.
    cost += PartCount(m.message) * kPricePerPart;
  }
  Account& payer = accounts_[account].account;
  if (cost > payer.credit) return {ServiceStatus::InsufficientCredit, {}};
  const int64_t now = clock_();
  // Comes after the credit check, so a send refused for lack of credit uses up none of the rate
  // allowance.
  if (rateLimit_ > 0) {
    if (now != rateSecond_) {
      rateSecond_ = now;
      rateCount_ = 0;
    }
    const auto count = static_cast<int64_t>(messages.size());
    // With a limit of 5 and 3 accepted in this second, a send of 3 gives 6 and is refused; the
    // count stays 3, so 2 more still fit.
    if (rateCount_ + count > rateLimit_) return {ServiceStatus::TooManyMessages, {}};
    rateCount_ += count;
  }

  // A date in the past (or 0) means now; a later one holds the message queued.
  const int64_t sendTime = std::max(now, unixdate);
  Reply<ArrayOfLong> reply;
  for (const auto& m : messages) {
    // Same formula as the total above, so the deductions add up to the checked cost. The price is
    // stored because Cancel refunds it.
    const int64_t price = PartCount(m.message) * kPricePerPart;
    payer.credit -= price;
    const int64_t id = nextMessageId_++;
    sent_.emplace(id, SentMessage{account, sendTime, unixdate, price, m});
    reply.result.push_back(id);
  }
  return reply;
}

// The state is not stored but computed from sendTime. A message due at 1000 is Queued up to 1009,
// Sent from 1010 to 1029 and Delivered from 1030; before 1000 elapsed is negative, which also
// means Queued.
DeliveryStatus SandboxState::StatusOf(const SentMessage& message, int64_t now) const {
  if (message.cancelled) return DeliveryStatus::Cancelled;
  const int64_t elapsed = now - message.sendTime;
  if (elapsed < kSentAfterSeconds) return DeliveryStatus::Queued;
  if (elapsed < kDeliveredAfterSeconds) return DeliveryStatus::Sent;
  return DeliveryStatus::Delivered;
}

bool SandboxState::AuthenticateOwner(const Caller& caller, const ArrayOfLong& messageid,
                                     size_t& account, ServiceStatus& refusal) const {
  if (!Authenticate(caller, account, refusal)) return false;
  // Set ahead of the test it belongs to, so the bare return false below carries the right reason.
  refusal = ServiceStatus::NoMessageId;
  if (messageid.empty()) return false;
  refusal = ServiceStatus::UnknownMessageId;
  for (int64_t id : messageid) {
    auto it = sent_.find(id);
    if (it == sent_.end() || it->second.account != account) return false;
  }
  refusal = ServiceStatus::Ok;
  return true;
}

Reply<ArrayOfInt> SandboxState::GetStatus(const Caller& caller, const ArrayOfLong& messageid) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<ArrayOfInt> reply;
  if (!AuthenticateOwner(caller, messageid, account, reply.status)) return reply;
  const int64_t now = clock_();
  for (int64_t id : messageid)
    reply.result.push_back(static_cast<int32_t>(StatusOf(sent_.at(id), now)));
  return reply;
}

Reply<ArrayOfInt> SandboxState::Cancel(const Caller& caller, const ArrayOfLong& messageid) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<ArrayOfInt> reply;
  if (!AuthenticateOwner(caller, messageid, account, reply.status)) return reply;
  const int64_t now = clock_();
  for (int64_t id : messageid) {
    SentMessage& m = sent_.at(id);
    // An identifier listed twice is refunded once: the second time the message is already
    // Cancelled and skips this branch.
    if (StatusOf(m, now) == DeliveryStatus::Queued) {
      m.cancelled = true;
      accounts_[account].account.credit += m.cost;
    }
    const DeliveryStatus after = StatusOf(m, now);
    // One message past the queue sets this status for the whole reply, yet the others stay
    // cancelled and refunded.
    if (after != DeliveryStatus::Cancelled) reply.status = ServiceStatus::NotCancellable;
    reply.result.push_back(static_cast<int32_t>(after));
  }
  return reply;
}

Reply<ArrayOfApiReceive> SandboxState::Receive(const Caller& caller,
                                               std::u16string_view lineNumber, int16_t isread) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<ArrayOfApiReceive> reply;
  if (!Authenticate(caller, account, reply.status)) return reply;
  if (isread != 0 && isread != 1) return {ServiceStatus::InvalidReadFilter, {}};
  for (auto& incoming : accounts_[account].inbox) {
    if (incoming.read != (isread == 1)) continue;
    if (!lineNumber.empty() && incoming.message.receptor != lineNumber) continue;
    // After an isread 0 call returns a text, the next such call skips it and an isread 1 call
    // finds it.
    incoming.read = true;
    reply.result.push_back(incoming.message);
  }
  return reply;
}

void SandboxState::SetRateLimit(int64_t messagesPerSecond) {
  std::lock_guard lock(mutex_);
  rateLimit_ = messagesPerSecond;
}

std::string SandboxState::ReceivedList() const {
  std::lock_guard lock(mutex_);
  std::string list;
  // The map iterates in key order, which gives the identifier order. Cancelled messages stay in
  // sent_ and are listed as well.
  for (const auto& [id, sent] : sent_) {
    list += std::to_string(id);
    list += ' ';
    AppendEscaped(list, sent.message.receptor, true);
    list += " unixdate=";
    list += std::to_string(sent.unixdate);
    list += ' ';
    AppendEscaped(list, sent.message.sender, true);
    list += ' ';
    AppendEscaped(list, sent.message.message, false);
    list += '\n';
  }
  return list;
}

Reply<int64_t> SandboxState::RemainCredit(const Caller& caller) {
  std::lock_guard lock(mutex_);
  size_t account = 0;
  Reply<int64_t> reply;
  if (!Authenticate(caller, account, reply.status)) return reply;
  reply.result = accounts_[account].account.credit;
  return reply;
}

}  // namespace tolumbra::sandbox
