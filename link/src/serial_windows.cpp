// Windows serial ports through the Win32 communications functions. The port name goes to CreateFileA
// as given ("\\.\COMn"). Reads never wait (the read-interval timeout at its maximum, the totals at 0);
// the port's error and status conditions come from ClearCommError.
#include <windows.h>

#include "serial_platform.h"

namespace hedlink {
namespace {

// How long one byte may wait to be sent (a flow-controlled line held off) before the write counts as
// failed; the same bound as on Linux.
constexpr DWORD kWriteWaitMs = 2000;

HANDLE deviceOf(const SerialHandle& handle) { return static_cast<HANDLE>(handle.device); }

int failOpen(HANDLE device, int result) {
    CloseHandle(device);
    return result;
}

// Rate and 8N1; flow control and every other setting stay as the port has them.
void setLine(DCB& dcb, DWORD rate) {
    dcb.BaudRate = rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
}

}  // namespace

std::uint32_t conditionsFromCommStatus(unsigned long errors, const COMSTAT& status) {
    // ClearCommError's error bits in report order.
    static constexpr struct {
        DWORD flag;
        std::uint32_t condition;
    } kErrors[] = {
        {CE_IOE, kLineIoError},          {CE_OOP, kLineOutOfPaper},    {CE_PTO, kLineParallelTimeout},
        {CE_MODE, kLineModeUnsupported}, {CE_BREAK, kLineBreak},       {CE_FRAME, kLineFraming},
        {CE_RXOVER, kLineInputOverflow}, {CE_TXFULL, kLineOutputFull}, {CE_OVERRUN, kLineOverrun},
        {CE_RXPARITY, kLineParity},
    };
    std::uint32_t conditions = 0;
    for (const auto& e : kErrors) {
        if (errors & e.flag) conditions |= e.condition;
    }
    if (status.fCtsHold) conditions |= kLineCtsHold;
    if (status.fDsrHold) conditions |= kLineDsrHold;
    if (status.fRlsdHold) conditions |= kLineRlsdHold;
    if (status.fXoffHold) conditions |= kLineXoffHold;
    if (status.fXoffSent) conditions |= kLineXoffSent;
    if (status.fEof) conditions |= kLineEof;
    if (status.fTxim) conditions |= kLineTxImmediate;
    if (status.cbOutQue > 0) conditions |= kLineOutputQueued;
    return conditions;
}

int openFailureResult(unsigned long systemError) {
    return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_SEM_TIMEOUT ? -3 : -4;
}

int platformOpen(SerialHandle& handle, const char* name) {
    // A descriptor handed over by number exists only on Linux.
    if (givenDescriptorNumber(name) != -2) return -4;
    HANDLE device =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return openFailureResult(GetLastError());

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(device, &dcb)) return failOpen(device, -5);
    setLine(dcb, static_cast<DWORD>(kOpenedBaudRate));
    if (!SetCommState(device, &dcb)) return failOpen(device, -5);

    // A read returns at once with whatever is waiting, even nothing.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteWaitMs;
    if (!SetCommTimeouts(device, &timeouts)) return failOpen(device, -6);

    PurgeComm(device, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    handle.device = device;
    return 0;
}

int platformSetLine(SerialHandle& handle, int rate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(deviceOf(handle), &dcb)) return -2;
    setLine(dcb, static_cast<DWORD>(rate));
    return SetCommState(deviceOf(handle), &dcb) ? 0 : -3;
}

int platformQueryConditions(SerialHandle& handle, std::uint32_t& conditions) {
    DWORD errors = 0;
    COMSTAT status{};
    conditions = 0;
    if (!ClearCommError(deviceOf(handle), &errors, &status)) return -1;
    conditions = conditionsFromCommStatus(errors, status);
    return 0;
}

long platformRead(SerialHandle& handle, std::uint8_t* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    DWORD count = 0;
    if (!ReadFile(deviceOf(handle), buffer, 1, &count, nullptr)) return -1;
    return static_cast<long>(count);
}

int platformWrite(SerialHandle& handle, std::uint8_t byte) {
    DWORD count = 0;
    if (!WriteFile(deviceOf(handle), &byte, 1, &count, nullptr)) return -1;
    return count == 1 ? 1 : -1;
}

void platformClose(SerialHandle& handle) {
    if (handle.device != nullptr) CloseHandle(deviceOf(handle));
    handle.device = nullptr;
}

}  // namespace hedlink
