// The metrics endpoint under load, beside a floor: the same HTTP library
// (Boost.Beast) serving a fixed text of the same size with nothing else.
//
//   vexmoor_metrics_bench [SECONDS] [SCRAPES]
//
// - scrapes at 500 a second from 50 kept connections on loopback for SECONDS
//   (default 10): the latency of each from the moment it was due to its
//   last byte, median and 99th percentile;
// - the most scrapes a second: 50 connections, each sending its next
//   request as soon as the last reply is in, for 3 s;
// - meanwhile a tick loop (every 100 ms: a reply for the publisher, a
//   Publish) records how late each tick wakes; the largest is printed;
// - file descriptors and resident memory of this process (server and
//   clients, which keep nothing per scrape there) after a warm-up of 10 000
//   scrapes and after SCRAPES more (default 100 000).
// Linux only (it reads /proc/self).

#include "metrics/MetricsServer.h"
#include "platform/Clock.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace vexmoor;

namespace {

constexpr int kConnections = 50;

// The floor: Beast answering every request on a kept connection with a
// fixed text, no limits, no time-outs.
class FixedTextServer {
public:
    explicit FixedTextServer(std::string text) : text_(std::move(text))
    {
        acceptor_.open(tcp::v4());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        acceptor_.listen();
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~FixedTextServer()
    {
        io_.stop();
        thread_.join();
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        Session(tcp::socket socket, const std::string& text) : stream(std::move(socket)), text(text) {}
        void Read()
        {
            request = {};
            http::async_read(stream, buffer, request, [self = shared_from_this()](beast::error_code error, std::size_t) {
                if (error) {
                    return;
                }
                self->response = {http::status::ok, self->request.version()};
                self->response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
                self->response.body() = self->text;
                self->response.keep_alive(self->request.keep_alive());
                self->response.prepare_payload();
                http::async_write(self->stream, self->response, [self](beast::error_code writeError, std::size_t) {
                    if (!writeError) {
                        self->Read();
                    }
                });
            });
        }
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        const std::string& text;
    };

    void Accept()
    {
        acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error) {
                return;
            }
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(socket), text_)->Read();
            Accept();
        });
    }

    std::string text_;
    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    std::thread thread_;
};

// Clients on one thread of their own: paced (each connection one request
// every `period`, spread evenly) or closed-loop (the next request as soon
// as a reply is in), until a time or a number of scrapes.
class Load {
public:
    struct Plan {
        std::uint16_t port = 0;
        bool paced = true;
        double scrapesPerSecond = 500;
        Clock::duration duration = std::chrono::seconds(10);
        std::uint64_t scrapes = 0;  // when not 0, stop after this many instead
        bool keepLatencies = true;  // off where the clients' own memory would be measured
    };

    explicit Load(Plan plan) : plan_(plan) {}

    void Run()
    {
        start_ = Clock::now();
        for (int i = 0; i < kConnections; ++i) {
            auto connection = std::make_shared<Connection>(io_, *this, i);
            connection->Open();
        }
        io_.run();
        elapsed_ = Clock::now() - start_;
    }

    std::vector<double>& LatenciesMs() { return latenciesMs_; }
    std::uint64_t Done() const { return done_; }
    std::uint64_t Failed() const { return failed_; }
    double Seconds() const { return std::chrono::duration<double>(elapsed_).count(); }

private:
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(asio::io_context& io, Load& load, int index) : stream(io), timer(io), load(load)
        {
            const auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kConnections / load.plan_.scrapesPerSecond));
            this->period = period;
            due = load.start_ + period * index / kConnections;
        }
        void Open()
        {
            stream.socket().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), load.plan_.port));
            stream.socket().set_option(tcp::no_delay(true));
            request = {http::verb::get, "/metrics", 11};
            request.set(http::field::host, "127.0.0.1");
            Next();
        }
        void Next()
        {
            if (load.Finished()) {
                beast::error_code ignored;
                stream.socket().close(ignored);
                return;
            }
            if (!load.plan_.paced) {
                due = Clock::now();
                Send();
                return;
            }
            timer.expires_at(due);
            timer.async_wait([self = shared_from_this()](beast::error_code) { self->Send(); });
        }
        void Send()
        {
            http::async_write(stream, request, [self = shared_from_this()](beast::error_code error, std::size_t) {
                if (error) {
                    ++self->load.failed_;
                    return;
                }
                self->response = {};
                http::async_read(self->stream, self->buffer, self->response,
                                 [self](beast::error_code readError, std::size_t) {
                                     if (readError || self->response.result() != http::status::ok) {
                                         ++self->load.failed_;
                                         return;
                                     }
                                     if (self->load.plan_.keepLatencies) {
                                         const auto now = Clock::now();
                                         self->load.latenciesMs_.push_back(
                                             std::chrono::duration<double, std::milli>(now - self->due).count());
                                     }
                                     ++self->load.done_;
                                     self->due += self->period;
                                     self->Next();
                                 });
            });
        }
        beast::tcp_stream stream;
        asio::steady_timer timer;
        beast::flat_buffer buffer;
        http::request<http::empty_body> request;
        http::response<http::string_body> response;
        Load& load;
        Clock::duration period{};
        Clock::time_point due;
    };

    bool Finished() const
    {
        if (plan_.scrapes != 0) {
            return done_ >= plan_.scrapes;
        }
        return Clock::now() - start_ >= plan_.duration;
    }

    Plan plan_;
    asio::io_context io_{1};
    Clock::time_point start_;
    Clock::duration elapsed_{};
    std::vector<double> latenciesMs_;
    std::uint64_t done_ = 0;
    std::uint64_t failed_ = 0;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::size_t OpenFileDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Ticks every 100 ms while it lives, each a reply for the publisher and a
