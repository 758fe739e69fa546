/*
 * Writes a JSON crash report from inside the handler of a fatal signal, then lets the signal take
 * its former course. install() prepares paths, id and environment in static buffers, adds
 * keepCrumb() as a log sink and sets the handlers last. The sink keeps the latest log lines in a
 * ring. When a signal comes, onFatalSignal() has writeReport() build the text in a static buffer,
 * write it to a temporary file and rename that, then puts the previous action back so that the
 * signal strikes again there.
 */
#include "core/platform/fatal_signal_reports.h"

#include "core/log/log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace korvella {

namespace fatal_signal {

// Everything the handler reads lives here, filled before it can run: it allocates nothing and takes no lock.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int signalCount = int(sizeof(fatalSignals) / sizeof(fatalSignals[0]));
constexpr int crumbCount = 32;
constexpr int crumbBytes = 240;

// One log line as bytes without a terminator; length alone says how much of text counts, and 0
// means empty.
struct CrumbSlot {
    std::atomic<int> length{0};
    char text[crumbBytes];
};

CrumbSlot crumbs[crumbCount];
std::atomic<unsigned> crumbsWritten{0};

char finalPath[4096];
char tempPath[4096];
char eventId[40];
char environmentName[64];
struct sigaction previousActions[signalCount];
std::atomic<bool> handlersInstalled{false};
// Set by the first signal and not cleared by uninstall(), so a process writes at most one report.
std::atomic<bool> handling{false};
LogSinkHandle* crumbSink = nullptr;
alignas(16) char alternateStack[1 << 16];

// Runs under the log's lock, so one writer at a time; a handler that reads a slot being written gets a torn line,
// never memory outside the slot.
void keepCrumb(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    qsizetype size = std::min<qsizetype>(utf8.size(), crumbBytes);
    // Cut at a character boundary, so the report stays valid UTF-8.
    while (size > 0 && size < utf8.size() && (uchar(utf8[size]) & 0xC0) == 0x80)
        --size;
    // The count runs on while the slot wraps: the 33rd line has index 32 and overwrites slot 0.
    const unsigned index = crumbsWritten.load(std::memory_order_relaxed);
    CrumbSlot& slot = crumbs[index % crumbCount];
    // Zero marks the slot as empty during the copy; the release store below publishes the length
    // once the bytes are in place.
    slot.length.store(0, std::memory_order_relaxed);
    std::memcpy(slot.text, utf8.constData(), size_t(size));
    slot.length.store(int(size), std::memory_order_release);
    crumbsWritten.store(index + 1, std::memory_order_release);
}

bool copyInto(char* target, size_t capacity, const QByteArray& value) {
    // The terminator needs a byte too, so a value exactly as long as the buffer is refused, and
    // the target stays as it was.
    if (size_t(value.size()) >= capacity)
        return false;
    std::memcpy(target, value.constData(), size_t(value.size()));
    target[value.size()] = '\0';
    return true;
}

// The report as it is put together inside the handler, in a fixed buffer; what does not fit is cut.
class ReportText {
public:
    void add(const char* text) {
        while (*text)
            put(*text++);
    }
    void put(char c) {
        if (m_size < sizeof(m_buffer))
            m_buffer[m_size++] = c;
    }
    void addNumber(unsigned long long value, int minimumDigits = 1) {
        // A 64-bit value has at most 20 digits. They are collected last digit first and put in
        // reverse: 7 with two minimum digits gives 07, and 0 still gives one digit.
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        for (int pad = count; pad < minimumDigits; ++pad)
            put('0');
        while (count > 0)
            put(digits[--count]);
    }
    void addHex(uintptr_t value) {
        add("0x");
        // Leading zeros are skipped and later ones kept, so 0x1a0 keeps its final 0; the last
        // nibble is put even when the value is 0.
        bool started = false;
        for (int shift = int(sizeof(value) * 8) - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = unsigned(value >> shift) & 0xF;
            if (nibble != 0 || started || shift == 0) {
                started = true;
                put("0123456789abcdef"[nibble]);
            }
        }
    }
    void addJsonString(const char* text, size_t size) {
        put('"');
        for (size_t i = 0; i < size; ++i) {
            // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and
            // fall into the control character branch. They pass through unchanged.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                put('\\');
                put(char(c));
            } else if (c < 0x20) {
                add("\\u00");
                put("0123456789abcdef"[c >> 4]);
                put("0123456789abcdef"[c & 0xF]);
            } else {
                put(char(c));
            }
        }
        put('"');
    }
    void addJsonString(const char* text) { addJsonString(text, std::strlen(text)); }
    const char* data() const { return m_buffer; }
    size_t size() const { return m_size; }

private:
    // Holds even the worst case of the breadcrumbs: 32 lines of 240 bytes, each byte escaped to
    // six, make 46,080.
    char m_buffer[64 * 1024];
    size_t m_size = 0;
};

// Static because its 64 KiB buffer would not fit on an alternate stack of the same size.
ReportText report;

const char* signalDescription(int number) {
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "fatal signal";
    }
}

