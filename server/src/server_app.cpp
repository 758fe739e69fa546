/*
 * Runs the server from start to shutdown: it prepares the data folder, secret and database,
 * registers the routes, binds the ports, and runs the listeners and background threads. The calls
 * go in order: the constructor, bind(), then run(), which blocks until stop() ends the listeners.
 * m_stopMutex guards the stopping flag that the listeners and both background loops check, and
 * m_endMutex lets one caller at a time end the listeners. The destructor calls stop() itself and
 * then joins the threads.
 */
#include "server_app.h"

#include "body_reader.h"
#include "crypto.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "server_log.h"
#include "update_feed.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvella::server {
namespace fs = std::filesystem;
namespace {

// Ordinary requests have workers of their own; the streams' spare ones answer those past --max-streams (503).
constexpr std::size_t kOrdinaryWorkers = 64;
constexpr std::size_t kSpareStreamWorkers = 8;

DispatchingServer::Limits listenerLimits(const ServerOptions& options) {
    DispatchingServer::Limits limits;
    limits.headTimeout = std::chrono::milliseconds(options.headTimeoutMs);
    limits.bodyTimeout = std::chrono::milliseconds(options.bodyTimeoutMs);
    limits.ordinaryWorkers = kOrdinaryWorkers;
    // With room for 100 streams this makes 108 workers, so eight are still free to turn further
    // streams away when all 100 are open.
    limits.streamWorkers = options.maxStreams + kSpareStreamWorkers;
    return limits;
}

// Supplies the text for an error answer that has no body yet. An unlisted status from 500 up reads
// as an internal error, and any other as a failed request.
std::string defaultMessage(int status) {
    switch (status) {
    case 400:
        return "Bad request";
    case 401:
        return "Not signed in";
    case 403:
        return "Forbidden";
    case 404:
        return "Not found";
    case 405:
        return "Method not allowed";
    case 413:
        return "Request body too large (the limit is 1 MiB)";
    case 414:
        return "Request URI too long";
    case 415:
        return "Unsupported media type";
    default:
        return status >= 500 ? "Internal server error" : "Request failed";
    }
}

// httplib listens with a backlog of 5: a burst of clients reconnecting at once (a stream per window after a
// restart) would lose connections. Listening again on the bound socket widens its queue.
void widenListenBacklog(int port) {
    // Linux lists the process's open descriptors here, which gives access to a socket that httplib
    // keeps to itself. If the folder cannot be opened, the backlog simply stays as it was.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        // The entries "." and ".." become 0 in atoi, so the test below drops them together with
        // the standard streams.
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        int listening = 0;
        socklen_t length = sizeof listening;
        // The call fails for descriptors that are not sockets, including the one of this directory
        // listing, and gives 0 for sockets that do not listen. Both are skipped.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening)
            continue;
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
            continue;
        // The address family decides where the port lies, and ntohs turns it from network to host
        // byte order for the comparison.
        const int localPort = local.ss_family == AF_INET6
                                  ? ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
        // Only the socket on the given port is changed. The kernel may still cap the queue at its
        // own system-wide limit.
        if (localPort == port)
            ::listen(fd, SOMAXCONN);
    }
    closedir(dir);
}

