#include "support/RawHttp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cctype>
#include <cstddef>
#include <stdexcept>

namespace vexmoor::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct RawConnection::Socket {
    asio::io_context io;
    tcp::socket socket{io};
};

RawConnection::RawConnection(std::uint16_t port) : socket_(std::make_unique<Socket>())
{
    boost::system::error_code error;
    socket_->socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), error);
    if (error) {
        throw std::runtime_error("cannot connect to port " + std::to_string(port) + ": " + error.message());
    }
    socket_->socket.set_option(tcp::no_delay(true), error);
}

RawConnection::~RawConnection() = default;

bool RawConnection::Send(std::string_view bytes)
{
    boost::system::error_code error;
    asio::write(socket_->socket, asio::buffer(bytes.data(), bytes.size()), error);
    return !error;
}

void RawConnection::CloseSending()
{
    boost::system::error_code ignored;
    socket_->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

std::string RawConnection::ReceiveUntilClosed()
{
    std::string received = std::move(pending_);
    pending_.clear();
    std::array<char, 4096> chunk{};
    boost::system::error_code error;
    while (!error) {
        const std::size_t bytes = socket_->socket.read_some(asio::buffer(chunk), error);
        received.append(chunk.data(), bytes);
    }
    return received;
}

namespace {

// Content-Length of a header block, 0 when none.
std::size_t ContentLength(std::string_view headers)
{
    std::string lower(headers);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoul(lower.substr(at + 17));
}

} // namespace

std::string RawConnection::ReceiveResponse()
{
    std::array<char, 4096> chunk{};
    boost::system::error_code error;
    while (true) {
        const std::size_t end = pending_.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t total = end + 4 + ContentLength(std::string_view(pending_).substr(0, end));
            if (pending_.size() >= total) {
                std::string response = pending_.substr(0, total);
                pending_.erase(0, total);
                return response;
            }
        }
        const std::size_t bytes = socket_->socket.read_some(asio::buffer(chunk), error);
        if (error) {
            return {};
        }
        pending_.append(chunk.data(), bytes);
    }
}

std::string Exchange(std::uint16_t port, const std::vector<std::string>& pieces, bool endSending)
{
    RawConnection connection(port);
    for (const std::string& piece : pieces) {
        if (!connection.Send(piece)) {
            break;
        }
    }
    if (endSending) {
        connection.CloseSending();
    }
    return connection.ReceiveUntilClosed();
}

std::string StatusLine(const std::string& response)
{
    const std::size_t end = response.find("\r\n");
    return end == std::string::npos ? std::string() : response.substr(0, end);
}

std::string Body(const std::string& response)
{
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

} // namespace vexmoor::test
