// Takes the pictures of the Windows program's windows, as the Windows API
// draws them (under wine for the docs): the main dialog on the simulated
// instrument with readings taken and a recording under way, and the trend
// window over about ten minutes of readings. Writes two BMP files:
//
//   vexmoor_win32_screenshots DIALOG.bmp TREND.bmp
//
// tools/screenshot-win32/take.sh runs it in a virtual display and makes the
// PNGs in docs/. The log goes to a temporary working directory, removed
// afterwards.

#include "app/AboutBox.h"
#include "measure/PollRules.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/win32/WinApi.h"
#include "platform/win32/Win32Framework.h"
#include "res/resource.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "sim/SimWallClock.h"
#include "trend/TrendStore.h"
#include "trend/win32/TrendWindow.h"
#include "ui/VexmoorDlg.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

using namespace vexmoor;

// Readings from 2026-12-10T12:50:00Z on, in the local zone.
constexpr std::int64_t kStartMs = 1796907000000;

// Start, some minutes of polling with sensor 2 out for half a minute, REC.
void TakeReadings(CVexmoorDlg& dialog, sim::Instrument& instrument, sim::ManualClock& simClock)
{
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) {
            simClock.Advance(1000);
            dialog.OnTimer(kPollTimerId);
        }
        instrument.ClearRecords();
    };
    dialog.OnCommand(res::IDC_START);
    // The polling timer would tick once a second; the picture does not wait for it.
    dialog.KillTimer(kPollTimerId);
    tick(300);
    instrument.GetScript().sensor2 = sim::SensorState::Missing;
    tick(30);
    instrument.GetScript().sensor2 = sim::SensorState::Present;
    tick(200);
    dialog.OnCommand(res::IDC_REC);
    tick(3);
}

void Pump(int ms)
{
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (::GetTickCount64() < end) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
}

// The window as it is on the screen, frame included, written as a 24-bit BMP.
bool SaveWindow(HWND window, const std::filesystem::path& file)
{
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(window);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(300);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t size = stride * static_cast<std::size_t>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = static_cast<DWORD>(header.bfOffBits + size);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(BITMAPINFOHEADER));
    out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(size));
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIALOG.bmp TREND.bmp\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dialogFile = std::filesystem::absolute(argv[1]);
    const std::filesystem::path trendFile = std::filesystem::absolute(argv[2]);
    std::error_code error;
    const std::filesystem::path workDir =
        std::filesystem::temp_directory_path(error) / ("vexmoor-screenshots-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(workDir, error);
    const std::filesystem::path previousDir = std::filesystem::current_path();
    std::filesystem::current_path(workDir, error);

    sim::ManualClock simClock;
    sim::Instrument instrument{simClock};
    platform::TableLibraryLoader loader{sim::InProcessTable(instrument)};
    sim::SimWallClock wallClock(simClock, kStartMs);
    TrendStore store(wallClock);
    trend::win32::TrendWindow trendWindow(store);
    platform::win32::Win32Framework framework;
    framework.AddWindowMenuCommand(res::IDD_VEXMOOR_DIALOG, "&Trend...", [&](HWND window) { trendWindow.Show(window); });
    CVexmoorDlg dialog(DialogServices{framework, loader, wallClock, &store, ShowAboutBox});

    bool saved = false;
    static CVexmoorDlg* running = &dialog;
    static std::function<void()> shoot = [&] {
        auto* host = dynamic_cast<platform::win32::Win32DialogHost*>(dialog.Host());
        if (host == nullptr || host->Window() == nullptr) {
            return;
        }
        TakeReadings(dialog, instrument, simClock);
        const HWND main = host->Window();
        saved = SaveWindow(main, dialogFile);
        // "&Trend..." from the window menu: the first of the program's commands.
        ::SendMessageW(main, WM_SYSCOMMAND, platform::win32::Win32DialogHost::kFirstProgramCommand, 0);
        Pump(300);
        // At the top left, whole on the screen whatever its scale, with the
        // pointer away from it (no read-out).
        ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
        if (trendWindow.Window() != nullptr) {
            ::SetWindowPos(trendWindow.Window(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        saved = saved && trendWindow.Window() != nullptr && SaveWindow(trendWindow.Window(), trendFile);
        dialog.OnCommand(res::IDC_EXIT);
    };
    ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (running != nullptr && running->Host() != nullptr) {
            shoot();
        }
    });
    dialog.DoModal();
    running = nullptr;

    std::filesystem::current_path(previousDir, error);
    std::filesystem::remove_all(workDir, error);
    if (!saved) {
        std::fprintf(stderr, "could not take the pictures (%s)\n", dialog.m_deviceStatus.c_str());
        return 1;
    }
    return 0;
}
