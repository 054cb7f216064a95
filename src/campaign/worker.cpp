#include "campaign/worker.h"

#include <optional>

#include "campaign/parts.h"
#include "platform/exception.h"
#include "platform/http_error.h"
#include "platform/utf.h"
#include "service/service_proxy.h"

namespace tolumbra::campaign {

Worker::Worker(const ServiceOptions& service, const std::u16string& apikey, int64_t msgmode,
               int64_t unixdate)
    : soap_(CreateServiceProxy(service)),
      apikey_(apikey),
      msgmode_(static_cast<int32_t>(msgmode)),
      unixdate_(unixdate) {}

void Worker::Run(Exchange& exchange) {
  while (auto batch = exchange.Take()) exchange.Report(Call(std::move(*batch)));
}

Outcome Worker::Call(Batch batch) {
  Outcome outcome;
  ArrayOfString senders, messages, receptors;
  ArrayOfInt modes(batch.rows.size(), msgmode_);
  senders.reserve(batch.rows.size());
  messages.reserve(batch.rows.size());
  receptors.reserve(batch.rows.size());
  // The parts are counted here, off the journal's thread; most batches
  // share one text.
  std::optional<std::string> counted;
  int64_t partsOfCounted = 0;
  for (auto& row : batch.rows) {
    if (!counted || row.message != *counted) {
      partsOfCounted = CountParts(row.message).parts;
      counted = row.message;
    }
    outcome.parts += partsOfCounted;
    senders.push_back(Utf8ToUtf16(row.sender));
    messages.push_back(Utf8ToUtf16(row.message));
    receptors.push_back(Utf8ToUtf16(row.receiver));
    // The batch goes back with its lines alone (a row sent again is read
    // again), so its texts are freed here rather than on the journal's thread.
    row.sender = row.message = row.receiver = std::string();
  }
  int32_t status = 0;
  std::u16string statusmessage;
  try {
    outcome.ids = soap_->SendArrayByApikey(apikey_, senders, messages, receptors, unixdate_, modes,
                                           status, statusmessage);
    outcome.status = status;
    outcome.detail = Utf16ToUtf8(statusmessage);
    if (status != StatusCode(ServiceStatus::Ok)) {
      outcome.kind = BatchReport::kRefused;
    } else if (outcome.ids.size() != batch.rows.size()) {
      outcome.kind = BatchReport::kUncertain;
      outcome.detail = "the answer holds " + std::to_string(outcome.ids.size()) +
                       " message identifiers for " + std::to_string(batch.rows.size()) +
                       " receivers";
    } else {
      outcome.kind = BatchReport::kSent;
    }
  } catch (const ESOAPHTTPException& e) {
    outcome.detail = e.what();
    if (http::HttpStatusMeansNotProcessed(e.StatusCode())) {
      outcome.kind = BatchReport::kNotProcessed;
      outcome.status = e.StatusCode();
    } else {
      outcome.kind = e.RequestSent() ? BatchReport::kUncertain : BatchReport::kNotSent;
    }
  } catch (const Exception& e) {
    // A call that failed before its POST (the description, the request)
    // says nothing was sent.
    outcome.kind = e.RequestSent() ? BatchReport::kUncertain : BatchReport::kNotSent;
    outcome.detail = e.what();
  } catch (const std::exception& e) {
    // Not one of the pipeline's errors: no one can say the request stayed.
    outcome.kind = BatchReport::kUncertain;
    outcome.detail = e.what();
  }
  outcome.batch = std::move(batch);
  return outcome;
}

}  // namespace tolumbra::campaign
