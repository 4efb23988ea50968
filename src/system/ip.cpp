/*
 * Collects network facts and prints them as one report. The local address, card and router come
 * from the kernel's own tables, while the public addresses and the online status need real
 * connections to remote hosts. writeIpReport runs the probes one after another; they share nothing
 * but constants, and a failed probe yields a fallback text or an empty string instead of an error.
 * The public lookup is the longest path: connect, send one HTTP request, collect the answer under
 * a size and time limit, then cut the body out of it.
 */
#include "system/ip.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/text.hpp"
#include "system/pseudo_files.hpp"

namespace ondrix {
namespace ip::detail {
namespace {

// Values follow the member order of NetworkSettings. Port 53 serves both the UDP route probe and
// the TCP online probe.
const NetworkSettings PUBLIC_SETTINGS = {"8.8.8.8",     "1.1.1.1", 53,
                                         "ifconfig.me", "80",      "/proc/net/route"};
constexpr timeval PROBE_TIMEOUT = {2, 0};
constexpr std::chrono::milliseconds EXCHANGE_TIME{2000};
// An address and a few headers fit many times over; a server that sends more is ignored.
constexpr std::size_t ANSWER_CAP = 4096;
const char* FAILED = "No connection / Firewalled (Womp womp :P)";

// Bounds connect and send (SO_SNDTIMEO) and each receive (SO_RCVTIMEO).
void boundSocket(int fd) {
    // Callers do this before connect, since a limit set afterwards could not shorten a connect
    // that is already blocking.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &PROBE_TIMEOUT, sizeof PROBE_TIMEOUT);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &PROBE_TIMEOUT, sizeof PROBE_TIMEOUT);
}

// Takes a numeric address only, as inet_pton looks up no names. The port goes in network byte
// order: 53 is stored as the bytes 0 and 53.
sockaddr_in ipv4Address(const std::string& address, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    return target;
}

std::string trimmed(std::string text) {
    const char* blanks = "\r\n ";
    // For text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the first
    // erase empties the string. "\r\nabc \n" becomes "abc".
    text.erase(text.find_last_not_of(blanks) + 1);
    text.erase(0, text.find_first_not_of(blanks));
    return text;
}

// Ready to read before `deadline`; false once it has passed or on an error.
bool readableBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out again on each round, so a wait cut short by a signal resumes with the
        // remaining time and not the full one.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Also keeps a negative time-out away from poll, which would take it as a wait without
        // end.
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        int got = poll(&ready, 1, static_cast<int>(left.count()));
        // A hang-up or socket error counts as ready too; the recv that follows then reports it.
        if (got > 0) return true;
        if (got == 0 || errno != EINTR) return false;
    }
}

// The request, then the answer up to ANSWER_CAP bytes and EXCHANGE_TIME in all: a per-receive
// time-out alone lets a server that trickles or floods hold the shell without end.
std::string exchange(int fd, const std::string& request) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would by default end the whole shell.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return "";
    auto deadline = std::chrono::steady_clock::now() + EXCHANGE_TIME;
    std::string response;
    char buffer[1024];
    // Counts raw bytes, not response.size(): bytes after a zero byte are dropped from the
    // response, so a stream of zeros would never reach a cap measured on it.
    for (std::size_t received = 0; received < ANSWER_CAP && readableBefore(fd, deadline);) {
        // One byte of the buffer is kept for the terminator. Four full reads of 1023 make 4092,
        // and the fifth then asks for only 4.
        ssize_t got = recv(fd, buffer, std::min(sizeof buffer - 1, ANSWER_CAP - received), 0);
        // Zero means the server closed the connection, the normal end; a negative result is an
        // error. Both keep what has arrived.
        if (got <= 0) break;
        received += static_cast<std::size_t>(got);
        buffer[got] = '\0';
        response += buffer;  // each piece is text up to its first zero byte
    }
    return response;
}

}  // namespace

std::string getSigmaLocalIp(const std::string& address, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return "127.0.0.1";
    // A UDP connect only picks the route and source address; nothing is sent.
    sockaddr_in target = ipv4Address(address, port);
    (void)connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    // If the connect found no route, the socket has no source address yet and the zeroed address
    // is what gets printed.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    char text[100] = "";
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    close(fd);
    return text;
}

