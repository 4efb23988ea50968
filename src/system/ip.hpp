// The network report: local and public addresses, card, router and reachability.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct ifaddrs;

namespace ondrix {

void showIpInfo();

namespace ip::detail {

// Where the probes go. `showIpInfo` passes public resolvers and a what-is-my-IP service.
struct NetworkSettings {
    std::string routeProbeAddress;  // UDP target that picks the local address; nothing is sent
    std::string onlineProbeAddress;
    std::uint16_t resolverPort;
    std::string publicIpHost;  // answers GET /ip with the caller's address
    std::string publicIpPort;
    std::string routeTable;  // the kernel's routing table file
};

std::string getSigmaLocalIp(const std::string& address, std::uint16_t port);
// The first non-loopback interface of `list` with an IPv4 address, or "N/A".
std::string cardNameFrom(const ifaddrs* list);
std::string getNativeCardName();
std::string getNativeRouterIp(const std::string& routeTable);
// The body of the service's answer to GET /ip over IPv4 or IPv6; empty on any failure.
std::string stealPublicIp(bool ipv6, const std::string& host, const std::string& port);
bool checkOnlineStatus(const std::string& address, std::uint16_t port);

void writeIpReport(const NetworkSettings& settings, std::ostream& out);

}  // namespace ip::detail
}  // namespace ondrix
