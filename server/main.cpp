// korvella-server: the local stand-in of the Korvella server.
#include "memory_release.h"
#include "server_app.h"
#include "server_log.h"
#include "server_options.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>
#include <unistd.h>

using namespace korvella::server;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << usageText();
            return 0;
        }
    }
    ServerOptions options;
    try {
        options = parseServerOptions(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "korvella-server: " << e.what() << "\n" << usageText();
        return 2;
    }

    limitAllocatorArenas();

    // Signals go to one waiting thread, never into a worker in the middle of a request.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        ServerApp app(options);
        app.bind();
        // One line, so whoever waits for "listening on" learns the HTTPS listener's address with it.
        if (app.packagesBaseUrl().empty())
            std::printf("listening on %s\n", app.baseUrl().c_str());
        else
            std::printf("listening on %s (packages on %s)\n", app.baseUrl().c_str(), app.packagesBaseUrl().c_str());
        std::fflush(stdout);
        std::thread waiter([&app, signals] {
            int received = 0;
            sigwait(&signals, &received);
            if (received == 0)
                return;
            logLine("stopping: finishing requests in flight");
            app.stop();
        });
        waiter.detach();
        if (options.exitWithParent) {
            // A test run that crashed must not leave its server behind: its end re-parents this process.
            std::thread watcher([parent = getppid()] {
                while (getppid() == parent)
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                kill(getpid(), SIGTERM);
            });
            watcher.detach();
        }
        app.run();
        logLine("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "korvella-server: " << e.what() << "\n";
        return 1;
    }
}
