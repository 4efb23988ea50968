// The network probes against servers of our own on 127.0.0.1; nothing leaves the machine.
#include "system/ip.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "support/temp_dir.hpp"

using namespace testing_support;
using namespace ondrix::ip::detail;
using namespace std::chrono_literals;

namespace {

const char* LOOPBACK = "127.0.0.1";
// The report prints this text in place of a public address when the probe returns an empty string;
// both NetworkReport tests expect it word for word.
const char* FAILED = "No connection / Firewalled (Womp womp :P)";

// A socket bound to an unused port of 127.0.0.1; listening when `backlog` is given.
class LoopbackSocket {
  public:
    // `type` picks TCP or UDP. Without a backlog a TCP socket stays bound but not listening, so
    // its port is reserved and connections to it are refused. Throws when bind or listen fails.
    explicit LoopbackSocket(int type, std::optional<int> backlog = std::nullopt)
        : fd_(socket(AF_INET, type, 0)) {
        // The port stays 0 from the value initialisation, which asks the kernel for a free one, so
        // parallel runs do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind failed");
        // The test is on the presence of a backlog, not its value: a backlog of 0 still calls
        // listen, which the full-queue case of OnlineProbe needs.
        if (backlog && listen(fd_, *backlog) != 0) throw std::runtime_error("listen failed");
        socklen_t length = sizeof address;
        // The port is known only after bind, so it is read back from the socket here and turned
        // from network to host order.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Closing gives the port back, so the socket has to outlive every probe that is meant to find
    // it open, silent or refused.
    ~LoopbackSocket() { close(fd_); }
    // A copy would close the same descriptor twice.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }
    // stealPublicIp takes its port as text, while checkOnlineStatus and getSigmaLocalIp take the
    // number.
    std::string portText() const { return std::to_string(port_); }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

// Serves one connection: reads the request's head, then sends `response` and closes.
class OneShotHttpServer {
  public:
    // The listener is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns. The lambda copies `response` because the parameter is gone by the
    // time the thread uses it.
    explicit OneShotHttpServer(std::string response)
        : listener_(SOCK_STREAM, 8), thread_([this, response] { serve(response); }) {}
    // Waits for serve() to finish, which takes up to ten seconds when no client connects.
    ~OneShotHttpServer() { thread_.join(); }

    std::string port() const { return listener_.portText(); }
    // What the client sent; complete once the exchange is over.
    const std::string& request() const { return request_; }

  private:
    void serve(const std::string& response) {
        pollfd waiting{listener_.fd(), POLLIN, 0};
        // Without this limit accept would block for good when a probe never connects, and the
        // destructor's join with it.
        if (poll(&waiting, 1, 10000) != 1) return;  // nobody came
        int client = accept(listener_.fd(), nullptr, nullptr);
        char buffer[512];
        // The head may arrive in several pieces, with the empty line split between two of them, so
        // the search runs over everything received so far.
        while (request_.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = recv(client, buffer, sizeof buffer, 0);
            // Zero means the client closed its side and a negative value means an error; both end
            // the reading, and the response is still attempted.
            if (got <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(got));
        }
        // MSG_NOSIGNAL turns a write to a departed client into an error return instead of a
        // SIGPIPE that would kill the test program. An empty response sends nothing, so the client
        // just sees the connection close.
        send(client, response.data(), response.size(), MSG_NOSIGNAL);
        close(client);
    }

    // Members are built in the order declared. The thread comes last because serve() uses the
    // listener and `request_` from its first moment.
    LoopbackSocket listener_;
    std::string request_;
    std::thread thread_;
};

// Serves one connection: reads the request's head, sends `head`, then `chunk` again and again,
// `pause` apart, until the client goes away.
class EndlessHttpServer {
  public:
    // The strings and the pause are captured by value since the thread outlives the constructor's
    // parameters; `this` is needed for the listener.
    EndlessHttpServer(std::string head, std::string chunk, std::chrono::milliseconds pause)
        : listener_(SOCK_STREAM, 8), thread_([=, this] { serve(head, chunk, pause); }) {}
    ~EndlessHttpServer() { thread_.join(); }

    std::string port() const { return listener_.portText(); }

  private:
    void serve(const std::string& head, const std::string& chunk, std::chrono::milliseconds pause) {
        pollfd waiting{listener_.fd(), POLLIN, 0};
        if (poll(&waiting, 1, 10000) != 1) return;
        int client = accept(listener_.fd(), nullptr, nullptr);
        std::string request;
        char buffer[512];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The probe ends the exchange; the time limit only keeps a broken probe from
        // keeping this thread.
        auto giveUp = std::chrono::steady_clock::now() + 30s;
        // A negative result means the client has gone, and then the loop is not entered at all.
        bool open = send(client, head.data(), head.size(), MSG_NOSIGNAL) >= 0;
        while (open && std::chrono::steady_clock::now() < giveUp) {
            // The socket is blocking, so once the buffers are full a flood moves only as fast as
            // the client reads. When the client closes, send fails and the loop ends.
            open = send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) >= 0;
            // A pause of 0 ms floods the client, while 20 ms lets single bytes trickle in so that
            // the data never stops for long.
            std::this_thread::sleep_for(pause);
        }
        close(client);
    }

    LoopbackSocket listener_;
    std::thread thread_;
};

// Runs `probe` with a generous bound, so a probe that hangs fails instead of stalling the run.
template <typename Probe>
auto bounded(Probe probe) {
    // The async policy is required: a deferred task would not start until get(), and wait_for
    // would report it as deferred rather than measure the time.
    auto result = std::async(std::launch::async, probe);
    if (result.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "probe did not return";
        // Returning is no way out either, because the destructor of a future made by std::async
        // waits for its thread to end.
        std::abort();  // the probe's thread cannot be abandoned safely
    }
    // Hands on the probe's result, or rethrows the exception it ended with.
    return result.get();
}

}  // namespace

TEST(PublicIpProbe, BodyOfTheAnswerTrimmed) {
    // Control characters inside the body become one '?' each: the two bytes C2 9B count as one
    // character, while C2 A0 and the 9D inside E2 80 9D are left alone. The C1 literals are split
    // after \x9b and \x9d because a hex escape would otherwise swallow the digit that follows.
    const struct {
        const char* what;
        std::string response;
        const char* expected;
    } cases[] = {
        {"body with a trailing line feed",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n203.0.113.7\n", "203.0.113.7"},
        {"blanks around the body", "HTTP/1.1 200 OK\r\n\r\n \r\n2001:db8::7 \r\n\r\n",
         "2001:db8::7"},
        {"no empty line after the headers", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n203.0.113.7",
         ""},
        {"status not examined", "HTTP/1.1 404 Not Found\r\n\r\nnope", "nope"},
        {"answer spread over several reads",
         "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(3000, 'x') + "\r\n\r\n198.51.100.1\r\n",
         "198.51.100.1"},
        {"closed without an answer", "", ""},
        {"text ends at a zero byte",
         std::string("HTTP/1.1 200 OK\r\n\r\n203.0.113.7") + '\0' + "junk\n", "203.0.113.7"},
        {"terminal controls in the body", "HTTP/1.1 200 OK\r\n\r\n203.0.113.7\x1b]0;owned\x07\n",
         "203.0.113.7?]0;owned?"},
        // U+009B and U+009D are CSI and OSC to a UTF-8 terminal, as ESC [ and ESC ] are.
        {"C1 controls in the body",
         "HTTP/1.1 200 OK\r\n\r\n203.0.113.7\xc2\x9b"
         "2J\xc2\x9d"
         "0;owned\n",
         "203.0.113.7?2J?0;owned"},
        {"other non-ASCII text kept", "HTTP/1.1 200 OK\r\n\r\nh\xc3\xa9\xc2\xa0\xe2\x80\x9dx\n",
         "h\xc3\xa9\xc2\xa0\xe2\x80\x9dx"},
    };
    for (const auto& c : cases) {
        // Each server answers a single connection, so every case needs a new one; its destructor
        // joins the thread before the next case starts.
        OneShotHttpServer server(c.response);
        EXPECT_EQ(bounded([&] { return stealPublicIp(false, LOOPBACK, server.port()); }),
                  c.expected)
            << c.what;
    }
}

// A server that never stops sending gets a few KiB and a couple of seconds, not the shell.
TEST(PublicIpProbe, EndlessAnswersAreCutShort) {
    // Only the status line, with the headers still open. A case that appends "\r\n" closes them
    // and starts the body; the header flood uses it as it is.
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        const char* what;
        std::string head;
        std::string chunk;
        std::chrono::milliseconds pause;
        // In the flood case the line feed after the address is followed by more text, so it is not
        // trimmed but shows up as '?'. In the trickle case the extra blanks are at the end and are
        // trimmed away, leaving the exact address.
        std::string expected;
        bool whole;  // the address is `expected` exactly, not only its start
    } cases[] = {
        {"floods after the address", ok + "\r\n203.0.113.7\n", std::string(65536, 'x'), 0ms,
         "203.0.113.7?xxx", false},
        // The headers never end within what is read.
        {"floods headers", ok, "X-Padding: " + std::string(1000, 'x') + "\r\n", 0ms, "", true},
        {"trickles blanks after the address", ok + "\r\n203.0.113.7", " ", 20ms, "203.0.113.7",
         true},
    };
    for (const auto& c : cases) {
        EndlessHttpServer server(c.head, c.chunk, c.pause);
        std::string address =
            bounded([&] { return stealPublicIp(false, LOOPBACK, server.port()); });
        // Only the first 40 characters go into the message, so a failure does not print kilobytes
        // of padding.
        EXPECT_TRUE(address.starts_with(c.expected)) << c.what << ": " << address.substr(0, 40);
        // A single chunk of the flood is 65536 bytes, so this bound fails as soon as the probe
        // keeps even one whole chunk.
        EXPECT_LT(address.size(), 16u * 1024) << c.what;
        if (c.whole) {
            EXPECT_EQ(address, c.expected) << c.what;
        }
    }
}

TEST(PublicIpProbe, SendsOnePlainGet) {
    OneShotHttpServer server("HTTP/1.1 200 OK\r\n\r\n203.0.113.7");
    EXPECT_EQ(stealPublicIp(false, LOOPBACK, server.port()), "203.0.113.7");
    // The complete text is compared, so the order of the headers and the absence of a port after
    // the host are fixed too. The server stores the request before it answers, so the request is
    // complete once the probe has its address.
    EXPECT_EQ(server.request(),
              "GET /ip HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: curl/7.81.0\r\nAccept: "
              "*/*\r\nConnection: close\r\n\r\n");
}

TEST(PublicIpProbe, FailuresGiveNothing) {
    LoopbackSocket closedPort(SOCK_STREAM);  // bound, not listening: connections are refused
    EXPECT_EQ(bounded([&] { return stealPublicIp(false, LOOPBACK, closedPort.portText()); }), "");
    // An IPv4-only service has no IPv6 address.
    EXPECT_EQ(bounded([&] { return stealPublicIp(true, LOOPBACK, closedPort.portText()); }), "");
    // Accepted by the kernel, never answered: the receive time-out ends the wait.
    LoopbackSocket silent(SOCK_STREAM, 8);
    // The probe's own time-out has to be shorter than the 20 seconds of bounded(), or the run is
    // aborted.
    EXPECT_EQ(bounded([&] { return stealPublicIp(false, LOOPBACK, silent.portText()); }), "");
}

TEST(OnlineProbe, ConnectsWithinTheBound) {
    // Nobody calls accept here: the kernel completes the handshake for a listening socket, and
    // that is enough for the probe.
    LoopbackSocket listening(SOCK_STREAM, 8);
    EXPECT_TRUE(bounded([&] { return checkOnlineStatus(LOOPBACK, listening.port()); }));
    LoopbackSocket closedPort(SOCK_STREAM);
    EXPECT_FALSE(bounded([&] { return checkOnlineStatus(LOOPBACK, closedPort.port()); }));

    // A full accept queue drops new handshakes, as a firewall that drops packets does.
    LoopbackSocket full(SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(full.port());
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    // With a backlog of 0 Linux queues one completed connection. Three attempts make sure the
    // queue is full before the probe tries.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a connect whose handshake is dropped would otherwise hold the test
        // up for minutes. The results are ignored for the same reason: the attempts are expected
        // to be still in progress.
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    EXPECT_FALSE(bounded([&] { return checkOnlineStatus(LOOPBACK, full.port()); }));
    // The fillers are closed only after the probe, since their connections are what keeps the
    // queue full.
    for (int fd : fillers) close(fd);
}

TEST(LocalIpProbe, RouteToLoopbackSendsNothing) {
    LoopbackSocket resolver(SOCK_DGRAM);
    EXPECT_EQ(getSigmaLocalIp(LOOPBACK, resolver.port()), "127.0.0.1");
    char byte;
    // MSG_DONTWAIT makes an empty queue return -1 at once, so this proves that finding the local
    // address sent no datagram to the resolver.
    EXPECT_EQ(recv(resolver.fd(), &byte, 1, MSG_DONTWAIT), -1);
}

TEST(RouterProbe, FirstDefaultRouteOfTheTable) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A destination of 00000000 marks a default route, so the 0000A8C0 row is passed over. The
    // gateway 0101A8C0 is stored as the bytes C0 A8 01 01, which read 192.168.1.1. The later wlan0
    // default route is not used.
    const struct {
        const char* what;
        std::optional<std::string> table;
        const char* expected;
    } cases[] = {
        {"default route on the second line",
         header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n" +
             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n" +
             "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
         "192.168.1.1"},  // the table's words are host order (little-endian here)
        {"no default route",
         header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", "N/A"},
        {"header only", header, "N/A"},
        {"no table", std::nullopt, "N/A"},
    };
    for (const auto& c : cases) {
        TempDir root;
        // With no table the file is never created, so the probe is given a path that does not
        // exist.
        if (c.table) root.write("route", *c.table);
        EXPECT_EQ(getNativeRouterIp((root / "route").string()), c.expected) << c.what;
    }
}

TEST(CardProbe, FirstNonLoopbackInterfaceWithIpv4) {
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    // Builds one list node by value. The nodes link to each other by address, so they are declared
    // from the tail to the head and stay in this scope while the list is in use.
    auto entry = [](const char* name, void* address, ifaddrs* next) {
        ifaddrs e{};
        e.ifa_name = const_cast<char*>(name);
        e.ifa_addr = static_cast<sockaddr*>(address);
        e.ifa_next = next;
        return e;
    };
    ifaddrs wlan = entry("wlan0", &ipv4, nullptr);
    ifaddrs eth = entry("eth0", &ipv4, &wlan);
    ifaddrs onlyIpv6 = entry("tun0", &ipv6, &eth);
    ifaddrs noAddress = entry("ppp0", nullptr, &onlyIpv6);
    // The list now reads lo, ppp0, tun0, eth0, wlan0. The first three are ruled out for being
    // loopback, having no address at all, and having only IPv6.
    ifaddrs lo = entry("lo", &ipv4, &noAddress);
    EXPECT_EQ(cardNameFrom(&lo), "eth0");
    eth.ifa_addr = reinterpret_cast<sockaddr*>(&ipv6);
    EXPECT_EQ(cardNameFrom(&lo), "wlan0");
    // Cuts the list after tun0, so that no interface that qualifies is left.
    onlyIpv6.ifa_next = nullptr;
    EXPECT_EQ(cardNameFrom(&lo), "N/A");
    EXPECT_EQ(cardNameFrom(nullptr), "N/A");
}

TEST(NetworkReport, EveryLineFromLoopbackServers) {
    TempDir root;
    root.write("route", "Iface\tDestination\tGateway\neth0\t00000000\t0101A8C0\t0003\n");
    // One connection is enough: the IPv4 probe uses it, and the IPv6 probe finds no address for an
    // IPv4 literal.
    OneShotHttpServer service("HTTP/1.1 200 OK\r\n\r\n203.0.113.7\n");
    LoopbackSocket resolver(SOCK_STREAM, 8);
    // The fields are filled by position. The resolver's port has to accept TCP connections for the
    // status line to say Online.
    NetworkSettings settings{LOOPBACK, LOOPBACK,       resolver.port(),
                             LOOPBACK, service.port(), (root / "route").string()};
    std::ostringstream out;
    writeIpReport(settings, out);
    // The card depends on the machine running the test, so the expected text asks
    // getNativeCardName() for it. The carriage return lets a terminal overwrite the progress text,
    // but the stream keeps both.
    EXPECT_EQ(out.str(),
              "\n==== ONDRIX NETWORK DOXER 67000 ====\n"
              "Local IP:    127.0.0.1\n"
              "Card:        " +
                  getNativeCardName() +
                  "\n"
                  "Router IP:   192.168.1.1\n"
                  "Stealing public IPs... \rPublic IPv4:  203.0.113.7 (Doxxed!)\n"
                  "Public IPv6:  " +
                  FAILED +
                  "\n"
                  "Status:     Online!\n"
                  "=====================================\n\n");
}

TEST(NetworkReport, EverythingUnreachable) {
    TempDir root;
    LoopbackSocket closedPort(SOCK_STREAM);
    // The same refusing port stands for the resolver and for the address service, and the route
    // file is never written.
    NetworkSettings settings{LOOPBACK,
                             LOOPBACK,
                             closedPort.port(),
                             LOOPBACK,
                             closedPort.portText(),
                             (root / "no-route").string()};
    std::ostringstream out;
    writeIpReport(settings, out);
    std::string report = out.str();
    // Only the lines that depend on the settings are checked; the local address and the card are
    // left out.
    for (std::string line : {"Router IP:   N/A\n", "Status:     Offline\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(report.find("\rPublic IPv4:  " + std::string(FAILED) + "\nPublic IPv6:  " + FAILED),
              std::string::npos)
        << report;
}
