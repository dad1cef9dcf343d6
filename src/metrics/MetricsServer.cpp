#include "metrics/MetricsServer.h"

#include "metrics/Exposition.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace vexmoor::metrics {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kMetricsPath = "/metrics";
// After a failed accept (out of file descriptors, say), before the next one.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};
// What a client still sends after a reply that closes its connection, and how
// long it may take, before the connection is closed regardless.
constexpr std::size_t kDrainBytes = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTime{1000};

} // namespace

struct MetricsServer::Impl {
    Impl(const PublishedText& text, ServerLimits limits) : text(text), limits(limits) {}

    // Declared before the I/O context: sessions still queued in it when it
    // goes count themselves out.
    std::size_t connections = 0;
    const PublishedText& text;
    const ServerLimits limits;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    // Read once before the server's thread starts: the acceptor is that thread's.
    std::uint16_t port = 0;
    std::thread thread;

    void Accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, MetricsServer::Impl& server)
        : stream_(std::move(socket)),
          buffer_(server.limits.headerBytes + server.limits.bodyBytes + 1024),
          server_(server)
    {
        ++server_.connections;
    }
    ~Session() { --server_.connections; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Read()
    {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.headerBytes));
        parser_->body_limit(server_.limits.bodyBytes);
        stream_.expires_after(server_.limits.requestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

private:
    void OnRead(beast::error_code error)
    {
        if (!error) {
            Answer(parser_->get());
            return;
        }
        if (error == http::error::header_limit || error == http::error::buffer_overflow) {
            Refuse(http::status::request_header_fields_too_large, "Request line and headers too large.\n");
        } else if (error == http::error::body_limit) {
            Refuse(http::status::payload_too_large, "Request body too large.\n");
        } else if (error.category() == beast::error_code(http::error::bad_method).category() &&
                   error != http::error::end_of_stream && error != http::error::partial_message) {
            Refuse(http::status::bad_request, "Not an HTTP request.\n");
        } else {
            // Closed by the client, timed out, reset, or the server stopping.
            Close();
        }
    }

    void Answer(const http::request<http::string_body>& request)
    {
        std::string_view path = request.target();
        path = path.substr(0, path.find('?'));
        const bool get = request.method() == http::verb::get;
        const bool head = request.method() == http::verb::head;
        const unsigned version = request.version() == 10 ? 10 : 11;
        if (path != kMetricsPath) {
            Prepare(http::status::not_found, version, "Not found: the metrics are at /metrics.\n",
                    request.keep_alive());
        } else if (!get && !head) {
            Prepare(http::status::method_not_allowed, version, "Only GET and HEAD.\n", request.keep_alive());
            response_.set(http::field::allow, "GET, HEAD");
        } else {
            response_ = {http::status::ok, version};
            response_.set(http::field::content_type, kExpositionContentType);
            response_.body() = *server_.text.Get();
            response_.keep_alive(request.keep_alive());
            response_.prepare_payload();
            if (head) {
                // The length of what GET would send, and nothing of it.
                response_.body().clear();
            }
        }
        Write();
    }

    // A status with a short text; `keepAlive` keeps the connection for the next request.
    void Prepare(http::status status, unsigned version, std::string_view text, bool keepAlive)
    {
        response_ = {status, version};
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        response_.body() = std::string(text);
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
    }

    // A request that cannot be read on: the status, then the connection is closed.
    void Refuse(http::status status, std::string_view text)
    {
        Prepare(status, 11, text, false);
        Write();
    }

    void Write()
    {
        stream_.expires_after(server_.limits.requestTimeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->Close();
                return;
            }
            if (!self->response_.keep_alive()) {
                self->CloseAfterReply();
                return;
            }
            self->response_ = {};
            self->Read();
        });
    }

    // Closing a socket with bytes of the client still unread resets the
    // connection, and a reset can destroy the reply in the client's buffer
    // before it reads it. So the sending side is shut first, then what the
    // client still sends is read and dropped, up to a limit and for at most
    // a while, then the socket is closed.
    void CloseAfterReply()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kDrainTime);
        Drain();
    }

    void Drain()
    {
        stream_.async_read_some(asio::buffer(drain_),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    self->drained_ += bytes;
                                    if (error || self->drained_ >= kDrainBytes) {
                                        self->Close();
                                        return;
                                    }
                                    self->Drain();
                                });
    }

    void Close()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
    MetricsServer::Impl& server_;
};

} // namespace

void MetricsServer::Impl::Accept()
{
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            acceptPause.expires_after(kAcceptRetryPause);
            acceptPause.async_wait([this](beast::error_code waitError) {
                if (!waitError) {
                    Accept();
                }
            });
            return;
        }
        if (connections >= limits.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Session>(std::move(socket), *this)->Read();
        }
        Accept();
    });
}

MetricsServer::Started MetricsServer::Start(const ListenAddress& address, const PublishedText& text,
                                            ServerLimits limits)
{
    auto impl = std::make_unique<Impl>(text, limits);
    beast::error_code error;
    const asio::ip::address ip = asio::ip::make_address(address.host, error);
    if (error) {
        return {nullptr, "'" + address.host + "' is not an IP address"};
    }
    const tcp::endpoint endpoint(ip, address.port);
    impl->acceptor.open(endpoint.protocol(), error);
#if !defined(_WIN32)
    // Lets a restarted recorder listen again while the last run's connections
    // wait out TIME_WAIT. (On Windows the option would let two listeners share
    // a port; there a port is free again at once.)
    if (!error) {
        impl->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
#endif
    if (!error) {
        impl->acceptor.bind(endpoint, error);
    }
    if (!error) {
        impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) {
        impl->port = impl->acceptor.local_endpoint(error).port();
    }
    if (error) {
        return {nullptr, error.message()};
    }
    impl->Accept();
    impl->thread = std::thread([&io = impl->io] { io.run(); });
    return {std::unique_ptr<MetricsServer>(new MetricsServer(std::move(impl))), {}};
}

MetricsServer::MetricsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MetricsServer::~MetricsServer()
{
    impl_->io.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::uint16_t MetricsServer::Port() const
{
    return impl_->port;
}

} // namespace vexmoor::metrics
