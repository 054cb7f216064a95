// The floor of a campaign: the same SendArrayByApikey requests a campaign
// posts (written beforehand by the client's request writer, so no XML work is
// timed), posted by plain libcurl with the same concurrency, each thread on
// one kept connection, and no journal. Prints messages per second.
//
//   campaign_floor --server=http://127.0.0.1:PORT --rows=100000 [--batch=100]
//                  [--parallel=4] [--apikey=KEY]

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contract/contract.h"
#include "soap/request_writer.h"

namespace {

// The first matching argument wins, and the text after the equals sign is returned: --rows=500
// gives 500.
std::string Option(int argc, char** argv, const char* name, const char* fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return fallback;
}

// Widens byte by byte, so the result is correct text for ASCII input only.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  // libcurl treats any count other than the one it delivered as a write error and aborts the
  // transfer.
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolumbra;
  const std::string server = Option(argc, argv, "server", "");
  // atol yields 0 for text that is not a number, which the range check below turns into the usage
  // message.
  const long rows = std::atol(Option(argc, argv, "rows", "100000").c_str());
  const long batch = std::atol(Option(argc, argv, "batch", "100").c_str());
  const long parallel = std::atol(Option(argc, argv, "parallel", "4").c_str());
  const std::u16string apikey = Ascii(Option(argc, argv, "apikey", "demo-key-0001"));
  const std::u16string text =
      Ascii(Option(argc, argv, "message", "Hello from the campaign benchmark"));
  if (server.empty() || rows < 1 || batch < 1 || parallel < 1) {
    std::fprintf(stderr,
                 "usage: campaign_floor --server=URL --rows=N [--batch=N] [--parallel=K]\n");
    return 2;
  }

  const OperationInfo* op = contract::FindOperation("SendArrayByApikey");
  ContractNamespaceSource ns;
  std::vector<std::string> bodies;
  for (long first = 0; first < rows; first += batch) {
    // The last batch takes the remainder: 250 rows in batches of 100 give 100, 100 and 50.
    const long n = std::min(batch, rows - first);
    std::u16string key = apikey;
    // The arrays run in parallel, one entry per message, so senders, messages, receptors and modes
    // all end up with n entries.
    ArrayOfString senders(n, u"10004346"), messages(n, text), receptors;
    for (long i = first; i < first + n; ++i) {
      char number[32];
      // Row 0 becomes 09120000001. The row index runs across batches, so receivers do not repeat
      // between requests.
      std::snprintf(number, sizeof number, "0912%07ld", i + 1);
      receptors.push_back(Ascii(number));
    }
    int64_t unixdate = 0;
    ArrayOfInt modes(n, 1);
    int32_t status = 0;
    std::u16string statusmessage;
    const ValueRef args[] = {&key,      &senders, &messages, &receptors,
                             &unixdate, &modes,   &status,   &statusmessage};
    bodies.push_back(WriteRequest(*op, args, ns));
  }

  // Done before any thread starts, since global initialisation is not guaranteed to be
  // thread-safe, and before the clock starts.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string url = server + "/soap/v1.asmx";
  const std::string action = "SOAPAction: \"" + contract::DefaultAction("SendArrayByApikey") + "\"";
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // The bodies are complete by now; thread start and connection set-up do fall inside the timing.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (long t = 0; t < parallel; ++t) {
    // Capturing by reference is sound because main joins every thread before these locals go away.
    // The bodies are only read; next and failed are atomic.
    threads.emplace_back([&] {
      CURL* h = curl_easy_init();
      curl_slist* headers = nullptr;
      // A header name with nothing after the colon removes the header libcurl would add itself.
      // Without Expect there is no wait for a 100 Continue.
      for (const char* line : {"Accept:", "Expect:", "Content-Type: text/xml; charset=\"utf-8\""})
        headers = curl_slist_append(headers, line);
      headers = curl_slist_append(headers, action.c_str());
      std::string response;
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      // Keeps libcurl from using signals, which do not mix with several threads.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(h, CURLOPT_USERAGENT, "Tolumbra SOAP 1.2");
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
      // The atomic increment gives each body to exactly one thread. Each thread stops on its first
      // index past the end, so 3 bodies and 2 threads leave next at 5.
      for (size_t i; (i = next++) < bodies.size();) {
        response.clear();
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodies[i].size()));
        // libcurl keeps this pointer without copying, so the body must stay in place during the
        // transfer. The explicit size spares it from looking for a terminating null.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodies[i].data());
        long code = 0;
        // A request counts as good only with a finished transfer, HTTP 200 and a literal zero
        // status in the answer. A failure is recorded, but the remaining bodies are still posted.
        if (curl_easy_perform(h) != CURLE_OK ||
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200 ||
            response.find("<status>0</status>") == std::string::npos)
          failed = true;
      }
      curl_slist_free_all(headers);
      curl_easy_cleanup(h);
    });
  }
  for (auto& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "campaign_floor: a request failed or was refused\n");
    return 1;
  }
  // Counts rows, not requests: 100000 rows in 2 seconds print 50000.
  std::printf("%.0f\n", static_cast<double>(rows) / seconds);
  return 0;
}