// The folder holds every account: only its owner may enter it, also when it was made before with wider modes.
void keepFolderPrivate(const std::string& dir, bool made) {
    struct stat info {};
    // The mask 077 covers the rights of group and others, so a folder at 0700 needs nothing. One
    // at 0755 becomes 0700 below, and the owner's own bits are kept rather than widened: 0555
    // becomes 0500.
    if (::stat(dir.c_str(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    // A folder made just now got its mode from the process's umask, which is no cause for a
    // warning.
    if (!made)
        logLine("warning: the data folder " + dir + " was open to others; restricting it to its owner");
    if (::chmod(dir.c_str(), info.st_mode & 0700) != 0)
        logLine("warning: cannot restrict the data folder " + dir + " to its owner");
}

} // namespace

// Returns nothing only when the file does not exist, which the constructor takes as a first start.
// Every other failure throws, so a secret that is there but cannot be read is not mistaken for a
// new installation.
std::optional<std::string> ServerApp::loadSecret(const std::string& dataDir) {
    const std::string path = dataDir + "/secret";
    // O_NOFOLLOW makes the open fail if the path is a symbolic link, and that ends in the throw
    // below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error("cannot read " + path);
    }
    struct stat info {};
    // Checks and changes the mode through the open descriptor, so it applies to the very file that
    // is read next.
    if (fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
        logLine("warning: " + path + " was readable by others; restricting it to its owner");
        fchmod(fd, 0600);
    }
    // Twice the expected 64 characters, so a file that is too long shows as such instead of being
    // cut to a valid length.
    std::string secret(128, '\0');
    const ssize_t got = ::read(fd, secret.data(), secret.size());
    ::close(fd);
    // A failed read gives -1 and becomes empty text, which the length check below refuses.
    secret.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // Tolerates a line end after the secret, such as an editor adds when saving.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
        secret.pop_back();
    if (secret.size() != 64 || secret.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw std::runtime_error(path + " is not a secret this server wrote; move it away to start afresh");
    return secret;
}

void ServerApp::saveSecret(const std::string& dataDir, const std::string& secret) {
    const std::string path = dataDir + "/secret";
    // O_EXCL makes this fail when the file already exists, so an existing secret is not
    // overwritten. The mode is given at creation, so the file is at no time open to others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    // A short write counts as a failure too. The result is kept until after the close, so the
    // descriptor is released before the throw.
    const bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// Stops the start when the folder holds a secret but its database is missing or empty. It has to
// run before the ServerContext is built: by then a database exists again and the loss could no
// longer be noticed.
void ServerApp::checkDatabaseFile(bool folderInUse) {
    const std::string path = m_options.dataDir + "/korvella.db";
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // The size is asked for only when the file exists. If that query fails it returns the largest
    // possible number, not 0, so the file counts as not empty and is left alone.
    const bool empty = !exists || fs::file_size(path, ec) == 0;
    if (!empty || !folderInUse)
        return;
    if (!m_options.freshDatabase)
        throw std::runtime_error("the database " + path + (exists ? " is empty" : " is missing") +
                                 ", but this data folder was in use (it holds its secret), so every account would be "
                                 "lost; restore the file from a backup, or start with --fresh-database to begin with a "
                                 "new, empty database deliberately");
    // A journal left beside a lost file belongs to that file, not to the new one.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path + suffix, ec);
    logLine("warning: --fresh-database: starting with a new, empty database at " + path);
}

// Only reports; no record is changed or removed. Entities marked as deleted are passed over.
void ServerApp::reportOverDeepRecords() {
    // Held for both scans, as the second statement runs under the same guard.
    auto guard = m_context->db.lock();
    auto st = m_context->db.prepare("SELECT kind, id, user_id, body FROM entities WHERE deleted = 0");
    std::size_t found = 0;
    while (st.step()) {
        if (!nestedTooDeep(st.text(3)))
            continue;
        ++found;
        logLine("warning: stored " + st.text(0) + " record " + st.text(1) + " of user " + st.text(2) +
                " is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels; it is not served");
    }
    auto prefs = m_context->db.prepare("SELECT user_id, body FROM preferences");
    while (prefs.step()) {
        if (!nestedTooDeep(prefs.text(1)))
            continue;
        ++found;
        logLine("warning: stored preferences of user " + prefs.text(0) + " are nested deeper than " +
                std::to_string(kMaxJsonDepth) + " levels; they are not served");
    }
    if (found > 0)
        logLine("warning: " + std::to_string(found) + " stored record(s) are left out of every answer");
}

// The listener limits are read from m_options because the parameter has been moved from by then.
// This relies on m_options being declared before m_http in the class, as members are initialised
// in order of declaration.
ServerApp::ServerApp(ServerOptions options)
    : m_options(std::move(options))
    , m_http(listenerLimits(m_options)) {
    initCrypto();
    std::error_code ec;
    // Remembered before the folder is created, because keepFolderPrivate warns only about one that
    // was there already.
    const bool made = !fs::exists(m_options.dataDir);
    if (made) {
        fs::create_directories(m_options.dataDir, ec);
        if (ec)
            throw std::runtime_error("cannot create data folder " + m_options.dataDir + ": " + ec.message());
    }
    keepFolderPrivate(m_options.dataDir, made);
    auto secret = loadSecret(m_options.dataDir);
    // Having a secret is what marks the folder as used before; see saveSecret below for why that
    // holds.
    checkDatabaseFile(secret.has_value());
    // Taken before a new secret is filled in, since after that the optional no longer tells a
    // first start from a later one.
    const bool firstStart = !secret;
    if (firstStart)
        secret = randomHex(32);
    m_context = std::make_unique<ServerContext>(m_options, *secret);
    // The secret is written once the database exists, so a folder holding a secret always had one.
    if (firstStart)
        saveSecret(m_options.dataDir, *secret);
    reportOverDeepRecords();

    // httplib's own check sees no route; each route's reader holds its body to that route's limit.
    m_http.set_payload_max_length(kMaxImportBodyBytes);
    m_http.set_keep_alive_timeout(5);
    m_http.set_keep_alive_max_count(1000);
    m_http.set_tcp_nodelay(true);
    m_http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Only write routes read bodies under the limit; a chunked body anywhere else would be held whole.
        const bool write =
            req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
        // Writes read their bodies under their route's limit (answering once the limit is passed, so a client
        // sending the whole body reads the answer). A declared length past every limit, or past the route's
        // on a request that reads none, is refused before any of the body is held.
        const std::string length = req.get_header_value("Content-Length");
        // At most 19 digits are accepted: 9999999999999999999 fits an unsigned 64-bit number, so
        // stoull can neither throw nor overflow.
        const bool declared =
            !length.empty() && length.size() <= 19 && length.find_first_not_of("0123456789") == std::string::npos;
        const std::uint64_t declaredBytes = declared ? std::stoull(length) : 0;
        // The connection is closed with the answer because the body is left unread; on a
        // connection kept open its bytes would be taken for the next request.
        if (declaredBytes > kMaxImportBodyBytes || (!write && declaredBytes > bodyLimitFor(req.path))) {
            sendError(res, HttpError(413, bodyTooLargeMessage(req.path), Json::object(), {{"Connection", "close"}}));
            return httplib::Server::HandlerResponse::Handled;
        }
        // What remains after this is a request such as a GET that announces a body through
        // Transfer-Encoding, whatever the encoding named.
        if (write || !req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        sendError(res,
                  HttpError(400, req.method + " requests carry no body", Json::object(), {{"Connection", "close"}}));
        return httplib::Server::HandlerResponse::Handled;
    });
    // Rethrowing is the only way to get at the message inside an exception_ptr. Something thrown
    // that is not a std::exception keeps the text "unknown exception".
    m_http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown exception";
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        sendInternalError(req, res, what);
    });
    // Gives a JSON message to error answers that are still bare. One with a body or a Content-Type
    // was already written by a handler and is left as it is.
    m_http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty() || res.has_header("Content-Type"))
            return httplib::Server::HandlerResponse::Unhandled;
        sendJson(res, res.status, Json{{"message", defaultMessage(res.status)}});
        return httplib::Server::HandlerResponse::Handled;
    }));
    if (!m_options.quiet) {
        // The path only: queries may carry one-time tokens.
        m_http.setLogger([](const httplib::Request& req, const httplib::Response& res) {
            logLine(req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }

    m_router = std::make_unique<Router>(m_http, *m_context);
    Router& router = *m_router;
    // Without this option the /__test routes do not exist at all.
    if (m_options.testHooks)
        registerTestHookRoutes(router);
    registerHealthRoutes(router);
    registerAuthRoutes(router);
    registerExportRoutes(router);
    registerUserRoutes(router);
    registerAccountRoutes(router);
    registerSyncRoutes(router);
    registerRealtimeRoutes(router);
    // Before the task routes: "/tasks/<id>" would take "/tasks/completion-counts".
    registerAnalyticsRoutes(router);
    registerUpdateRoutes(router);
    registerTaskRoutes(router);
    registerTagRoutes(router);
    registerProjectRoutes(router);
    registerNoteRoutes(router);
    registerGoalRoutes(router);
    registerHabitRoutes(router);
    registerSearchRoutes(router);
    registerAttachmentRoutes(router);
    registerWeatherRoutes(router);
    registerDateRoutes(router);
    registerGoogleCalendarRoutes(router);
    registerPeopleRoutes(router);
    registerFilterRoutes(router);
    registerFavoriteRoutes(router);
    registerLinkRoutes(router);
    registerMemoryRoutes(router);
    registerKnowledgeRoutes(router);
    registerGraphRoutes(router);
    registerChatRoutes(router);
    registerEntityRoutes(router);
    router.finish();
}

// stop() has to come first, as it wakes the threads that the joins wait for. Each join is guarded
// because a thread exists only after run(), and destroying a std::thread that is still joinable
// would end the process.
ServerApp::~ServerApp() {
    stop();
    if (m_tlsThread.joinable())
        m_tlsThread.join();
    if (m_housekeeper.joinable())
        m_housekeeper.join();
    if (m_deadlineScanner.joinable())
        m_deadlineScanner.join();
}

// Port 0 lets the system pick a free port, and the one actually bound is returned. bind_to_port
// reports only success or failure, so failure is turned into -1 to meet the same check as the
// other branch.
int ServerApp::bind() {
    if (m_options.port == 0)
        m_port = m_http.bind_to_any_port(m_options.host);
    else
        m_port = m_http.bind_to_port(m_options.host, m_options.port) ? m_options.port : -1;
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on " + m_options.host + ":" + std::to_string(m_options.port));
    // Set here and not in the constructor, because the address contains the port, which may be
    // known only after binding.
    m_context->baseUrl = baseUrl();
    widenListenBacklog(m_port);
    // A negative TLS port means no HTTPS listener; 0 again asks for any free one.
    if (m_options.tlsPort >= 0)
        bindPackages();
    return m_port;
}

void ServerApp::bindPackages() {
    m_tls = std::make_unique<httplib::SSLServer>(m_options.tlsCert.c_str(), m_options.tlsKey.c_str());
    if (!m_tls->is_valid())
        throw std::runtime_error("cannot use the TLS certificate " + m_options.tlsCert + " and key " +
                                 m_options.tlsKey);
    // Hands the package routes the flag that stop() sets.
    registerPackageRoutes(*m_tls, *m_context, m_tlsStopping);
    if (!m_options.quiet)
        m_tls->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            logLine("https " + req.method + " " + req.path + " " + std::to_string(res.status));
        });
    const int port = m_options.tlsPort == 0
                         ? m_tls->bind_to_any_port(m_options.host)
                         : (m_tls->bind_to_port(m_options.host, m_options.tlsPort) ? m_options.tlsPort : -1);
    if (port <= 0)
        throw std::runtime_error("cannot listen for HTTPS on " + m_options.host + ":" +
                                 std::to_string(m_options.tlsPort));
    const bool v6 = m_options.host.find(':') != std::string::npos;
    m_context->packagesBaseUrl =
        "https://" + (v6 ? "[" + m_options.host + "]" : m_options.host) + ":" + std::to_string(port);
}