// Publish, as the recorder's tick does; keeps the largest lateness.
class TickLoop {
public:
    explicit TickLoop(metrics::MetricsPublisher& publisher) : publisher_(publisher)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~TickLoop()
    {
        stop_ = true;
        thread_.join();
    }
    double MaxLatenessMs() const { return maxLatenessMs_; }
    int Ticks() const { return ticks_; }

private:
    void Run()
    {
        auto due = Clock::now();
        DecodedReply reply;
        reply.outcome = ReplyOutcome::Valid;
        reply.celsius = 21.5;
        reply.ohms = 108.4;
        while (!stop_) {
            due += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
            const double late = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
            maxLatenessMs_ = std::max(maxLatenessMs_, late);
            publisher_.OnReading(static_cast<std::uint8_t>(1 + ticks_ % 2), reply);
            publisher_.Publish();
            ++ticks_;
        }
    }
    metrics::MetricsPublisher& publisher_;
    std::atomic<bool> stop_{false};
    double maxLatenessMs_ = 0.0;
    int ticks_ = 0;
    std::thread thread_;
};

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    std::uint64_t scrapes = 0;
    std::uint64_t failed = 0;
};

Figures Paced(std::uint16_t port, double seconds)
{
    Load load({port, true, 500, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)), 0,
               true});
    load.Run();
    return {Percentile(load.LatenciesMs(), 0.5), Percentile(load.LatenciesMs(), 0.99), load.Done(), load.Failed()};
}

double MostPerSecond(std::uint16_t port)
{
    Load load({port, false, 500, std::chrono::seconds(3), 0, false});
    load.Run();
    return static_cast<double>(load.Done()) / load.Seconds();
}

void Closed(std::uint16_t port, std::uint64_t scrapes)
{
    Load load({port, false, 500, {}, scrapes, false});
    load.Run();
    if (load.Failed() != 0) {
        std::printf("  %llu scrapes failed\n", static_cast<unsigned long long>(load.Failed()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::uint64_t scrapes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;

    platform::SystemClock clock;
    metrics::MetricsPublisher publisher(clock);
    publisher.SetInstrument({"Z5 RevavaZevod V1.02", "VX001"});
    publisher.SetMeasuring(true);
    DecodedReply reply;
    reply.outcome = ReplyOutcome::Valid;
    reply.celsius = 21.5;
    reply.ohms = 108.4;
    publisher.OnReading(1, reply);
    publisher.OnReading(2, reply);
    publisher.Publish();
    const std::string text = *publisher.Published().Get();

    auto started = metrics::MetricsServer::Start({"127.0.0.1", 0}, publisher.Published());
    if (!started.server) {
        std::fprintf(stderr, "cannot listen: %s\n", started.error.c_str());
        return 1;
    }
    const std::uint16_t port = started.server->Port();
    FixedTextServer floor(text);

    std::printf("metrics text: %zu bytes; %d kept connections on loopback\n\n", text.size(), kConnections);
    std::printf("%-44s %10s %10s %9s\n", "500 scrapes/s for the time given", "median ms", "p99 ms", "scrapes");
    Figures endpoint;
    double maxLateness = 0;
    int ticks = 0;
    {
        TickLoop tick(publisher);
        endpoint = Paced(port, seconds);
        maxLateness = tick.MaxLatenessMs();
        ticks = tick.Ticks();
    }
    const Figures floorFigures = Paced(floor.Port(), seconds);
    std::printf("%-44s %10.3f %10.3f %9llu%s\n", "  the endpoint (ticking meanwhile)", endpoint.medianMs, endpoint.p99Ms,
                static_cast<unsigned long long>(endpoint.scrapes), endpoint.failed ? "  FAILURES" : "");
    std::printf("%-44s %10.3f %10.3f %9llu%s\n", "  floor: Beast serving a fixed text", floorFigures.medianMs,
                floorFigures.p99Ms, static_cast<unsigned long long>(floorFigures.scrapes),
                floorFigures.failed ? "  FAILURES" : "");
    std::printf("  target: median <= 1 ms, p99 <= 5 ms\n\n");
    std::printf("tick lateness while scraped: max %.3f ms over %d ticks (target <= 20 ms)\n\n", maxLateness, ticks);

    std::printf("most scrapes a second (closed loop, 3 s): the endpoint %.0f, floor %.0f\n\n", MostPerSecond(port),
                MostPerSecond(floor.Port()));

    Closed(port, 10'000);  // warm-up: the allocator's and the sockets' first growth
    // Connections the clients closed are gone on the server's side too once it has read their ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t fdsBefore = OpenFileDescriptors();
    const long rssBefore = ResidentKiB();
    Closed(port, scrapes);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t fdsAfter = OpenFileDescriptors();
    const long rssAfter = ResidentKiB();
    std::printf("%llu scrapes: file descriptors %zu -> %zu, resident memory %ld KiB -> %ld KiB\n",
                static_cast<unsigned long long>(scrapes), fdsBefore, fdsAfter, rssBefore, rssAfter);
    return 0;
}