std::string cardNameFrom(const ifaddrs* list) {
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test must come before the family is
        // read. The same interface can appear once per address, in several families.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(entry->ifa_name, "lo") != 0) return entry->ifa_name;
    }
    return "N/A";
}

std::string getNativeCardName() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "N/A";
    // The name is copied into a string here because freeifaddrs releases the list together with
    // its names.
    std::string name = cardNameFrom(list);
    freeifaddrs(list);
    return name;
}

std::string getNativeRouterIp(const std::string& routeTable) {
    std::ifstream table(routeTable);
    if (!table) return "N/A";
    std::string header, interface, destination, gateway, rest;
    std::getline(table, header);
    while (table >> interface >> destination >> gateway) {
        // Drops the remaining columns, so the next round starts at an interface name again.
        std::getline(table, rest);
        // An all-zero destination is the default route; the first such row wins.
        if (destination != "00000000") continue;
        // The table prints the address's bytes as one host-order number.
        in_addr router{};
        // On a little-endian machine "0101A8C0" becomes 0xC0A80101 read backwards, leaving the
        // bytes 192, 168, 1, 1 in memory, which is the network order s_addr needs.
        router.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        return inet_ntoa(router);
    }
    return "N/A";
}

std::string stealPublicIp(bool ipv6, const std::string& host, const std::string& port) {
    int family = ipv6 ? AF_INET6 : AF_INET;
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return "";
    boundSocket(fd);
    addrinfo hints{};
    // The same family and type as the socket above, so that the address found can be used with it.
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        close(fd);
        return "";
    }
    int connected = connect(fd, found->ai_addr, found->ai_addrlen);
    // Freed only after connect, because ai_addr points into this list. Just the first result is
    // tried.
    freeaddrinfo(found);
    if (connected != 0) {
        close(fd);
        return "";
    }
    // "Connection: close" asks the server to hang up after its answer, which lets exchange finish
    // at once instead of waiting for its deadline.
    std::string request = "GET /ip HTTP/1.1\r\nHost: " + host +
                          "\r\nUser-Agent: curl/7.81.0\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    std::string response = exchange(fd, request);
    close(fd);
    // The blank line ends the headers, and + 4 steps over its two line breaks. An answer cut off
    // before it has no body to show.
    std::size_t headersEnd = response.find("\r\n\r\n");
    if (headersEnd == std::string::npos) return "";
    // The body comes over plain HTTP from anywhere on the way.
    return text::printable(trimmed(response.substr(headersEnd + 4)));
}

// Online means that a TCP handshake completes in time; no data is exchanged.
bool checkOnlineStatus(const std::string& address, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // Where packets are dropped silently an unbounded connect would hang the shell for minutes.
    boundSocket(fd);
    sockaddr_in target = ipv4Address(address, port);
    bool online = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    close(fd);
    return online;
}

void writeIpReport(const NetworkSettings& settings, std::ostream& out) {
    out << "\n==== ONDRIX NETWORK DOXER 67000 ====" << std::endl;
    out << "Local IP:    " << getSigmaLocalIp(settings.routeProbeAddress, settings.resolverPort)
        << std::endl;
    out << "Card:        " << getNativeCardName() << std::endl;
    out << "Router IP:   " << getNativeRouterIp(settings.routeTable) << std::endl;
    // Flushed because no newline follows and the lookups below can block for seconds. The later
    // "\r" returns to the line start, and the IPv4 line, at least 25 characters long, covers these
    // 23.
    out << "Stealing public IPs... " << std::flush;
    std::string ipv4 = stealPublicIp(false, settings.publicIpHost, settings.publicIpPort);
    std::string ipv6 = stealPublicIp(true, settings.publicIpHost, settings.publicIpPort);
    auto shown = [](const std::string& address) {
        return address.empty() ? std::string(FAILED) : address + " (Doxxed!)";
    };
    out << "\rPublic IPv4:  " << shown(ipv4) << std::endl;
    out << "Public IPv6:  " << shown(ipv6) << std::endl;
    out << "Status:     "
        << (checkOnlineStatus(settings.onlineProbeAddress, settings.resolverPort) ? "Online!"
                                                                                  : "Offline")
        << std::endl;
    out << "=====================================\n" << std::endl;
}

}  // namespace ip::detail

void showIpInfo() {
    ip::detail::writeIpReport(ip::detail::PUBLIC_SETTINGS, std::cout);
}

}  // namespace ondrix
