// The fourteen D2XX entry points over the system's serial ports. See
// SerialD2xx.h and driver/README.md.

#include "SerialD2xx.h"

#include "CallTrace.h"
#include "HandleRegistry.h"
#include "Immortal.h"
#include "Listing.h"
#include "SerialPort.h"
#include "UdevScan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>

namespace vexmoor::serial {

namespace {

using namespace d2xx;

// The handles live until the process ends. The kernel closes the ports then.
HandleRegistry<SerialPort>& Ports()
{
    static Immortal<HandleRegistry<SerialPort>> registry;
    return registry.object;
}

// No exception leaves an entry point.
template <typename Body>
FT_STATUS Guarded(Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return FT_INSUFFICIENT_RESOURCES;
    } catch (...) {
        return FT_OTHER_ERROR;
    }
}

// Runs `body` on the open port behind `handle`.
template <typename Body>
FT_STATUS WithPort(FT_HANDLE handle, Body body) noexcept
{
    return Guarded([&] {
        const std::shared_ptr<SerialPort> port = Ports().Find(handle);
        return port ? body(*port) : FT_INVALID_HANDLE;
    });
}

// The program never closes the instrument: the kernel closes its tty when
// the process ends, and that close would wait for output held back by flow
// control. Made at the first open, so that it runs at exit (and when the
// library is unloaded) and lets every port still open go first.
struct PortsLetGoAtExit {
    PortsLetGoAtExit() = default;
    PortsLetGoAtExit(const PortsLetGoAtExit&) = delete;
    PortsLetGoAtExit& operator=(const PortsLetGoAtExit&) = delete;
    ~PortsLetGoAtExit()
    {
        for (const std::shared_ptr<SerialPort>& port : Ports().All()) {
            port->LetGoAtExit();
        }
    }
};

std::vector<ListedPort> Devices()
{
    return ListedPorts(ScanUsbSerialPorts());
}

// Opens the first of `candidates` that can be opened and hands out its
// handle. A port that is there but cannot be opened (in use, not accessible)
// says more than one that went away meanwhile.
FT_STATUS OpenFirst(const std::vector<ListedPort>& candidates, FT_HANDLE* handle)
{
    FT_STATUS status = FT_DEVICE_NOT_FOUND;
    for (const ListedPort& candidate : candidates) {
        SerialPort::Opened opened = SerialPort::Open(candidate.devicePath);
        if (opened.status == FT_OK) {
            static const PortsLetGoAtExit letGoAtExit;
            *handle = Ports().Add(std::move(opened.port));
            return FT_OK;
        }
        if (opened.status != FT_DEVICE_NOT_FOUND) {
            status = opened.status;
        }
    }
    return status;
}

// `text` into a caller's buffer of `size` bytes, cut to fit, NUL-terminated.
void CopyText(const std::string& text, char* buffer, std::size_t size)
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// ---- the trace -------------------------------------------------------------

// Hands the line `describe` makes to the process's trace, when there is one.
// Never a reason for a call to fail.
template <typename Describe>
void Trace(Describe describe) noexcept
{
    try {
        CallTrace& trace = ProcessTrace();
        if (trace.Enabled()) {
            trace.Write(describe());
        }
    } catch (...) {
    }
}

std::string HexNumber(std::uintmax_t value, int digits = 1)
{
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%0*jX", digits, value);
    return text.data();
}

std::string PointerText(const void* pointer)
{
    return HexNumber(reinterpret_cast<std::uintptr_t>(pointer));
}

std::string HandleText(FT_HANDLE handle)
{
    return PointerText(handle);
}

std::string Result(FT_STATUS status)
{
    static constexpr std::array<std::pair<FT_STATUS, const char*>, 10> kNames{{
        {FT_OK, "FT_OK"},
        {FT_INVALID_HANDLE, "FT_INVALID_HANDLE"},
        {FT_DEVICE_NOT_FOUND, "FT_DEVICE_NOT_FOUND"},
        {FT_DEVICE_NOT_OPENED, "FT_DEVICE_NOT_OPENED"},
        {FT_IO_ERROR, "FT_IO_ERROR"},
        {FT_INSUFFICIENT_RESOURCES, "FT_INSUFFICIENT_RESOURCES"},
        {FT_INVALID_PARAMETER, "FT_INVALID_PARAMETER"},
        {FT_INVALID_BAUD_RATE, "FT_INVALID_BAUD_RATE"},
        {FT_NOT_SUPPORTED, "FT_NOT_SUPPORTED"},
        {FT_OTHER_ERROR, "FT_OTHER_ERROR"},
    }};
    std::string text = " -> " + std::to_string(status);
    for (const auto& [value, name] : kNames) {
        if (value == status) {
            text += std::string(" ") + name;
        }
    }
    return text;
}

// ": 31 32 20 32 0D", or nothing for no bytes.
std::string Data(const void* buffer, DWORD count)
{
    if (buffer == nullptr || count == 0) {
        return "";
    }
    return ": " + HexBytes({static_cast<const std::uint8_t*>(buffer), count});
}

// FT_OpenEx's argument: a text for a description or serial number (cut at
// the D2XX buffer size), otherwise a number.
std::string OpenArgument(const void* arg, DWORD flags)
{
    if (arg == nullptr) {
        return "NULL";
    }
    if (flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER) {
        return PointerText(arg);
    }
    const auto* text = static_cast<const char*>(arg);
    return "\"" + std::string(text, ::strnlen(text, FT_DESCRIPTION_BUFFER_SIZE)) + "\"";
}

std::string ListResult(const void* arg1, const void* arg2, DWORD flags, FT_STATUS status)
{
    if (status != FT_OK) {
        return "";
    }
    if ((flags & FT_LIST_NUMBER_ONLY) != 0) {
        return ", count " + std::to_string(*static_cast<const DWORD*>(arg1));
    }
    if ((flags & FT_LIST_BY_INDEX) != 0) {
        return ", \"" + std::string(static_cast<const char*>(arg2)) + "\"";
    }
    return ", count " + std::to_string(*static_cast<const DWORD*>(arg2));
}

} // namespace

