#include "support/RequestCases.h"

namespace vexmoor::test {

namespace {

const std::string kScrape = "GET /metrics HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

std::vector<std::string> SingleBytes(const std::string& text)
{
    std::vector<std::string> pieces;
    for (const char c : text) {
        pieces.emplace_back(1, c);
    }
    return pieces;
}

std::string ManyHeaders(int count)
{
    std::string headers;
    for (int i = 0; i < count; ++i) {
        headers += "X-Fill-" + std::to_string(i) + ": " + std::string(100, 'x') + "\r\n";
    }
    return headers;
}

} // namespace

std::vector<RequestCase> MetricsRequestCases()
{
    return {
        {"GET /metrics", {kScrape}, "HTTP/1.1 200 OK", true},
        {"GET /metrics with a query", {"GET /metrics?debug=1 HTTP/1.1\r\nConnection: close\r\n\r\n"},
         "HTTP/1.1 200 OK", true},
        {"HTTP/1.0 without Host", {"GET /metrics HTTP/1.0\r\n\r\n"}, "HTTP/1.0 200 OK", true},
        {"split into single bytes", SingleBytes(kScrape), "HTTP/1.1 200 OK", true},
        {"split mid-line", {"GE", "T /met", "rics HTTP/1.1\r", "\nConnection: close\r\n", "\r\n"}, "HTTP/1.1 200 OK",
         true},
        {"another path", {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n"}, "HTTP/1.1 404 Not Found"},
        {"a longer path", {"GET /metrics/x HTTP/1.1\r\nConnection: close\r\n\r\n"}, "HTTP/1.1 404 Not Found"},
        {"another method on another path", {"DELETE /x HTTP/1.1\r\nConnection: close\r\n\r\n"},
         "HTTP/1.1 404 Not Found"},
        {"POST /metrics", {"POST /metrics HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
         "HTTP/1.1 405 Method Not Allowed"},
        {"PUT /metrics", {"PUT /metrics HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
         "HTTP/1.1 405 Method Not Allowed"},
        {"an over-long request line", {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"over-long headers", {"GET /metrics HTTP/1.1\r\n" + ManyHeaders(200) + "\r\n"},
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a body too large", {"POST /metrics HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + std::string(8000, 'b')},
         "HTTP/1.1 413 Payload Too Large"},
        {"garbage", {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"}, "HTTP/1.1 400 Bad Request"},
        {"garbage text", {"hello there\r\n\r\n"}, "HTTP/1.1 400 Bad Request"},
        {"NUL bytes", {std::string(64, '\0')}, "HTTP/1.1 400 Bad Request"},
        {"a bad version", {"GET /metrics HTTP/9\r\n\r\n"}, "HTTP/1.1 400 Bad Request"},
        {"a request cut short, then closed", {"GET /metr"}, "", false, true},
        {"nothing, then closed", {}, "", false, true},
    };
}

} // namespace vexmoor::test
