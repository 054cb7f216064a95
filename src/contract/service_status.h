#pragma once

// The service's status codes and the HTTP refusals the client acts on.
// Every answer carries a status code in "status" (its text in
// "statusmessage"); a refusal by the service is such an answer, never an
// HTTP error. GetStatus and Cancel report each message's delivery status.

#include <cstdint>

#include "platform/http_error.h"

namespace tolumbra {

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
  // Some of the messages had been sent; each one's status is still listed.
  NotCancellable = 10,
  InvalidReadFilter = 11,
  // Busy: the same request may go again later.
  TooManyMessages = 12,
};

// Delivery status of one sent message.
enum class DeliveryStatus : int32_t {
  Queued = 1,
  Sent = 2,
  Delivered = 3,
  Cancelled = 4,
};

constexpr int32_t StatusCode(ServiceStatus status) noexcept { return static_cast<int32_t>(status); }
constexpr int32_t StatusCode(DeliveryStatus status) noexcept { return static_cast<int32_t>(status); }

// HTTP statuses with which a server refuses a request before acting on it.
inline constexpr int kHttpContentTooLarge = 413;
inline constexpr int kHttpUriTooLong = 414;
inline constexpr int kHttpTooManyRequests = 429;
inline constexpr int kHttpHeaderFieldsTooLarge = 431;

// The HTTP layer below tells these apart on its own; it must name these four
// and no other.
static_assert(http::HttpStatusMeansNotProcessed(kHttpContentTooLarge) &&
              http::HttpStatusMeansNotProcessed(kHttpUriTooLong) &&
              http::HttpStatusMeansNotProcessed(kHttpTooManyRequests) &&
              http::HttpStatusMeansNotProcessed(kHttpHeaderFieldsTooLarge));
static_assert([] {
  int named = 0;
  for (int status = 100; status < 600; ++status) named += http::HttpStatusMeansNotProcessed(status) ? 1 : 0;
  return named;
}() == 4);

}  // namespace tolumbra
