// vexmoor-record --metrics as Prometheus sees it: the recorder on the
// simulated instrument (sensor 2 missing) and a real Prometheus server
// (Debian's prometheus) scraping it every second, both child processes; the
// series Prometheus stored, asked for through its HTTP query API, against
// the recorder's own CSV rows. And the bad requests against the running
// recorder. With VEXMOOR_PROMETHEUS_SCREENSHOT=FILE, a picture of
// Prometheus's graph of both sensors, taken with headless chromium.

#include "RecorderProcess.h"

#include "platform/Clock.h"
#include "support/RawHttp.h"
#include "support/RequestCases.h"
#include "support/TestEnv.h"
#include "trend/CsvExport.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using test::RecorderProcess;
using test::RecorderRun;
namespace pt = boost::property_tree;

// A bound on every wait; a sanitized build on a busy machine is slow.
constexpr auto kPatience = 90s;

// A loopback port free right now (the system's pick, released at once).
std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string UrlEncoded(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// One sample of a series: the scrape's time and the value as Prometheus writes it.
struct Sample {
    double at = 0;
    std::string value;
};

// Series by their `sensor` label.
using SeriesBySensor = std::map<std::string, std::vector<Sample>>;

class PrometheusServer {
public:
    PrometheusServer(std::uint16_t targetPort, const std::string& dir) : port_(FreePort())
    {
        std::ofstream config(dir + "/prometheus.yml");
        config << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
               << "scrape_configs:\n  - job_name: vexmoor\n    static_configs:\n"
               << "      - targets: ['127.0.0.1:" << targetPort << "']\n";
        config.close();
        RecorderRun run;
        run.program = VEXMOOR_PROMETHEUS;
        run.arguments = {"--config.file=" + dir + "/prometheus.yml", "--storage.tsdb.path=" + dir + "/data",
                         "--web.listen-address=127.0.0.1:" + std::to_string(port_), "--log.level=warn"};
        run.stdoutFile = dir + "/prometheus-out.txt";
        run.stderrFile = dir + "/prometheus-err.txt";
        process_.emplace(run);
    }
    ~PrometheusServer()
    {
        if (process_ && process_->Running()) {
            process_->Signal(SIGTERM);
            if (!process_->WaitForExit(30s)) {
                process_->Kill();
            }
        }
    }
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // The JSON of /api/v1/query for `query` at `at` seconds; empty while
    // the server does not answer.
    std::optional<pt::ptree> Query(const std::string& query, std::optional<double> at = std::nullopt) const
    {
        std::string target = "/api/v1/query?query=" + UrlEncoded(query);
        if (at) {
            std::ostringstream time;
            time.precision(15);
            time << *at;
            target += "&time=" + time.str();
        }
        std::string response;
        try {
            // HTTP/1.0: the whole body, never in chunks, then the end of the connection.
            response = test::Exchange(port_, {"GET " + target + " HTTP/1.0\r\n\r\n"});
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (test::StatusLine(response) != "HTTP/1.0 200 OK") {
            return std::nullopt;
        }
        std::istringstream body(test::Body(response));
        pt::ptree json;
        pt::read_json(body, json);
        return json;
    }

    // A range query's series ("query[window]" at `at`), by sensor.
    SeriesBySensor Series(const std::string& query, double at) const
    {
        SeriesBySensor series;
        const std::optional<pt::ptree> json = Query(query, at);
        if (!json) {
            ADD_FAILURE() << "no answer to " << query;
            return series;
        }
        for (const auto& [unused, result] : json->get_child("data.result")) {
            std::vector<Sample>& samples = series[result.get<std::string>("metric.sensor", "")];
            for (const auto& [unusedKey, pair] : result.get_child("values")) {
                auto field = pair.begin();
                Sample sample;
                sample.at = std::stod(field->second.get_value<std::string>());
                sample.value = std::next(field)->second.get_value<std::string>();
                samples.push_back(sample);
            }
        }
        return series;
    }

    // The first value of an instant query's result; empty for none.
    std::string Scalar(const std::string& query) const
    {
        const std::optional<pt::ptree> json = Query(query);
        if (!json || json->get_child("data.result").empty()) {
            return {};
        }
        const pt::ptree& value = json->get_child("data.result").begin()->second.get_child("value");
        return std::next(value.begin())->second.get_value<std::string>();
    }

    // Waits until `query` (an instant query giving one number) reaches `least`.
    bool WaitFor(const std::string& query, double least) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string value = Scalar(query);
            if (!value.empty() && std::stod(value) >= least) {
                return true;
            }
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }

private:
    std::uint16_t port_;
    std::optional<RecorderProcess> process_;
};

RecorderRun Recorder(std::uint16_t metricsPort, const std::string& sim)
{
    RecorderRun run;
    run.program = VEXMOOR_RECORDER;
    // Opened by serial number, as the service opens its instrument.
    run.arguments = {"--metrics",       "127.0.0.1:" + std::to_string(metricsPort),
                     "--serial-number", "QZ5SIM01",
                     "--csv",           "rows.csv",
                     "--quiet"};
    run.libraryDir = VEXMOOR_SIM_DIR;
    run.environment = {"VEXMOOR_SIM=" + sim};
    return run;
}

// Ends the recorder as a service manager would; true when it ended cleanly.
bool Stop(RecorderProcess& recorder)
{
    recorder.Signal(SIGTERM);
    const std::optional<int> status = recorder.WaitForExit(kPatience);
    return status && test::ExitCodeOf(*status) == 0;
}

struct CsvRow {
    std::string time;
    std::string sensor;
    std::string celsius;
    std::string ohms;
    std::string outcome;
};

std::vector<CsvRow> ReadCsv(const std::string& file)
{
    std::vector<CsvRow> rows;
    for (std::string line : test::LinesWithEnds(test::ReadFileBytes(file))) {
        if (line.ends_with("\r\n")) {
            line.resize(line.size() - 2);
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');) {
            fields.push_back(field);
        }
        if (line.ends_with(",")) {
            fields.emplace_back();
        }
        if (fields.size() == 5 && fields[0] != "Time") {
            rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
    }
    return rows;
}

// The CSV's time of a reply Prometheus stored as seconds since the epoch.
std::string CsvTimeOf(const std::string& seconds)
{
    const auto utcMs = static_cast<std::int64_t>(std::llround(std::stod(seconds) * 1000.0));
    return IsoLocalTime(platform::LocalWallTime(utcMs));
}

const CsvRow* RowAt(const std::vector<CsvRow>& rows, const std::string& sensor, const std::string& time)
{
    for (const CsvRow& row : rows) {
        if (row.sensor == sensor && row.time == time) {
            return &row;
        }
    }
    return nullptr;
}

// The sample of `samples` taken at the scrape `at`.
const Sample* SampleAt(const std::vector<Sample>& samples, double at)
{
    for (const Sample& sample : samples) {
        if (sample.at == at) {
            return &sample;
        }
    }
    return nullptr;
}

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(Prometheus, StoresTheReadingsTheRecorderWritesAndNoneForAMissingSensor)
{
    test::ScopedWorkDir work;
    const std::uint16_t metricsPort = FreePort();
    RecorderProcess recorder(Recorder(metricsPort, "sensor2=missing"));
    const PrometheusServer prometheus(metricsPort, work.Path().string());

    // Eight scrapes with a reply of sensor 1 behind them.
    ASSERT_TRUE(prometheus.WaitFor("count_over_time(vexmoor_last_reply_timestamp_seconds{sensor=\"1\"}[5m])", 8))
        << test::ReadFileBytes("prometheus-err.txt");
    const double at = NowSeconds();
    const SeriesBySensor celsius = prometheus.Series("vexmoor_temperature_celsius[5m]", at);
    const SeriesBySensor ohms = prometheus.Series("vexmoor_resistance_ohms[5m]", at);
    const SeriesBySensor replyTimes = prometheus.Series("vexmoor_last_reply_timestamp_seconds[5m]", at);
    const SeriesBySensor noSensor = prometheus.Series("vexmoor_replies_total{outcome=\"NoSensor\"}[5m]", at);
    EXPECT_EQ(prometheus.Scalar("vexmoor_measuring"), "1");
    EXPECT_EQ(prometheus.Scalar("count(vexmoor_instrument_info{serial_number=\"QZ5SIM01\"})"), "1");
    const std::vector<CsvRow> rows = ReadCsv("rows.csv");

    // Sensor 2 answers (NoSensor) but has no temperature and no resistance.
    EXPECT_EQ(celsius.count("2"), 0u);
    EXPECT_EQ(ohms.count("2"), 0u);
    ASSERT_EQ(celsius.count("1"), 1u);
    ASSERT_EQ(replyTimes.count("2"), 1u);

    // Every stored reading of sensor 1 is the CSV row of the reply behind it.
    int matched = 0;
    for (const Sample& sample : celsius.at("1")) {
        SCOPED_TRACE(testing::Message() << "scrape at " << std::fixed << sample.at);
        const Sample* replyTime = SampleAt(replyTimes.at("1"), sample.at);
        const Sample* resistance = SampleAt(ohms.at("1"), sample.at);
        ASSERT_NE(replyTime, nullptr);
        ASSERT_NE(resistance, nullptr);
        const CsvRow* row = RowAt(rows, "1", CsvTimeOf(replyTime->value));
        ASSERT_NE(row, nullptr) << "no CSV row of sensor 1 at " << CsvTimeOf(replyTime->value);
        EXPECT_EQ(row->outcome, "Valid");
        EXPECT_EQ(row->celsius, sample.value);
        EXPECT_EQ(row->ohms, resistance->value);
        ++matched;
    }
    EXPECT_GE(matched, 8);

    // Sensor 2's replies are the CSV's NoSensor rows, and counted as such.
    for (const Sample& sample : replyTimes.at("2")) {
        const CsvRow* row = RowAt(rows, "2", CsvTimeOf(sample.value));
        ASSERT_NE(row, nullptr) << "no CSV row of sensor 2 at " << CsvTimeOf(sample.value);
        EXPECT_EQ(row->outcome, "NoSensor");
        EXPECT_EQ(row->celsius, "");
    }
    ASSERT_EQ(noSensor.count("2"), 1u);
    const Sample& lastCount = noSensor.at("2").back();
    const Sample* lastReply = SampleAt(replyTimes.at("2"), lastCount.at);
    ASSERT_NE(lastReply, nullptr);
    const std::string until = CsvTimeOf(lastReply->value);
    long rowsUntil = 0;
    for (const CsvRow& row : rows) {
        rowsUntil += row.sensor == "2" && row.time <= until ? 1 : 0;
    }
    EXPECT_EQ(lastCount.value, std::to_string(rowsUntil));

    EXPECT_TRUE(Stop(recorder));
}

TEST(Prometheus, TheRunningRecorderAnswersEachBadRequestAndRecordsOn)
{
    test::ScopedWorkDir work;
    const std::uint16_t metricsPort = FreePort();
    RecorderProcess recorder(Recorder(metricsPort, ""));
    const std::vector<std::string> scrape{"GET /metrics HTTP/1.0\r\n\r\n"};
    // It listens before the instrument is opened; the table starts once the run measures.
    std::string first;
    const auto measuringBy = std::chrono::steady_clock::now() + kPatience;
    while (first.find("\nvexmoor_measuring 1\n") == std::string::npos && std::chrono::steady_clock::now() < measuringBy) {
        try {
            first = test::Exchange(metricsPort, scrape);
        } catch (const std::exception&) {
            first.clear();
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(test::StatusLine(first), "HTTP/1.0 200 OK");
    ASSERT_NE(first.find("\nvexmoor_measuring 1\n"), std::string::npos) << first;

    for (const test::RequestCase& c : test::MetricsRequestCases()) {
        SCOPED_TRACE(c.name);
        const std::string response = test::Exchange(metricsPort, c.pieces, c.clientEndsSending);
        EXPECT_EQ(test::StatusLine(response), c.statusLine);
        if (c.metricsInBody) {
            EXPECT_NE(test::Body(response).find("\nvexmoor_measuring 1\n"), std::string::npos);
        }
    }
    ASSERT_TRUE(recorder.Running());
    const std::size_t rowsAfterRequests = ReadCsv("rows.csv").size();
    // Replies keep coming: two more rows (a bound, not a time: kPatience).
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadCsv("rows.csv").size() < rowsAfterRequests + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(ReadCsv("rows.csv").size(), rowsAfterRequests + 2);
    EXPECT_TRUE(Stop(recorder));
    EXPECT_TRUE(test::ReadFileBytes("U_z5data.txt").ends_with("end recording\r\r\n"));
}

// A disk that refuses the log's lines: the run goes on, and each refused
// line is counted where a scrape sees it.
TEST(Prometheus, TheLogsRefusedLinesAreCounted)
{
    test::ScopedWorkDir work;
    const std::uint16_t metricsPort = FreePort();
    RecorderRun run = Recorder(metricsPort, "");
    run.arguments.insert(run.arguments.end(), {"--log", "/dev/full"});
    RecorderProcess recorder(run);
    const std::vector<std::string> scrape{"GET /metrics HTTP/1.0\r\n\r\n"};
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (text.find("\nvexmoor_log_write_errors_total 3\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        try {
            text = test::Body(test::Exchange(metricsPort, scrape));
        } catch (const std::exception&) {
            text.clear();
        }
    }
    // The header and two records refused, the run measuring on.
    EXPECT_NE(text.find("\nvexmoor_log_write_errors_total 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvexmoor_measuring 1\n"), std::string::npos) << text;
    EXPECT_TRUE(Stop(recorder));
}

// A picture for the README: both sensors present, a few minutes of data,
// Prometheus's graph page in headless chromium. Only when asked for.
TEST(Prometheus, GraphPicture)
{
    const char* picture = std::getenv("VEXMOOR_PROMETHEUS_SCREENSHOT");
    if (picture == nullptr) {
        GTEST_SKIP() << "VEXMOOR_PROMETHEUS_SCREENSHOT=FILE takes the picture";
    }
    const std::string seconds = std::getenv("VEXMOOR_PROMETHEUS_SECONDS") ? std::getenv("VEXMOOR_PROMETHEUS_SECONDS") : "120";
    test::ScopedWorkDir work;
    const std::uint16_t metricsPort = FreePort();
    RecorderProcess recorder(Recorder(metricsPort, ""));
    const PrometheusServer prometheus(metricsPort, work.Path().string());
    ASSERT_TRUE(prometheus.WaitFor("count_over_time(vexmoor_temperature_celsius{sensor=\"2\"}[10m])", 5));
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(seconds)));
    const std::string url = "http://127.0.0.1:" + std::to_string(prometheus.Port()) +
                            "/graph?g0.expr=vexmoor_temperature_celsius&g0.tab=0&g0.range_input=" + seconds + "s";
    RecorderRun browser;
    browser.program = VEXMOOR_CHROMIUM;
    browser.arguments = {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--window-size=1280,1080",
                         "--virtual-time-budget=15000", std::string("--screenshot=") + picture, url};
    browser.stdoutFile = "chromium-out.txt";
    browser.stderrFile = "chromium-err.txt";
    RecorderProcess chromium(browser);
    const std::optional<int> status = chromium.WaitForExit(kPatience);
    ASSERT_TRUE(status && test::ExitCodeOf(*status) == 0) << test::ReadFileBytes("chromium-err.txt");
    EXPECT_TRUE(Stop(recorder));
}

} // namespace
} // namespace vexmoor
