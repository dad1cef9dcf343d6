#pragma once
// A client that talks to an HTTP server over loopback byte by byte as it is
// told, for tests that send what a real client would not: requests split
// into pieces, garbage, nothing at all. Blocking; each test is bounded by its
// ctest timeout.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::test {

class RawConnection {
public:
    // Connects to 127.0.0.1:`port`; throws when it cannot.
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends `bytes`; false when the server has closed or reset the connection.
    bool Send(std::string_view bytes);
    // Ends the client's side: the server reads the end of the stream.
    void CloseSending();
    // Everything the server sends until it closes the connection (or resets it).
    std::string ReceiveUntilClosed();
    // One whole response (status line, headers, a body of Content-Length
    // bytes) on a connection that stays open; empty when it closes first.
    std::string ReceiveResponse();

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
    std::string pending_;
};

// Sends each piece in turn on a new connection (then, with `endSending`,
// shuts the client's sending side), and reads until the server closes it.
std::string Exchange(std::uint16_t port, const std::vector<std::string>& pieces, bool endSending = false);

// "HTTP/1.1 200 OK" from a response; empty for none.
std::string StatusLine(const std::string& response);
// The body after the blank line; empty for none.
std::string Body(const std::string& response);

} // namespace vexmoor::test
