/*
 * Helpers that measure descriptor leaks and turn a proxy call into a comparable result. A test
 * typically builds a proxy with DescriptionProxy and passes it to CallCredit, which goes through
 * Run so that a library exception comes back as an Outcome instead of ending the test. The
 * descriptor functions read the process's live table on each call and keep no state, so a test
 * takes its own baseline first.
 */
#include "hardening/hardening_support.h"

#include <filesystem>
#include <thread>
#include <utility>

#include "platform/exception.h"
#include "service/service_proxy.h"
#include "transport/transport_settings.h"

namespace tolumbra::hardening {

size_t OpenDescriptorCount(bool socketsOnly) {
  size_t count = 0;
  // The iterator holds a descriptor of its own while it scans, which an unfiltered count includes.
  // Baseline and later counts include it alike, so comparisons still hold.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With the error code, a descriptor closed during the scan yields an empty path rather than an
    // exception, and so does not count as a socket.
    if (!socketsOnly || std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0)
      ++count;
  }
  return count;
}

std::string OpenDescriptors() {
  std::string list;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    list += entry.path().filename().string() + " -> " + std::filesystem::read_symlink(entry.path(), error).string() + "\n";
  }
  return list;
}

bool DescriptorsBackTo(size_t baseline, std::chrono::milliseconds limit, bool socketsOnly) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Counting comes before the clock check, so even a zero limit gets one look, and the last sleep
  // is followed by another.
  while (OpenDescriptorCount(socketsOnly) > baseline) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::shared_ptr<THTTPRIO> DescriptionProxy(const std::string& location, int limitMs) {
  auto rio = std::make_shared<THTTPRIO>();
  CreateServiceProxy(true, location, rio);
  if (limitMs > 0) {
    TransportSettings limits;
    limits.limits.SetAllTimeouts(std::chrono::milliseconds(limitMs));
    rio->ConfigureTransports(limits);
  }
  return rio;
}

std::string Importing(const std::vector<std::string>& locations) {
  std::string d =
      "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "targetNamespace=\"http://api.tolumbra.com/webservices/\">";
  // Locations are inserted unescaped, so they must already be valid inside a double-quoted XML
  // attribute.
  for (const std::string& l : locations) d += "<wsdl:import location=\"" + l + "\"/>";
  return d + "</wsdl:definitions>";
}

Outcome Run(const std::function<void()>& call) {
  try {
    call();
    return {"none", {}, 0};
  } catch (const ESOAPHTTPException& e) {
    return {"ESOAPHTTPException", e.Message(), e.StatusCode()};
  } catch (const ERemotableException& e) {
    return {"ERemotableException", e.Message(), 0};
  } catch (const ESOAPDomConvertError& e) {
    return {"ESOAPDomConvertError", e.Message(), 0};
  } catch (const EDOMParseError& e) {
    return {"EDOMParseError", e.Message(), 0};
  } catch (const EXMLDocError& e) {
    return {"EXMLDocError", e.Message(), 0};
  } catch (const EConvertError& e) {
    return {"EConvertError", e.Message(), 0};
  } catch (const EAbort& e) {
    return {"EAbort", e.Message(), 0};
  } catch (const Exception& e) {
    return {"Exception", e.Message(), 0};
  }
}

Outcome CallCredit(v1Soap& proxy, const std::u16string& apiKey, int64_t* credit,
                   std::u16string* statusMessage) {
  return Run([&] {
    int32_t status = 0;
    std::u16string text;
    const int64_t value = proxy.RemainCreditByApiKey(apiKey, status, text);
    // Reached only when the call returns; after an exception both outputs keep their earlier
    // values.
    if (credit) *credit = value;
    if (statusMessage) *statusMessage = std::move(text);  // no copy of a huge text
  });
}

}  // namespace tolumbra::hardening
