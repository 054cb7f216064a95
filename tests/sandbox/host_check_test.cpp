/*
 * Checks which host strings are taken as naming a listening address, and how such an address is
 * written as host and port. One table runs HostNamesAddress over IPv4, IPv6 and default-port
 * listeners; a second test covers Authority. Both work on plain values, without a socket.
 */
#include "sandbox/host_check.h"

#include <gtest/gtest.h>

namespace tolumbra::sandbox {
namespace {

TEST(HostCheck, AcceptsTheAddressOrLocalhostWithThePortOnly) {
  const ListenAddress v4{"127.0.0.1", 8731, false};
  const ListenAddress v6{"::1", 8731, false};
  // A host without a port stands for the scheme's default: 80 without TLS and 443 with it. https80
  // is there to show that 80 may not be left out under TLS.
  const ListenAddress http80{"192.0.2.7", 80, false};
  const ListenAddress https443{"192.0.2.7", 443, true};
  const ListenAddress https80{"192.0.2.7", 80, true};
  struct Case {
    std::string_view host;
    // Refers to one of the listeners above, which outlive the table.
    const ListenAddress& address;
    bool accepted;
  } cases[] = {
      {"127.0.0.1:8731", v4, true},
      {"localhost:8731", v4, true},
      {"LOCALHOST:8731", v4, true},
      {"127.0.0.1", v4, false},  // not the default port
      {"127.0.0.1:", v4, false},
      {"127.0.0.1:08731", v4, true},
      {"127.0.0.1:+8731", v4, false},
      {"127.0.0.1:8732", v4, false},
      {"127.0.0.1:8731:8731", v4, false},
      {"127.1:8731", v4, false},  // a short form inet_aton would take
      {"0177.0.0.1:8731", v4, false},
      {"[127.0.0.1]:8731", v4, false},
      {"[::ffff:127.0.0.1]:8731", v4, true},
      {"127.0.0.2:8731", v4, false},
      {"sms.example.test:8731", v4, false},
      {"localhost.:8731", v4, false},
      {"[localhost]:8731", v4, false},
      {"", v4, false},
      {":8731", v4, false},
      {"127.0.0.1:8731 ", v4, false},
      {"[::1]:8731", v6, true},
      {"[0:0:0:0:0:0:0:1]:8731", v6, true},
      {"::1:8731", v6, false},  // a literal outside brackets
      {"[::1]8731", v6, false},
      {"[::1", v6, false},
      {"[::2]:8731", v6, false},
      {std::string_view("[::1\0x]:8731", 11), v6, false},
      {std::string_view("127.0.0.1\0x:8731", 16), v4, false},
      {"localhost:8731", v6, true},
      {"127.0.0.1:8731", v6, false},
      {"192.0.2.7", http80, true},
      {"192.0.2.7:80", http80, true},
      {"localhost", http80, true},
      {"192.0.2.7", https443, true},
      {"192.0.2.7", https80, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HostNamesAddress(c.host, c.address), c.accepted) << "'" << c.host << "' for " << c.address.ip
                                                                << ":" << c.address.port;
}

TEST(HostCheck, AuthorityBracketsIPv6) {
  EXPECT_EQ(Authority({"127.0.0.1", 8731, false}), "127.0.0.1:8731");
  // The brackets keep the address's colons apart from the one before the port. The port is written
  // even when it is the default, as 443 is here.
  EXPECT_EQ(Authority({"::1", 443, true}), "[::1]:443");
}

}  // namespace
}  // namespace tolumbra::sandbox
