// The description loader and its three lookups over any description bytes.
// The bytes are written to a file of our own and loaded from there, through
// the same load and parse a fetched description takes. Imports may name
// only that file itself or http(s) addresses; the loader's transport goes
// through a proxy on a refused loopback port, so no import ever leaves the
// machine and no other local file is read.

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "contract/contract.h"
#include "platform/exception.h"
#include "wsdl/description_model.h"
#include "wsdl/import_location.h"
#include "wsdl/stream_loader.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"

namespace {

using namespace tolumbra;

uint16_t RefusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Setting {
  std::string path;
  std::string proxy;
};

const Setting& TheSetting() {
  static const Setting setting = [] {
    // The proxy is taken for every host.
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    std::string folder = (std::filesystem::temp_directory_path() / "tolumbra-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    static const std::string made = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return Setting{folder + "/description.wsdl", "http://127.0.0.1:" + std::to_string(RefusedPort())};
  }();
  return setting;
}

bool ImportsStayHome(const wsdl::DescriptionModel& model, const std::string& path) {
  const std::string self = wsdl::ImportChainKey(path);
  for (const std::string& reference : model.Imports()) {
    const std::string resolved = wsdl::ResolveImportLocation(path, reference);
    if (IsHttpLocation(resolved)) continue;
    if (wsdl::ImportChainKey(resolved) != self) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setting& setting = TheSetting();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  try {
    if (!ImportsStayHome(wsdl::DescriptionModel::Parse(bytes), setting.path)) return -1;
  } catch (const Exception&) {
    // Not well formed: the loader below meets the same failure.
  }
  {
    std::ofstream file(setting.path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::abort();
  }

  TWSDLItems items;
  items.SetLocation(setting.path);
  items.View().Proxy = setting.proxy;
  items.Loader().Timeout = std::chrono::milliseconds(2000);
  const auto operations = contract::Operations();
  const OperationInfo& op = operations[size % operations.size()];

  // Named service and port, as the factory sets them; then the automatic choice.
  for (const bool named : {true, false}) {
    if (named) {
      items.SetService("v1");
      items.SetPort("v1Soap");
    } else {
      items.SetService("");
      items.SetPort("");
    }
    try {
      LookupOperationNamespace(items, op.name);
    } catch (const Exception&) {
    }
    try {
      LookupSoapAction(items, op.name);
    } catch (const Exception&) {
    }
    try {
      LookupEndpoint(items);
    } catch (const Exception&) {
    }
    try {
      items.Service();
      items.Port();
    } catch (const Exception&) {
    }
  }
  return 0;
}
