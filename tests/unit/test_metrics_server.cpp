// The metrics endpoint over a loopback socket, with the requests a scraper
// sends and with those a careless or hostile client does: each gets its
// status (or a closed connection), and the endpoint goes on serving.

#include "support/RawHttp.h"
#include "support/RequestCases.h"
#include "support/TestEnv.h"
#include "metrics/MetricsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor::metrics {
namespace {

using test::Body;
using test::Exchange;
using test::RawConnection;
using test::StatusLine;

const ListenAddress kAnyLoopbackPort{"127.0.0.1", 0};

class ServerTest : public testing::Test {
protected:
    void Start(ServerLimits limits = {})
    {
        publisher.SetInstrument({"Z5 RevavaZevod V1.02", "VX001"});
        publisher.SetMeasuring(true);
        publisher.Publish();
        MetricsServer::Started started = MetricsServer::Start(kAnyLoopbackPort, publisher.Published(), limits);
        ASSERT_TRUE(started.server) << started.error;
        server = std::move(started.server);
        port = server->Port();
        ASSERT_NE(port, 0);
    }

    // A plain scrape, on a connection of its own.
    std::string Scrape()
    {
        return Exchange(port, {"GET /metrics HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"});
    }

    test::FixedClock clock;
    MetricsPublisher publisher{clock};
    std::unique_ptr<MetricsServer> server;
    std::uint16_t port = 0;
};

TEST_F(ServerTest, EachRequestGetsItsStatusAndTheEndpointGoesOn)
{
    Start();
    const std::string published = *publisher.Published().Get();
    for (const test::RequestCase& c : test::MetricsRequestCases()) {
        SCOPED_TRACE(c.name);
        const std::string response = Exchange(port, c.pieces, c.clientEndsSending);
        EXPECT_EQ(StatusLine(response), c.statusLine);
        if (c.metricsInBody) {
            EXPECT_NE(response.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
                      std::string::npos);
            EXPECT_EQ(Body(response), published);
        }
        if (c.statusLine.find(" 405 ") != std::string::npos) {
            EXPECT_NE(response.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
        }
        // Whatever came before, the next scrape is served.
        EXPECT_EQ(Body(Scrape()), published);
    }
}

TEST_F(ServerTest, HeadGivesTheLengthOfTheTextAndNoBody)
{
    Start();
    const std::string response = Exchange(port, {"HEAD /metrics HTTP/1.1\r\nConnection: close\r\n\r\n"});
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
    EXPECT_NE(response.find("\r\nContent-Length: " + std::to_string(publisher.Published().Get()->size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(Body(response), "");
}

TEST_F(ServerTest, AKeptConnectionGetsEachNewlyPublishedText)
{
    Start();
    RawConnection connection(port);
    for (int step = 0; step < 3; ++step) {
        publisher.SetLogWriteErrors(static_cast<std::uint64_t>(step));
        publisher.Publish();
        ASSERT_TRUE(connection.Send("GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n"));
        const std::string response = connection.ReceiveResponse();
        EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
        EXPECT_NE(Body(response).find("\nvexmoor_log_write_errors_total " + std::to_string(step) + "\n"),
                  std::string::npos);
    }
    // Pipelined: two requests in one write, two replies in order.
    ASSERT_TRUE(connection.Send("GET /metrics HTTP/1.1\r\n\r\nGET /nothing HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(StatusLine(connection.ReceiveResponse()), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(connection.ReceiveResponse()), "HTTP/1.1 404 Not Found");
}

// Clients that send nothing, stop halfway or trickle are cut off after the
// request time, without a reply; meanwhile others are served.
TEST_F(ServerTest, SilentAndTricklingClientsAreClosedWhileOthersAreServed)
{
    ServerLimits limits;
    limits.requestTimeout = std::chrono::milliseconds(300);
    Start(limits);
    RawConnection silent(port);
    RawConnection halfway(port);
    ASSERT_TRUE(halfway.Send("GET /metrics HTTP/1.1\r\nHost: loc"));
    EXPECT_EQ(StatusLine(Scrape()), "HTTP/1.1 200 OK");
    EXPECT_EQ(silent.ReceiveUntilClosed(), "");
    EXPECT_EQ(halfway.ReceiveUntilClosed(), "");

    // One byte every 50 ms: the request would take 3 s, far past its time.
    RawConnection trickling(port);
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    bool closedBeforeTheEnd = false;
    for (const char c : request) {
        if (!trickling.Send(std::string(1, c))) {
            closedBeforeTheEnd = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string response = trickling.ReceiveUntilClosed();
    EXPECT_TRUE(closedBeforeTheEnd || response.empty()) << response;
    EXPECT_EQ(StatusLine(Scrape()), "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, ConnectionsBeyondTheCapAreClosedAtOnce)
{
    ServerLimits limits;
    limits.maxConnections = 4;
    Start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (std::size_t i = 0; i < limits.maxConnections; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
    }
    RawConnection beyond(port);
    beyond.Send("GET /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(beyond.ReceiveUntilClosed(), "");
    // The ones held are served.
    ASSERT_TRUE(held[0]->Send("GET /metrics HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(StatusLine(held[0]->ReceiveResponse()), "HTTP/1.1 200 OK");
    // Once they are gone, new ones are served again (the server learns of
    // the closes on its own thread, so the first tries may still be refused).
    held.clear();
    std::string served;
    for (int attempt = 0; attempt < 200 && served.empty(); ++attempt) {
        served = StatusLine(Scrape());
        if (served.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(served, "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, FiftyConnectionsAtOnceAreAllServed)
{
    Start();
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 50; ++i) {
        connections.push_back(std::make_unique<RawConnection>(port));
    }
    for (auto& connection : connections) {
        ASSERT_TRUE(connection->Send("GET /metrics HTTP/1.1\r\nConnection: close\r\n\r\n"));
    }
    const std::string published = *publisher.Published().Get();
    for (auto& connection : connections) {
        const std::string response = connection->ReceiveUntilClosed();
        EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
        EXPECT_EQ(Body(response), published);
    }
}

TEST(MetricsServerStart, BindErrorsAreReportedBeforeServing)
{
    test::FixedClock clock;
    MetricsPublisher publisher(clock);
    MetricsServer::Started first = MetricsServer::Start(kAnyLoopbackPort, publisher.Published());
    ASSERT_TRUE(first.server) << first.error;

    struct BindCase {
        std::string name;
        ListenAddress address;
    };
    const BindCase cases[] = {
        {"a port in use", ListenAddress{"127.0.0.1", first.server->Port()}},
        {"an address this host does not have", ListenAddress{"192.0.2.1", 9464}},
        {"not an IP address", ListenAddress{"localhost", 9464}},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MetricsServer::Started started = MetricsServer::Start(c.address, publisher.Published());
        EXPECT_FALSE(started.server);
        EXPECT_NE(started.error, "");
    }
    // The first server is untouched.
    EXPECT_EQ(StatusLine(Exchange(first.server->Port(), {"GET /metrics HTTP/1.0\r\n\r\n"})), "HTTP/1.0 200 OK");
}

} // namespace
} // namespace vexmoor::metrics
