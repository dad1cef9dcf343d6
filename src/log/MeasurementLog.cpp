// The measurement log: recordings of a header, records every N replies and an
// end marker, appended to "U_z5data.txt" in the working directory (the
// dialog's services may name another file, or none). A line the
// log cannot take shows as "Write error!" in the recording status field until
// a line goes through again; the run and the recording go on as before.

#include "ui/VexmoorDlg.h"

#include "log/LogFormat.h"

namespace vexmoor {

namespace {

constexpr std::string_view kRecordingText = "Recording...";
constexpr std::string_view kWriteErrorText = "Write error!";

// The recording status after a line went to the log: `usual`, or the error
// while lines cannot be written. No box: the tick must not stop for one.
std::string_view StatusAfterWrite(bool written, std::string_view usual)
{
    return written ? usual : kWriteErrorText;
}

} // namespace

void CVexmoorDlg::OpenLog()
{
    // Without a log (a recorder told so) nothing is opened and nothing is
    // said; recordings write to no file.
    if (!services_.logPath) {
        return;
    }
    m_run.logFile = LogFile::OpenForAppend(*services_.logPath);
    if (!m_run.logFile.IsOpen()) {
        MessageBox(" can not open file -Z5_U_data.txt- to write");
    }
}

void CVexmoorDlg::BeginRecording()
{
    m_recordStatus = StatusAfterWrite(m_run.logFile.Write(HeaderLine()), kRecordingText);
    m_recording = 1;
    m_run.logCountdown = m_intervalSec;
}

void CVexmoorDlg::AppendRecordIfDue()
{
    if (m_recording == 0) {
        return;
    }
    if (m_run.logCountdown <= 0) {
        m_run.logCountdown = m_intervalSec;
        return;
    }
    if (m_run.logCountdown == m_intervalSec) {
        const RecordValues values{m_run.status1, m_run.status2, m_run.t1,
                                  m_run.t2,      m_run.r1,      m_run.r2};
        const bool written = m_run.logFile.Write(RecordLine(values, LocalTimeOfDay(services_.clock.Now())));
        m_recordStatus = StatusAfterWrite(written, kRecordingText);
    }
    --m_run.logCountdown;
    if (m_run.logCountdown == 0) {
        m_run.logCountdown = m_intervalSec;
    }
}

void CVexmoorDlg::EndRecording()
{
    m_recording = 0;
    // A lost end marker stays shown after the recording, until a later line
    // goes through.
    m_recordStatus = StatusAfterWrite(m_run.logFile.Write(EndMarkerLine()), " ");
}

void CVexmoorDlg::CloseLog()
{
    m_run.logFile.Close();
}

} // namespace vexmoor
