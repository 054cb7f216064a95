#pragma once

// The service's status codes: every answer carries one in "status" and its
// text in "statusmessage". Refusals are answers, never HTTP errors.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolumbra::sandbox {

enum class ServiceStatus : int32_t {
  Ok = 0,
  InvalidApiKey = 1,
  InvalidLogin = 2,
  NoReceiver = 3,
  InvalidReceiver = 4,
  EmptyMessage = 5,
  ArrayLengthMismatch = 6,
  InsufficientCredit = 7,
  NoMessageId = 8,
  UnknownMessageId = 9,
  NotCancellable = 10,
  InvalidReadFilter = 11,
  TooManyMessages = 12,
};

struct ServiceStatusInfo {
  ServiceStatus status;
  std::string_view text;
};

// Every code with its text, in code order.
std::span<const ServiceStatusInfo> ServiceStatuses();
std::string_view StatusText(ServiceStatus status);
constexpr int32_t StatusCode(ServiceStatus status) { return static_cast<int32_t>(status); }

// Delivery status of one sent message, as GetStatus and Cancel report it.
enum class DeliveryStatus : int32_t {
  Queued = 1,
  Sent = 2,
  Delivered = 3,
  Cancelled = 4,
};

}  // namespace tolumbra::sandbox
