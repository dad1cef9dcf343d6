#include "record/Recorder.h"

#include "measure/PollRules.h"
#include "platform/console/ConsoleFramework.h"
#include "platform/console/StopRequest.h"
#include "record/StatusLine.h"
#include "res/resource.h"
#include "trend/CsvExport.h"
#include "trend/TrendStore.h"
#include "ui/VexmoorDlg.h"

#include <chrono>

namespace vexmoor::record {

namespace {

using platform::console::ConsoleBox;
using platform::console::ConsoleDialogHost;
using platform::console::ConsoleFramework;
using std::chrono::steady_clock;

// The live status line, drawn again in place; lines of text go above it.
class StatusDisplay {
public:
    StatusDisplay(std::FILE* out, bool shown, bool eraseBySequence)
        : out_(out), shown_(shown), eraseBySequence_(eraseBySequence)
    {
    }

    void Draw(const std::string& text)
    {
        if (!shown_) {
            return;
        }
        std::string bytes = eraseBySequence_ ? RedrawnLine(text) : "\r" + text;
        if (!eraseBySequence_ && text.size() < drawnLength_) {
            bytes.append(drawnLength_ - text.size(), ' ');
        }
        Put(bytes);
        drawnLength_ = text.size();
        drawn_ = true;
    }

    // A line of its own, above the status line.
    void Line(const std::string& text)
    {
        Clear();
        Put(text + "\n");
    }

    // The last status stays on the screen; the shell's prompt goes below it.
    void Finish()
    {
        if (drawn_) {
            Put("\n");
            drawn_ = false;
        }
    }

private:
    void Clear()
    {
        if (!drawn_) {
            return;
        }
        Put(eraseBySequence_ ? ClearedLine() : "\r" + std::string(drawnLength_, ' ') + "\r");
        drawn_ = false;
    }
    void Put(const std::string& bytes)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), out_);
        std::fflush(out_);
    }

    std::FILE* out_;
    bool shown_;
    bool eraseBySequence_;
    bool drawn_ = false;
    std::size_t drawnLength_ = 0;
};

class Recording {
public:
    explicit Recording(const RecorderSetup& setup)
        : setup_(setup),
          options_(setup.options),
          readings_(setup.clock, 1),
          dialog_(DialogServices{framework_, setup.loader, setup.clock, &readings_, {}, options_.log,
                                 options_.serialNumber}),
          status_(setup.messages, setup.statusLine, setup.eraseBySequence)
    {
        subscription_ = readings_.Subscribe([this](const Reading& reading) { OnReading(reading); });
        framework_.hooks.initialised = [this](ConsoleDialogHost& host) { OnInitialised(host); };
        framework_.hooks.afterMessage = [this](ConsoleDialogHost& host) { AfterMessage(host); };
        framework_.hooks.stop = [this](ConsoleDialogHost& host) { End(host, ExitCode::Ended); };
        framework_.hooks.repaint = [this](ConsoleDialogHost&) { DrawStatus(); };
        framework_.hooks.box = [this](const ConsoleBox& box) { status_.Line("vexmoor-record: " + box.text); };
    }

    ExitCode Run()
    {
        if (dialog_.DoModal() < 0) {
            return ExitCode::Unexpected;
        }
        status_.Finish();
        return outcome_;
    }

private:
    void OnInitialised(ConsoleDialogHost& host)
    {
        if (options_.log && !dialog_.m_run.logFile.IsOpen()) {
            Message("cannot open the log '" + PathText(*options_.log) + "' for appending");
            End(host, ExitCode::FileNotOpened);
            return;
        }
        if (!host.IsItemEnabled(res::IDC_START)) {
            Message(options_.serialNumber.empty()
                        ? "no instrument: " + dialog_.m_deviceStatus
                        : "no instrument with serial number '" + options_.serialNumber +
                              "' (see --list): " + dialog_.m_deviceStatus);
            End(host, ExitCode::NoInstrument);
            return;
        }
        if (setup_.metrics != nullptr) {
            // The greeting as the device status shows it, without the blanks
            // that fill its area.
            std::string greeting = dialog_.m_deviceStatus;
            greeting.erase(greeting.find_last_not_of(' ') + 1);
            // The serial number asked for; empty when opened by description.
            setup_.metrics->SetInstrument({greeting, options_.serialNumber});
        }
        // Typed into the field as a user would; Start takes it from there.
        host.SetItemText(res::IDC_INTERVAL, std::to_string(options_.interval));
        boxesAtStart_ = framework_.Boxes().size();
        started_ = steady_clock::now();
        if (options_.duration) {
            framework_.SetDeadline(started_ + *options_.duration);
        }
        host.Click(res::IDC_START);
        running_ = true;
        if (options_.log) {
            host.Click(res::IDC_REC);
            linesAtRec_ = dialog_.m_run.logFile.LinesWritten();
        }
        DrawStatus();
        PublishMetrics();
    }

