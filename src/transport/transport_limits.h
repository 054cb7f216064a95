#pragma once

// The time and size limits of a transport's exchanges, as one value.

#include <chrono>
#include <cstddef>

namespace tolumbra {

struct TransportLimits {
  // Zero keeps the transport's own limit for each.
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds sendTimeout{0};
  std::chrono::milliseconds receiveTimeout{0};
  // The whole exchange, however slowly an answer trickles.
  std::chrono::milliseconds totalTimeout{0};
  // Bytes of an answer or a description; zero keeps the transport's own.
  size_t maxResponseSize = 0;

  // The same limit for connecting, sending, receiving and the whole exchange.
  void SetAllTimeouts(std::chrono::milliseconds limit) {
    connectTimeout = sendTimeout = receiveTimeout = totalTimeout = limit;
  }
};

}  // namespace tolumbra