// The UTC time as the other reports write it: 2026-12-25T08:00:00.123Z.
void addTimestamp(ReportText& out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = now.tv_sec < 0 ? 0 : now.tv_sec;
    long long days = seconds / 86400;
    const long long daySeconds = seconds % 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    days += 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years. For
    // 2026-12-25, day 20812 since 1970, days is now 740280, era 5, dayOfEra 9795 and yearOfEra 26.
    const long long era = days / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Counted from 1 March: 299 in the example, which gives monthIndex 9 and day 299 - 275 + 1 =
    // 25.
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 is March and 9 is December; 10 and 11 are January and February, which belong to the
    // next calendar year, hence the 1 added below.
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.put('"');
    out.addNumber(static_cast<unsigned long long>(year), 4);
    out.put('-');
    out.addNumber(static_cast<unsigned long long>(month), 2);
    out.put('-');
    out.addNumber(static_cast<unsigned long long>(day), 2);
    out.put('T');
    out.addNumber(static_cast<unsigned long long>(daySeconds / 3600), 2);
    out.put(':');
    out.addNumber(static_cast<unsigned long long>(daySeconds / 60 % 60), 2);
    out.put(':');
    out.addNumber(static_cast<unsigned long long>(daySeconds % 60), 2);
    out.put('.');
    out.addNumber(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
    out.add("Z\"");
}

// Runs inside the signal handler, so it keeps to async-signal-safe calls and static memory.
// Logging or allocating here could wait for a lock that the interrupted code holds.
void writeReport(int number, const siginfo_t* info) {
    ReportText& out = report;
    out.add("{\n  \"event_id\": ");
    out.addJsonString(eventId);
    out.add(",\n  \"timestamp\": ");
    addTimestamp(out);
    out.add(",\n  \"environment\": ");
    out.addJsonString(environmentName);
    out.add(",\n  \"source\": \"fatal signal\",\n  \"level\": \"fatal\",\n  \"signal\": ");
    out.addNumber(static_cast<unsigned long long>(number));
    out.add(",\n  \"message\": \"");
    out.add(signalDescription(number));
    // A positive si_code means the kernel raised the signal for a fault, so si_addr applies. A
    // signal sent by kill() carries no fault address.
    if (info && (number == SIGSEGV || number == SIGBUS) && info->si_code > 0) {
        out.add(" at ");
        out.addHex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    out.add("\",\n  \"breadcrumbs\": [");
    const unsigned written = crumbsWritten.load(std::memory_order_acquire);
    // After 40 lines this starts at 8 and runs to 39, oldest first, through slots 8 to 31 and then
    // 0 to 7.
    const unsigned first = written > unsigned(crumbCount) ? written - unsigned(crumbCount) : 0;
    for (unsigned index = first; index < written; ++index) {
        const CrumbSlot& slot = crumbs[index % crumbCount];
        const int length = std::clamp(slot.length.load(std::memory_order_acquire), 0, crumbBytes);
        out.add(index == first ? "\n    " : ",\n    ");
        out.addJsonString(slot.text, size_t(length));
    }
    out.add(written > first ? "\n  ]\n}\n" : "]\n}\n");

    const int file = open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    size_t done = 0;
    // write() may take only part of the data or be interrupted, so the loop goes on from done;
    // another error ends it.
    while (done < out.size()) {
        const ssize_t count = write(file, out.data() + done, out.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    // The data goes to disk before the rename, so the final name does not come to stand for a
    // half-stored report.
    fsync(file);
    close(file);
    // Only a complete report gets the final name; otherwise the temporary file is left as it is.
    if (done == out.size())
        rename(tempPath, finalPath);
}

int signalIndex(int number) {
    for (int i = 0; i < signalCount; ++i) {
        if (fatalSignals[i] == number)
            return i;
    }
    return -1;
}

extern "C" void onFatalSignal(int number, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // A second fault while writing (or on another thread) skips the report.
    if (!handling.exchange(true))
        writeReport(number, info);
    const int index = signalIndex(number);
    // Without this, a faulting instruction would run again into this same handler, without end.
    if (index >= 0)
        sigaction(number, &previousActions[index], nullptr);
    errno = savedErrno;
    // Sent (abort, raise, kill): sent again, it reaches the previous disposition once this returns. A fault
    // happens again when the instruction runs again.
    if (!info || info->si_code <= 0)
        raise(number);
}

void ensureAlternateStack() {
    // A stack overflow leaves no stack for the handler; an alternate one already there (a sanitizer's) stays.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

} // namespace fatal_signal

using namespace fatal_signal;

bool FatalSignalReports::install(const QString& folder, const QString& environment) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // A UUID without its four hyphens is 32 characters, which fits eventId with its terminator.
    const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toLatin1();
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath() + QLatin1Char('/')) + id;
    const QByteArray final = base + pendingSuffix;
    if (!copyInto(finalPath, sizeof(finalPath), final) || !copyInto(tempPath, sizeof(tempPath), final + ".tmp") ||
        !copyInto(eventId, sizeof(eventId), id))
        return false;
    // Cut to 63 bytes beforehand, so this copy cannot fail and a long name does not stop the
    // install.
    copyInto(environmentName, sizeof(environmentName), environment.toUtf8().left(sizeof(environmentName) - 1));
    // Added once and left in place by uninstall(), so a later install() adds no second sink that
    // would keep each line twice.
    if (!crumbSink)
        crumbSink = new LogSinkHandle(addLogSink(keepCrumb));
    // A repeated install() changes only the paths, id and environment. Registering again would
    // save onFatalSignal as its own previous action, and restoring that would loop.
    if (handlersInstalled.load())
        return true;
    ensureAlternateStack();
    for (int i = 0; i < signalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // The signal being handled is blocked by default, the other four are not; the handling
        // flag covers one that arrives meanwhile.
        sigemptyset(&action.sa_mask);
        sigaction(fatalSignals[i], &action, &previousActions[i]);
    }
    handlersInstalled.store(true);
    return true;
}

void FatalSignalReports::uninstall() {
    // Only the first of repeated calls restores; a second would put the old actions over handlers
    // set since.
    if (!handlersInstalled.exchange(false))
        return;
    for (int i = 0; i < signalCount; ++i)
        sigaction(fatalSignals[i], &previousActions[i], nullptr);
}

bool FatalSignalReports::installed() {
    return handlersInstalled.load();
}

} // namespace korvella
