#pragma once

namespace tolumbra {

// The transport settings a proxy copies to its description view when they
// are set.
enum class Credential { UserName, Password, Proxy };

}  // namespace tolumbra
