#pragma once

// Defaults and bounds of a campaign's settings, in one place: the command
// line and its help, the journal's check of what it reads back, and the
// campaign window all take them from here.

#include <cstdint>
#include <string_view>

#include "contract/service_status.h"

namespace tolumbra::campaign::limits {

struct WholeRange {
  int64_t lowest, highest;
  constexpr bool Holds(int64_t v) const noexcept { return v >= lowest && v <= highest; }
};
struct NumberRange {
  double lowest, highest;
  constexpr bool Holds(double v) const noexcept { return v >= lowest && v <= highest; }
};

// Receivers per SendArrayByApikey call.
inline constexpr int64_t kDefaultBatch = 100;
inline constexpr WholeRange kBatch{1, 100000};
// Calls at once, each on its own connection and thread.
inline constexpr int64_t kDefaultParallel = 4;
inline constexpr WholeRange kParallel{1, 64};
// Messages per second; 0 means no limit.
inline constexpr NumberRange kRate{0.001, 1e9};
// Characters of a text; a longer one is a bad row.
inline constexpr int64_t kDefaultMaxLength = 4096;
inline constexpr WholeRange kMaxLength{1, 1 << 20};
// How long a busy service may refuse every call before the campaign stops.
inline constexpr double kDefaultGiveUpAfterSeconds = 60;
inline constexpr NumberRange kGiveUpAfterSeconds{1, 1e9};
// Status rounds of track.
inline constexpr double kDefaultTrackEverySeconds = 10;
inline constexpr NumberRange kTrackEverySeconds{1, 1e9};
inline constexpr double kDefaultTrackForSeconds = 600;
inline constexpr NumberRange kTrackForSeconds{0, 1e9};
// Rials per SMS part.
inline constexpr WholeRange kPricePerPart{0, 1000000000};
// Delivery statuses after which track no longer follows a message.
inline constexpr int32_t kDefaultFinalStatuses[] = {StatusCode(DeliveryStatus::Delivered),
                                                    StatusCode(DeliveryStatus::Cancelled)};
// Whose numbering plan reads a receiver written without a country code.
inline constexpr std::string_view kDefaultRegion = "IR";
// A scheduled campaign is delivered at most this far ahead.
inline constexpr int64_t kMostScheduleAheadSeconds = 365 * 24 * 3600;

}  // namespace tolumbra::campaign::limits
