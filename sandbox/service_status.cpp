/*
 * Keeps the text of each service status code in one constant table, which is handed out whole as a
 * span or searched for a single code.
 */
#include "sandbox/service_status.h"

namespace tolumbra::sandbox {

namespace {

// Static storage keeps the returned span and text views valid for the whole run. A new enumerator
// needs a row here, placed in code order.
constexpr ServiceStatusInfo kStatuses[] = {
    {ServiceStatus::Ok, "OK"},
    {ServiceStatus::InvalidApiKey, "Invalid API key"},
    {ServiceStatus::InvalidLogin, "Invalid user name or password"},
    {ServiceStatus::NoReceiver, "No receiver given"},
    {ServiceStatus::InvalidReceiver, "A receiver number is empty"},
    {ServiceStatus::EmptyMessage, "Message text is empty"},
    {ServiceStatus::ArrayLengthMismatch,
     "Sender, message and message mode need one item per receiver"},
    {ServiceStatus::InsufficientCredit, "Not enough credit"},
    {ServiceStatus::NoMessageId, "No message identifier given"},
    {ServiceStatus::UnknownMessageId, "Unknown message identifier"},
    {ServiceStatus::NotCancellable, "Some messages have already been sent and cannot be cancelled"},
    {ServiceStatus::InvalidReadFilter, "isread must be 0 (unread) or 1 (read)"},
    {ServiceStatus::TooManyMessages, "Too many messages per second"},
};

}  // namespace

std::span<const ServiceStatusInfo> ServiceStatuses() { return kStatuses; }

std::string_view StatusText(ServiceStatus status) {
  // Searches by value rather than indexing, so a number cast to ServiceStatus without a row gets
  // the fallback text instead of an out-of-range read.
  for (const auto& info : kStatuses)
    if (info.status == status) return info.text;
  return "Unknown status";
}

}  // namespace tolumbra::sandbox