std::string ServerApp::packagesBaseUrl() const {
    return m_context->packagesBaseUrl;
}

// Meaningful only once bind() has set m_port; the brackets follow the same rule as in
// bindPackages.
std::string ServerApp::baseUrl() const {
    const bool v6 = m_options.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + m_options.host + "]" : m_options.host) + ":" + std::to_string(m_port);
}

// Needs bind() to have succeeded. The plain HTTP listener runs on the calling thread, so this
// returns only after that listener has ended and drain() has finished.
void ServerApp::run() {
    m_housekeeper = std::thread([this] { housekeeping(); });
    if (m_tls)
        m_tlsThread = std::thread([this] { listen(*m_tls, m_tlsListener); });
    m_deadlineScanner = std::thread([this] { scanDeadlines(); });
    listen(m_http, m_httpListener);
    m_http.drain();
}

void ServerApp::listen(httplib::Server& server, Listener& listener) {
    {
        // Testing m_stopping and setting started happen under one lock. Either stop() came first
        // and this listener never starts, or endListening sees it as started and ends it; there is
        // no gap between the two.
        std::lock_guard lock(m_stopMutex);
        if (m_stopping) {
            listener.ended = true;
            return;
        }
        listener.started = true;
    }
    server.listen_after_bind();
    // Also set when the server stops listening by itself, so that endListening does not wait for
    // it.
    listener.ended = true;
}

