#pragma once
// The metrics endpoint: an HTTP server on a thread of its own that answers
// GET /metrics with the text last published, and shields the run from
// clients: a request is read within a time limit, its request line and
// headers within a size limit, and only so many connections are served at
// once; everything else is closed or refused with a status. The HTTP parsing
// and the sockets are Boost.Beast's and Boost.Asio's.

#include "metrics/ListenAddress.h"
#include "metrics/MetricsPublisher.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vexmoor::metrics {

struct ServerLimits {
    // The request line and the headers together.
    std::size_t headerBytes = 8 * 1024;
    // A body, which no request here needs.
    std::size_t bodyBytes = 4 * 1024;
    // To receive a whole request (or, between requests on a kept connection,
    // the next one), and to send a reply.
    std::chrono::milliseconds requestTimeout{10'000};
    // Connections served at once; one beyond is closed as soon as it is accepted.
    std::size_t maxConnections = 64;
};

class MetricsServer {
public:
    struct Started;

    // Binds and listens on `address` (port 0: a free port the system picks)
    // before returning, so a port in use, not allowed or an address the
    // system has not is reported here; then serves `text` until destroyed.
    // `text` must outlive the server.
    static Started Start(const ListenAddress& address, const PublishedText& text, ServerLimits limits = {});

    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // The port it listens on.
    std::uint16_t Port() const;

    struct Impl;

private:
    explicit MetricsServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct MetricsServer::Started {
    std::unique_ptr<MetricsServer> server;
    std::string error;  // the system's reason, when there is no server
};

} // namespace vexmoor::metrics