FT_STATUS VEXMOOR_D2XX_CALL FT_Open(int deviceIndex, FT_HANDLE* handle)
{
    const FT_STATUS status = Guarded([&] {
        if (handle == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        const std::vector<ListedPort> devices = Devices();
        if (deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= devices.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        return OpenFirst({devices[static_cast<std::size_t>(deviceIndex)]}, handle);
    });
    Trace([&] {
        return "FT_Open(" + std::to_string(deviceIndex) + ")" + Result(status) +
               (status == FT_OK ? ", handle " + HandleText(*handle) : "");
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle)
{
    const FT_STATUS status = Guarded([&] {
        if (handle == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        if (flags == FT_OPEN_BY_LOCATION) {
            return FT_NOT_SUPPORTED;
        }
        if ((flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER) || arg == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        const std::string wanted = static_cast<const char*>(arg);
        std::vector<ListedPort> candidates = Devices();
        std::erase_if(candidates, [&](const ListedPort& port) {
            return (flags == FT_OPEN_BY_DESCRIPTION ? port.description : port.serialNumber) != wanted;
        });
        return OpenFirst(candidates, handle);
    });
    Trace([&] {
        return "FT_OpenEx(" + OpenArgument(arg, flags) + ", " + std::to_string(flags) + ")" + Result(status) +
               (status == FT_OK ? ", handle " + HandleText(*handle) : "");
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_ListDevices(void* arg1, void* arg2, DWORD flags)
{
    const FT_STATUS status = Guarded([&] {
        const DWORD kind = flags & (FT_LIST_NUMBER_ONLY | FT_LIST_BY_INDEX | FT_LIST_ALL);
        const DWORD text = flags & ~kind;
        if (kind == FT_LIST_NUMBER_ONLY) {
            if (arg1 == nullptr) {
                return FT_INVALID_PARAMETER;
            }
            *static_cast<DWORD*>(arg1) = static_cast<DWORD>(Devices().size());
            return FT_OK;
        }
        if (kind != FT_LIST_BY_INDEX && kind != FT_LIST_ALL) {
            return FT_INVALID_PARAMETER;
        }
        if (text == FT_OPEN_BY_LOCATION) {
            return FT_NOT_SUPPORTED;
        }
        if (text != FT_OPEN_BY_DESCRIPTION && text != FT_OPEN_BY_SERIAL_NUMBER) {
            return FT_INVALID_PARAMETER;
        }
        const bool description = text == FT_OPEN_BY_DESCRIPTION;
        const std::size_t size = description ? FT_DESCRIPTION_BUFFER_SIZE : FT_SERIAL_NUMBER_BUFFER_SIZE;
        const auto textOf = [description](const ListedPort& port) {
            return description ? port.description : port.serialNumber;
        };

        if (kind == FT_LIST_BY_INDEX) {
            // The index comes in the pointer argument itself, compared whole:
            // a high bit set is no small index.
            const auto index = reinterpret_cast<std::uintptr_t>(arg1);
            if (arg2 == nullptr) {
                return FT_INVALID_PARAMETER;
            }
            const std::vector<ListedPort> devices = Devices();
            if (index >= devices.size()) {
                return FT_DEVICE_NOT_FOUND;
            }
            CopyText(textOf(devices[index]), static_cast<char*>(arg2), size);
            return FT_OK;
        }

        // FT_LIST_ALL: a NULL-terminated array of buffers, filled up to its
        // end or the last device; the count is that of every device.
        if (arg1 == nullptr || arg2 == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        const std::vector<ListedPort> devices = Devices();
        char** buffers = static_cast<char**>(arg1);
        for (std::size_t i = 0; i < devices.size() && buffers[i] != nullptr; ++i) {
            CopyText(textOf(devices[i]), buffers[i], size);
        }
        *static_cast<DWORD*>(arg2) = static_cast<DWORD>(devices.size());
        return FT_OK;
    });
    Trace([&] {
        return "FT_ListDevices(" + PointerText(arg1) + ", " + PointerText(arg2) + ", " + HexNumber(flags) + ")" +
               Result(status) + ListResult(arg1, arg2, flags, status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_Close(FT_HANDLE handle)
{
    const FT_STATUS status = Guarded([&] {
        const std::shared_ptr<SerialPort> port = Ports().Remove(handle);
        if (!port) {
            return FT_INVALID_HANDLE;
        }
        port->Close();
        return FT_OK;
    });
    Trace([&] {
        return "FT_Close(" + HandleText(handle) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) {
        if (bytesReturned == nullptr || (buffer == nullptr && bytesToRead > 0)) {
            return FT_INVALID_PARAMETER;
        }
        DWORD returned = 0;
        const FT_STATUS status = port.Read({static_cast<std::uint8_t*>(buffer), bytesToRead}, returned);
        if (status == FT_OK) {
            *bytesReturned = returned;
        }
        return status;
    });
    Trace([&] {
        return "FT_Read(" + HandleText(handle) + ", " + std::to_string(bytesToRead) + ")" + Result(status) +
               (status == FT_OK ? ", read " + std::to_string(*bytesReturned) + Data(buffer, *bytesReturned) : "");
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_Write(FT_HANDLE handle, void* buffer, DWORD bytesToWrite, DWORD* bytesWritten)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) {
        if (bytesWritten == nullptr || (buffer == nullptr && bytesToWrite > 0)) {
            return FT_INVALID_PARAMETER;
        }
        DWORD written = 0;
        const FT_STATUS status = port.Write({static_cast<const std::uint8_t*>(buffer), bytesToWrite}, written);
        if (status == FT_OK) {
            *bytesWritten = written;
        }
        return status;
    });
    Trace([&] {
        return "FT_Write(" + HandleText(handle) + ", " + std::to_string(bytesToWrite) + " bytes" +
               (buffer != nullptr ? Data(buffer, bytesToWrite) : "") + ")" + Result(status) +
               (status == FT_OK ? ", written " + std::to_string(*bytesWritten) : "");
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_ResetDevice(FT_HANDLE handle)
{
    const FT_STATUS status = WithPort(handle, [](SerialPort& port) { return port.Reset(); });
    Trace([&] {
        return "FT_ResetDevice(" + HandleText(handle) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_Purge(FT_HANDLE handle, DWORD mask)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) { return port.Purge(mask); });
    Trace([&] {
        return "FT_Purge(" + HandleText(handle) + ", " + std::to_string(mask) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) { return port.SetTimeouts(readTimeoutMs, writeTimeoutMs); });
    Trace([&] {
        return "FT_SetTimeouts(" + HandleText(handle) + ", " + std::to_string(readTimeoutMs) + ", " +
               std::to_string(writeTimeoutMs) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_GetQueueStatus(FT_HANDLE handle, DWORD* rxBytes)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) {
        if (rxBytes == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        DWORD queued = 0;
        const FT_STATUS status = port.QueueStatus(queued);
        if (status == FT_OK) {
            *rxBytes = queued;
        }
        return status;
    });
    Trace([&] {
        return "FT_GetQueueStatus(" + HandleText(handle) + ")" + Result(status) +
               (status == FT_OK ? ", rx " + std::to_string(*rxBytes) : "");
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_SetFlowControl(FT_HANDLE handle, WORD mode, UCHAR xon, UCHAR xoff)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) { return port.SetFlowControl(mode, xon, xoff); });
    Trace([&] {
        return "FT_SetFlowControl(" + HandleText(handle) + ", " + HexNumber(mode, 4) + ", " + HexNumber(xon, 2) + ", " +
               HexNumber(xoff, 2) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) { return port.SetBaudRate(baudRate); });
    Trace([&] {
        return "FT_SetBaudRate(" + HandleText(handle) + ", " + std::to_string(baudRate) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                      UCHAR parity)
{
    const FT_STATUS status = WithPort(handle,
                    [&](SerialPort& port) { return port.SetDataCharacteristics(wordLength, stopBits, parity); });
    Trace([&] {
        return "FT_SetDataCharacteristics(" + HandleText(handle) + ", " + std::to_string(wordLength) + ", " +
               std::to_string(stopBits) + ", " + std::to_string(parity) + ")" + Result(status);
    });
    return status;
}

FT_STATUS VEXMOOR_D2XX_CALL FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventStatus)
{
    const FT_STATUS status = WithPort(handle, [&](SerialPort& port) {
        if (rxBytes == nullptr || txBytes == nullptr || eventStatus == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        DWORD received = 0;
        DWORD unsent = 0;
        const FT_STATUS status = port.Status(received, unsent);
        if (status == FT_OK) {
            *rxBytes = received;
            *txBytes = unsent;
            *eventStatus = 0;  // no event notification here
        }
        return status;
    });
    Trace([&] {
        return "FT_GetStatus(" + HandleText(handle) + ")" + Result(status) +
               (status == FT_OK ? ", rx " + std::to_string(*rxBytes) + ", tx " + std::to_string(*txBytes) +
                                      ", events " + std::to_string(*eventStatus)
                                : "");
    });
    return status;
}

} // namespace vexmoor::serial