    void AfterMessage(ConsoleDialogHost& host)
    {
        PublishMetrics();
        if (dialog_.m_run.measuring == 0) {
            End(host, FaultOfRun());
        } else if (repliesReached_ || (setup_.csv != nullptr && setup_.csv->ReaderGone())) {
            End(host, ExitCode::Ended);
        }
    }

    // The measuring ended by itself: the box it showed tells why; a request
    // that could not be written shows none.
    ExitCode FaultOfRun()
    {
        const auto& boxes = framework_.Boxes();
        for (std::size_t at = boxes.size(); at > boxesAtStart_; --at) {
            if (boxes[at - 1].text == kSilentInstrumentText) {
                return ExitCode::Silent;
            }
            if (boxes[at - 1].text == kReadFailedText) {
                return ExitCode::ReadFailed;
            }
        }
        Message("a request could not be written to the instrument; the run has ended");
        return ExitCode::WriteFailed;
    }

    // The dialog's Exit: measuring stopped, the recording's end marker, the
    // log closed, the dialog ended.
    void End(ConsoleDialogHost& host, ExitCode outcome)
    {
        if (outcome_ == ExitCode::Ended) {
            outcome_ = outcome;
        }
        host.Click(res::IDC_EXIT);
        PublishMetrics();
        if (!host.Ended()) {
            // Exit pulls the controls first and keeps the dialog open when
            // that fails; the recorder's own values never fail it.
            host.EndDialog(platform::IDCANCEL);
        }
        platform::console::StopCompleted();
    }

    // What a scrape shows from now on: the replies noted so far, whether the
    // run measures, the log's refused lines.
    void PublishMetrics()
    {
        if (setup_.metrics == nullptr) {
            return;
        }
        setup_.metrics->SetMeasuring(dialog_.m_run.measuring != 0);
        setup_.metrics->SetLogWriteErrors(dialog_.m_run.logFile.LinesRefused());
        setup_.metrics->Publish();
    }

    void OnReading(const Reading& reading)
    {
        ++replies_;
        if (setup_.metrics != nullptr) {
            // The store's time, so that a scrape and the CSV row show the same.
            setup_.metrics->Note(reading.channel, reading.outcome, reading.celsius, reading.ohms, reading.time.utcMs);
        }
        if (setup_.csv != nullptr) {
            const bool written = setup_.csv->Write(CsvRow(reading));
            if (!written && csvWritten_ && !setup_.csv->ReaderGone()) {
                Message("cannot write a CSV row; trying again with the next");
            }
            csvWritten_ = written;
        }
        if (options_.replies && replies_ >= *options_.replies) {
            repliesReached_ = true;
        }
    }

    void DrawStatus()
    {
        if (!running_) {
            return;
        }
        StatusValues values;
        values.running = std::chrono::duration_cast<std::chrono::seconds>(steady_clock::now() - started_);
        values.t1 = dialog_.m_t1C;
        values.t2 = dialog_.m_t2C;
        values.logging = options_.log.has_value();
        const std::uint64_t lines = dialog_.m_run.logFile.LinesWritten();
        values.records = lines > linesAtRec_ ? lines - linesAtRec_ : 0;
        values.replies = replies_;
        values.logState = dialog_.m_recordStatus;
        status_.Draw(StatusLineText(values));
    }

    void Message(const std::string& text) { status_.Line("vexmoor-record: " + text); }

    static std::string PathText(const std::filesystem::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    const RecorderSetup& setup_;
    const RecordOptions& options_;
    ConsoleFramework framework_;
    TrendStore readings_;
    CVexmoorDlg dialog_;
    StatusDisplay status_;
    TrendStore::Subscription subscription_;
    ExitCode outcome_ = ExitCode::Ended;
    std::size_t boxesAtStart_ = 0;
    steady_clock::time_point started_ = steady_clock::now();
    std::uint64_t linesAtRec_ = 0;
    std::uint64_t replies_ = 0;
    bool repliesReached_ = false;
    bool running_ = false;
    bool csvWritten_ = true;
};

} // namespace

ExitCode RunRecorder(const RecorderSetup& setup)
{
    Recording recording(setup);
    return recording.Run();
}

} // namespace vexmoor::record
