#pragma once
// The trend window on the Windows API: t1 and t2 in °C against local time,
// from the trend store and following it live; "Show" picks the last ten
// minutes or the whole session, "Save as CSV..." writes every reading kept
// through the system's save-file dialog, and the values under the pointer
// are shown over the plot. The chart and what it shows are the toolkit-free
// TrendView, drawn through GdiCanvas; this window adds only the controls,
// the painting and the events. A top-level window owned by the main
// dialog's window, one at a time. Its sizes, font and chart follow the DPI
// of the monitor it is on, and move with it to another.

#include "trend/TrendChart.h"
#include "trend/TrendStore.h"
#include "trend/TrendView.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

struct HWND__;
struct HFONT__;
struct HHOOK__;
struct tagRECT;

namespace vexmoor::trend::win32 {

using WindowHandle = HWND__*;

class TrendWindow {
public:
    // The characters the save-file dialog may hand back, the terminating
    // null included: room for the longest path Windows knows.
    static constexpr std::size_t kFileNameCapacity = 32768;

    // `store` must outlive the window. `fileNameCapacity`: the room for the
    // name "Save as CSV..." asks for.
    explicit TrendWindow(TrendStore& store, std::size_t fileNameCapacity = kFileNameCapacity);
    ~TrendWindow();
    TrendWindow(const TrendWindow&) = delete;
    TrendWindow& operator=(const TrendWindow&) = delete;

    // Shows the window owned by `owner`, making it when it is not open; an
    // open one is restored and brought to the front.
    void Show(WindowHandle owner);

    void SetSpan(TrendSpan span);
    // Writes every reading kept to `path` as CSV; a failure is shown in a
    // box and changes nothing kept. Returns whether the file was written.
    bool SaveCsvTo(const std::filesystem::path& path);

    // Inspection, for tests and screenshots; null / nothing while closed.
    WindowHandle Window() const { return window_; }
    // The window's dots per inch, which its sizes, pens and font follow.
    unsigned Dpi() const { return dpi_; }
    HFONT__* Font() const { return font_; }
    WindowHandle ChartArea() const { return chart_; }
    WindowHandle SpanChoice() const { return spanChoice_; }
    WindowHandle SaveButton() const { return saveButton_; }
    const TrendView* View() const { return view_.get(); }
    std::uint64_t Paints() const { return paints_; }
    const std::optional<ChartLayout>& LastLayout() const { return layout_; }
    const std::optional<ChartReadout>& LastReadout() const { return readout_; }

    // The window procedures' work.
    std::intptr_t OnWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnChartMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void Attach(WindowHandle window) { window_ = window; }
    void AttachChart(WindowHandle chart) { chart_ = chart; }

private:
    void Create(WindowHandle owner);
    // The font, the sizes and the chart at `dpi`.
    void UseDpi(unsigned dpi);
    // `length` (in pixels at 96 dots per inch) at the window's DPI.
    int Scaled(int length) const;
    void Layout();
    // Asks for the repaint of what the view says changed.
    void Refresh();
    // The part of the chart to draw again for what changed; empty for nothing.
    tagRECT DamagedRect() const;
    void PaintChart();
    void AskAndSave();

    TrendStore& store_;
    std::size_t fileNameCapacity_;
    std::unique_ptr<TrendView> view_;
    WindowHandle window_ = nullptr;
    WindowHandle chart_ = nullptr;
    WindowHandle spanLabel_ = nullptr;
    WindowHandle spanChoice_ = nullptr;
    WindowHandle saveButton_ = nullptr;
    unsigned dpi_ = 96;
    HFONT__* font_ = nullptr;
    // The keyboard interface of its controls (Tab, the underlined letters)
    // inside the main dialog's modal loop, which knows only its own dialog.
    HHOOK__* keyboardFilter_ = nullptr;
    std::optional<ChartPoint> pointer_;
    std::optional<ChartLayout> layout_;
    std::optional<ChartReadout> readout_;
    std::uint64_t paints_ = 0;
};

} // namespace vexmoor::trend::win32
