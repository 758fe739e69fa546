/*
 * Runs the server binary as a child process and checks what shows from outside: exit codes,
 * printed lines, file modes and what a data folder keeps across restarts. A typical test makes a
 * TempDir, starts a ServerProcess on it, takes the port from the first line, talks HTTP to it,
 * sends SIGTERM, waits for the exit and then reads standard error. The order matters, as standard
 * error is read to end of file. One test also drives ServerApp in process. The TempDir is declared
 * before the ServerProcess, so that the child has ended before its folder is removed.
 */
#include "database.h"
#include "http_util.h"
#include "server_app.h"
#include "server_options.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn, so the child gets the environment of the test itself.
extern char** environ;

namespace korvella::server::testing {
namespace {

// The korvella-server binary run as a child with its standard output and error captured.
class ServerProcess {
public:
    // Takes the options without the program name, which is put in front here. The child writes
    // into two pipes whose read ends this object keeps until it is destroyed.
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // Inserted before any pointer is taken: argv points into these strings, and a later insert
        // would move them.
        args.insert(args.begin(), KORVELLA_SERVER_BIN);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, KORVELLA_SERVER_BIN, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write ends. While it held them, a read would never see end of file,
        // and errorOutput() would hang after the child had gone.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    // Also covers a test left early by a failed ASSERT: one poll tells whether the child still
    // runs, and if so it is killed and waited for, so that neither a server nor a zombie outlives
    // the test.
    ~ServerProcess() {
        if (m_pid > 0 && exitCode(0) == -1) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // The first line of standard output, waiting at most 10 s.
    std::string firstLine() {
        std::string line;
        char c;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_out, POLLIN, 0};
            // Waits in slices of 100 ms, so a silent child cannot hold the loop much past the
            // deadline.
            if (poll(&ready, 1, 100) <= 0)
                continue;
            // One byte at a time, so that nothing after the newline is taken out of the pipe.
            const ssize_t n = read(m_out, &c, 1);
            if (n == 1) {
                if (c == '\n')
                    return line;
                line += c;
            } else if (n == 0) {
                // The child closed its output before ending a line; what came so far, perhaps
                // nothing, is returned, and the caller has to check the text.
                return line;
            }
        }
        return line;
    }
    // Reads until the child's end of the pipe is closed, so it blocks while the child runs. Call
    // it after exitCode() has reported the end.
    std::string errorOutput() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(m_err, buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return text;
    }
    // The exit status once the process has ended within `ms`, else -1.
    int exitCode(int ms) {
        // Polls every 10 ms and counts the sleeps, not the clock; with 0 it polls once and returns
        // without sleeping.
        for (int waited = 0;; waited += 10) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The child is reaped and its number may be reused, so it is forgotten; the
                // destructor then has nothing left to kill.
                m_pid = -1;
                // A death by signal gives 128 plus its number, as in a shell: SIGTERM, 15, gives
                // 143. An expected 0 after SIGTERM therefore proves that the server caught the
                // signal and ended by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (waited >= ms)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Only for a child whose end has not been reported yet: afterwards m_pid is -1, which kill()
    // takes as every process it may signal.
    void signal(int sig) { kill(m_pid, sig); }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

class TempDir {
public:
    TempDir() {
        // A writable array, because mkdtemp puts the chosen name over the X's.
        char pattern[] = "/tmp/korvella-server-process-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

int portOf(const std::string& listening) {
    return std::stoi(listening.substr(listening.rfind(':') + 1));
}

TEST(ServerProcess, RefusesUnsafeOrBadCommandLines) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--host", "0.0.0.0"}, "--allow-remote"},
        {{"--host", "192.168.1.7", "--allow-remote", "--test-hooks"}, "--test-hooks are only accepted on a loopback"},
        {{"--port", "70000"}, "--port needs a whole number"},
        {{"--port"}, "--port needs a value"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--data", dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ServerProcess process(args);
        // Status 2 marks a refused command line; a refused data folder gives 1 in a later test.
        // Waiting comes first because errorOutput() reads until the child has ended.
        EXPECT_EQ(process.exitCode(10000), 2) << c.message;
        EXPECT_NE(process.errorOutput().find(c.message), std::string::npos) << c.message;
    }
}

TEST(ServerProcess, PrintsItsAddressFirstKeepsItsSecretPrivateAndSurvivesARestart) {
    TempDir dir;
    std::string token;
    for (int run = 0; run < 2; ++run) {
        // Port 0 lets the system pick a free port, so tests do not collide; the first line is then
        // the way to learn it.
        ServerProcess process({"--data", dir.path(), "--port", "0", "--quiet"});
        const std::string line = process.firstLine();
        ASSERT_TRUE(startsWith(line, "listening on http://127.0.0.1:")) << line;
        httplib::Client client("127.0.0.1", portOf(line));
        // The account and the token are made in the first run alone; the second run has to know
        // both from the data folder.
        if (run == 0) {
            client.Post("/auth/register", R"({"email":"p@example.test","password":"abcdefg1","display_name":"P"})",
                        "application/json");
            const auto login =
                client.Post("/auth/login", R"({"email":"p@example.test","password":"abcdefg1"})", "application/json");
            ASSERT_TRUE(login);
            token = Json::parse(login->body)["access_token"];
        }
        // A token signed before the restart still reads: the secret was kept, not remade.
        const auto me = client.Get("/users/me", httplib::Headers{{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(me);
        EXPECT_EQ(me->status, 200) << "run " << run;
        struct stat info {};
        ASSERT_EQ(stat((dir.path() + "/secret").c_str(), &info), 0);
        // The mask drops the file type bits, which st_mode holds as well.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        process.signal(SIGTERM);
        EXPECT_EQ(process.exitCode(10000), 0);
    }
}

TEST(ServerProcess, SigtermEndsOpenStreamsAndExitsCleanly) {
    TempDir dir;
    ServerProcess process({"--data", dir.path(), "--port", "0", "--quiet"});
    const int port = portOf(process.firstLine());
    httplib::Client client("127.0.0.1", port);
    client.Post("/auth/register", R"({"email":"s@example.test","password":"abcdefg1","display_name":"S"})",
                "application/json");
    const auto login =
        client.Post("/auth/login", R"({"email":"s@example.test","password":"abcdefg1"})", "application/json");
    ASSERT_TRUE(login);
    const std::string token = Json::parse(login->body)["access_token"];
    std::atomic<bool> connected{false};
    std::thread stream([&] {
        httplib::Client sse("127.0.0.1", port);
        sse.set_read_timeout(10);
        sse.Get("/realtime/events", httplib::Headers{{"Authorization", "Bearer " + token}},
                [&](const char*, std::size_t) {
                    // Set by the first bytes received, so the signal below meets a stream that is
                    // really open. Returning true keeps the stream going.
                    connected = true;
                    return true;
                });
    });
    // Up to 500 waits of 10 ms, about 5 s.
    for (int i = 0; i < 500 && !connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(connected);
    process.signal(SIGTERM);
    EXPECT_EQ(process.exitCode(10000), 0);
    stream.join(); // the stream ended with the server, well before its read time-out
}

TEST(ServerProcess, AStopAskedAsSoonAsItListensEndsIt) {
    // In process: a stop before run(), then stops racing run()'s start of its listen loop.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("in process, try " + std::to_string(i));
        TempDir dir;
        ServerOptions options;
        options.dataDir = dir.path();
        options.port = 0;
        options.quiet = true;
        ServerApp app(options);
        app.bind();
        std::atomic<bool> returned{false};
        // Only the first try stops before the thread exists; the other 19 race with it.
        if (i == 0)
            app.stop();
        std::thread runner([&] {
            app.run();
            returned = true;
        });
        if (i > 0)
            app.stop();
        // Polls a flag rather than joining at once, as a join would wait forever on a run() that
        // missed its stop.
        for (int waited = 0; waited < 10000 && !returned; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(returned) << "the stop was lost";
        runner.join();
    }
    // A signal as soon as "listening on" is out.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("process, try " + std::to_string(i));
        TempDir dir;
        ServerProcess process({"--data", dir.path(), "--port", "0", "--quiet"});
        ASSERT_TRUE(startsWith(process.firstLine(), "listening on"));
        process.signal(SIGTERM);
        ASSERT_EQ(process.exitCode(10000), 0);
    }
}

// Starts the server on `dir`, registers one account and stops it, leaving a used data folder.
void useFolder(const std::string& dir, const std::function<void(httplib::Client&)>& more = {}) {
    ServerProcess process({"--data", dir, "--port", "0", "--quiet"});
    httplib::Client client("127.0.0.1", portOf(process.firstLine()));
    const auto registered = client.Post(
        "/auth/register", R"({"email":"p@example.test","password":"abcdefg1","display_name":"P"})", "application/json");
    ASSERT_TRUE(registered);
    ASSERT_EQ(registered->status, 201);
    if (more)
        more(client);
    process.signal(SIGTERM);
    ASSERT_EQ(process.exitCode(10000), 0);
}

void overwrite(const std::string& path, std::size_t offset, std::size_t length) {
    // Opened for reading as well as writing, which keeps the present content; writing alone would
    // truncate the file. The file must exist.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    const std::string junk(length, '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The mode bits of a file, or -1 when it is missing.
int modeOf(const std::string& path) {
    struct stat info {};
    // The mask keeps the set-id and sticky bits too, so a folder with one of them set does not
    // equal 0700.
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(ServerProcess, TheDatabaseItsJournalsAndItsFolderAreTheOwnersOnlyWhateverTheyWereBefore) {
    // A common umask, under which SQLite and the folder would be readable by everyone.
    struct UmaskScope {
        // The umask belongs to the whole process and is inherited by the spawned server; the
        // destructor puts the old one back even when an ASSERT leaves the test. Under 022 a file
        // asked for as 0666 becomes 0644.
        mode_t saved = umask(022);
        ~UmaskScope() { umask(saved); }
    } umaskScope;
    TempDir dir;
    const std::string db = dir.path() + "/korvella.db";
    const auto expectPrivate = [&](const std::string& when) {
        EXPECT_EQ(modeOf(dir.path()), 0700) << when;
        // Must run while a connection is open, since SQLite removes both journals when the last
        // one closes, and a missing file gives -1 here.
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(db + suffix), 0600) << when << ": korvella.db" << suffix;
    };

    // A folder made beforehand, open to others; the server makes the database in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    useFolder(dir.path(), [&](httplib::Client&) { expectPrivate("first start"); });

    // Widened again, with journals a program other than the server left open to others.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Done before the open below: SQLite gives new journals the mode of the database file.
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // Switching to WAL is followed by a real write, so that the journals exist. This connection
    // stays open until the end, which keeps them there for the server to find.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE probe (x); DROP TABLE probe;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(modeOf(db + "-wal"), 0644);
    ASSERT_EQ(modeOf(db + "-shm"), 0644);
    {
        ServerProcess process({"--data", dir.path(), "--port", "0"});
        ASSERT_TRUE(startsWith(process.firstLine(), "listening on"));
        expectPrivate("a later start");
        process.signal(SIGTERM);
        EXPECT_EQ(process.exitCode(10000), 0);
        const std::string err = process.errorOutput();
        EXPECT_NE(err.find("the data folder " + dir.path() + " was open to others"), std::string::npos) << err;
        EXPECT_NE(err.find(db + "-wal was open to others"), std::string::npos) << err;
    }
    sqlite3_close(other);
}

TEST(ServerProcess, AUsedDataFolderNeverStartsSilentlyWithAnEmptyDatabase) {
    struct Case {
        const char* name;
        // Applied to the database after a server has used the folder and exited.
        std::function<void(const std::string& db)> harm;
        const char* hint;
        bool freshStartHelps;
    };
    const Case cases[] = {
        {"missing", [](const std::string& db) { std::filesystem::remove(db); }, "--fresh-database", true},
        {"empty", [](const std::string& db) { std::filesystem::resize_file(db, 0); }, "--fresh-database", true},
        {"damaged pages", [](const std::string& db) { overwrite(db, 4096, std::filesystem::file_size(db) - 4096); },
         "restore it from a backup", false},
        {"not a database", [](const std::string& db) { overwrite(db, 0, 100); }, "restore it from a backup", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string db = dir.path() + "/korvella.db";
        useFolder(dir.path());
        c.harm(db);
        // Taken after the harm, so it is the harmed state that must outlast the refused start. A
        // missing file counts as 0.
        const auto sizeBefore = std::filesystem::exists(db) ? std::filesystem::file_size(db) : 0;
        {
            ServerProcess refused({"--data", dir.path(), "--port", "0", "--quiet"});
            EXPECT_EQ(refused.exitCode(10000), 1) << c.name;
            const std::string err = refused.errorOutput();
            EXPECT_NE(err.find(db), std::string::npos) << c.name << ": " << err;
            EXPECT_NE(err.find(c.hint), std::string::npos) << c.name << ": " << err;
        }
        // Nothing was replaced by the refused start.
        EXPECT_EQ(std::filesystem::exists(db) ? std::filesystem::file_size(db) : 0, sizeBefore) << c.name;
        if (!c.freshStartHelps)
            continue;
        ServerProcess fresh({"--data", dir.path(), "--port", "0", "--quiet", "--fresh-database"});
        const std::string line = fresh.firstLine();
        ASSERT_TRUE(startsWith(line, "listening on")) << c.name << ": " << line;
        httplib::Client client("127.0.0.1", portOf(line));
        // The same address that useFolder() registered, so a 201 shows that the earlier account is
        // gone.
        const auto again =
            client.Post("/auth/register", R"({"email":"p@example.test","password":"abcdefg1","display_name":"P"})",
                        "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 201) << c.name; // the deliberate fresh start is empty
        fresh.signal(SIGTERM);
        EXPECT_EQ(fresh.exitCode(10000), 0);
        EXPECT_NE(fresh.errorOutput().find("new, empty database"), std::string::npos) << c.name;
    }
}

TEST(ServerProcess, AStoredRecordPastTheDepthLimitIsReportedAtStartAndNotServed) {
    TempDir dir;
    std::string token;
    // The token is kept for the later starts, which accept it because the folder keeps its secret.
    useFolder(dir.path(), [&token](httplib::Client& client) {
        const auto login =
            client.Post("/auth/login", R"({"email":"p@example.test","password":"abcdefg1"})", "application/json");
        ASSERT_TRUE(login);
        token = Json::parse(login->body)["access_token"];
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
        for (const char* body : {R"({"id":"kept","title":"kept"})", R"({"id":"too-deep","title":"deep"})"})
            ASSERT_EQ(client.Post("/notes", auth, body, "application/json")->status, 201);
    });
    {
        // As an earlier build could have stored it: nested far past the limit.
        Database db(dir.path() + "/korvella.db");
        // 100000 brackets opened and closed again: well-formed, but far deeper than the 64 named
        // in the report.
        const std::string deep =
            R"({"title":"deep","content_delta":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
        db.prepare("UPDATE entities SET body = ? WHERE id = 'too-deep'").bind(1, deep).run();
    }
    // The second run shows that the record is reported at each start, not just the first, and that
    // the good note is still served.
    for (int run = 0; run < 2; ++run) {
        ServerProcess process({"--data", dir.path(), "--port", "0", "--quiet"});
        const std::string line = process.firstLine();
        ASSERT_TRUE(startsWith(line, "listening on")) << line;
        httplib::Client client("127.0.0.1", portOf(line));
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
        const auto list = client.Get("/notes", auth);
        ASSERT_TRUE(list) << "run " << run;
        EXPECT_EQ(list->status, 200);
        const Json notes = Json::parse(list->body)["notes"];
        // The list leaves out the deep record instead of failing as a whole.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]["id"], "kept");
        EXPECT_EQ(client.Get("/notes/too-deep", auth)->status, 404);
        EXPECT_EQ(client.Get("/health")->status, 200);
        process.signal(SIGTERM);
        EXPECT_EQ(process.exitCode(10000), 0);
        const std::string err = process.errorOutput();
        EXPECT_NE(err.find("notes record too-deep"), std::string::npos) << err;
        EXPECT_NE(err.find("nested deeper than 64"), std::string::npos) << err;
    }
}

} // namespace
} // namespace korvella::server::testing
