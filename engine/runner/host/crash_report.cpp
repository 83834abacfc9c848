/*
 * Writes a plain-text report from inside a signal handler, where heap allocation and stdio are not
 * allowed. Numbers are therefore formatted by hand into a buffer on the stack and sent straight to
 * write. The installed handler passes the signal and fault address to Runner_WriteCrashReport,
 * then ends the process.
 */
#include "engine/runner/host/crash_report.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/stack_trace.h"

namespace {

constexpr size_t kAltStackSize = 64 * 1024;
alignas(16) char s_altStack[kAltStackSize];

void WriteText(int fd, const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        // A write may accept only part of the text, so the rest is retried; an error drops it.
        ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Decimal text of a number into buffer (at least 12 bytes).
const char* Decimal(int32_t value, char* buffer) {
    // Digits are filled in backwards from the end. The longest text, -2147483648, takes 11
    // characters plus the terminator.
    char* end = buffer + 11;
    *end = '\0';
    // Negating as unsigned keeps the lowest int32_t value from overflowing.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--end = '-';
    return end;
}

// Hexadecimal digits of value, at least min_digits of them.
const char* Hex(uint64_t value, int min_digits, char* buffer) {
    // Room for 16 digits and the terminator, so the buffer needs at least 18 bytes. Signal 11 with
    // 8 digits gives 0000000b.
    char* end = buffer + 17;
    *end = '\0';
    int digits = 0;
    do {
        *--end = "0123456789abcdef"[value & 0xF];
        value >>= 4;
        ++digits;
    } while (value != 0 || digits < min_digits);
    return end;
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
    Runner_WriteCrashReport(STDOUT_FILENO, signal_number, info != nullptr ? info->si_addr : nullptr);
    // Skips exit handlers and static destructors, which must not run in a signal handler.
    _exit(1);
}

} // namespace

void Runner_WriteCrashReport(int fd, int signal_number, const void* address) {
    char number[24];
    WriteText(fd, "\n");
    WriteText(fd, "Exception detected during headless!\n");
    WriteText(fd, "ZAL stack frame is!\n");
    for (const StackTraceFrame* frame = g_StackTraceHead; frame != nullptr; frame = frame->previous) {
        // Frames with a negative line number are left out of the listing.
        if (frame->line < 0) continue;
        WriteText(fd, frame->name != nullptr ? frame->name : "");
        WriteText(fd, ":");
        WriteText(fd, Decimal(frame->line, number));
        WriteText(fd, "\n");
    }
    if (const char* builtin = Builtin_CurrentName()) {
        WriteText(fd, "Failing function is\n");
        WriteText(fd, builtin);
        WriteText(fd, "\n");
    }
    WriteText(fd, "Exception happened code=");
    WriteText(fd, Hex(static_cast<uint32_t>(signal_number), 8, number));
    WriteText(fd, " address=0x");
    WriteText(fd, Hex(reinterpret_cast<uintptr_t>(address), 1, number));
    WriteText(fd, "\n");
}

void Runner_InstallHeadlessCrashFilter() {
    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof(s_altStack);
    // The alternate stack belongs to the calling thread only.
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // A fault inside the report falls back to the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal_number, &action, nullptr);
}
