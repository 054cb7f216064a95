// Makes one RemainCreditByApiKey call through a description-mode proxy for
// the location given as its argument (with "default-limit" after it, under
// the transport's own size limit; else under a raised one), then prints on one line what the call
// ended in and the peak resident size before and after it, in KiB:
//   KIND <tab> PEAK-BEFORE <tab> PEAK-AFTER <tab> STATUS-TEXT-LENGTH
// A process of its own, so nothing but the call adds to its peak.

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "hardening/hardening_support.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "default-limit")) {
    std::fprintf(stderr, "usage: huge_answer_client DESCRIPTION-LOCATION [default-limit]\n");
    return 2;
  }
  const long before = PeakKiB();
  auto proxy = tolumbra::hardening::DescriptionProxy(argv[1], 30000);
  // Most answers under test are above the default size limit on purpose:
  // they are to be read whole.
  if (argc == 2) proxy->HTTPWebNode().MaxResponseSize = std::size_t{256} << 20;
  std::u16string statusText;
  const tolumbra::hardening::Outcome outcome =
      tolumbra::hardening::CallCredit(*proxy, u"key", nullptr, &statusText);
  const long after = PeakKiB();
  std::printf("%s\t%ld\t%ld\t%zu\n", outcome.kind.c_str(), before, after, statusText.size());
  std::fprintf(stderr, "%s\n", outcome.message.substr(0, 300).c_str());
  return 0;
}