// Called with m_endMutex held, which is what guards listener.stopped against two callers at once.
void ServerApp::endListening(httplib::Server& server, Listener& listener) {
    {
        // m_stopping is set: a listener not started by now never starts.
        std::lock_guard lock(m_stopMutex);
        if (!listener.started)
            return;
    }
    if (listener.stopped)
        return;
    listener.stopped = true;
    // A listener can be marked as started while the server is not yet running, and httplib's
    // stop() does nothing in that state. The wait bridges that moment and also ends if listening
    // has already failed.
    while (!listener.ended && !server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!listener.ended)
        server.stop();
}

// May be called more than once, as the destructor does after an earlier stop; the second call
// finds the listeners already stopped. The flag is set before anything is woken, so whoever wakes
// sees it.
void ServerApp::stop() {
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    // The hub is shut down before the listeners are ended, so that open streams can finish and do
    // not hold the shutdown up.
    m_context->hub.shutdown();
    m_tlsStopping = true;
    std::lock_guard lock(m_endMutex);
    if (m_tls)
        endListening(*m_tls, m_tlsListener);
    endListening(m_http, m_httpListener);
}

void ServerApp::housekeeping() {
    std::unique_lock lock(m_stopMutex);
    // Runs once right at the start and then every ten minutes. The lock is released only while
    // waiting, so stop() waits for a pass in progress, and nothing called from pruneExpired may
    // take m_stopMutex.
    do {
        try {
            m_context->pruneExpired();
        } catch (const std::exception& e) {
            // One failed pass is logged and the next is still tried. An exception leaving a
            // thread's function would end the whole process.
            logLine(std::string("housekeeping failed: ") + e.what());
        }
    } while (!m_stopSignal.wait_for(lock, std::chrono::minutes(10), [this] { return m_stopping; }));
}

// Deadline reminders go out within half a minute of their time.
void ServerApp::scanDeadlines() {
    std::unique_lock lock(m_stopMutex);
    // Waits before scanning, so the first scan comes 30 seconds after the start. The wait gives
    // true once m_stopping is set, which ends the loop without another scan.
    while (!m_stopSignal.wait_for(lock, std::chrono::seconds(30), [this] { return m_stopping; })) {
        // The scan runs without the lock, so stop() can set its flag meanwhile. It is taken again
        // afterwards because wait_for has to be entered with it held.
        lock.unlock();
        m_context->deadlines.scan();
        lock.lock();
    }
}

} // namespace korvella::server
