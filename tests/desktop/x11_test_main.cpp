// The main of the X11 desktop tests: its own Xvfb on a display number the server picks (-displayfd), the xcb
// platform on it, and throw-away data folders. Run inside a private D-Bus session (dbus-run-session).
#include "support/test_process_environment.h"

#include <QApplication>
#include <QDir>
#include <QHashSeed>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts Xvfb and answers its display number, or -1.
int startXvfb(pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    *pid = child;
    char buffer[32] = {};
    ssize_t got = 0;
    while (got < ssize_t(sizeof buffer) - 1) {
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0)
            break;
        got += n;
        if (buffer[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    return got > 0 ? std::atoi(buffer) : -1;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = 0;
    const int display = startXvfb(&xvfb);
    if (display < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir home;
    korvella::test::fixTestProcessEnvironment(home.path());
    int result = 1;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Korvella"));
        result = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}
