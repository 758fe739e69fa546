/*
 * Runs a force layout on its own thread and brings the results back to the thread the handle lives
 * on. Commands go from the handle's send() through the worker's event loop to handle(), which
 * changes the layout and starts the step loop. Positions come back by queued signal to receive(),
 * which keeps the newest until flush() posts it to the inbox. One atomic flag shared by handle and
 * worker silences both ends after kill(), and a generation number ends loops that a newer one has
 * replaced.
 */
#include "features/graph/layout/layout_worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace korvella {

void LayoutInbox::post(LayoutWorkerMessage message) {
    if (m_closed)
        return;
    if (!m_handler) {
        m_held.push_back(std::move(message));
        return;
    }
    // The handler may close the inbox; keep it alive for the call.
    const Handler handler = m_handler;
    handler(message);
}

void LayoutInbox::listen(Handler handler) {
    if (m_closed)
        return;
    m_handler = std::move(handler);
    std::vector<LayoutWorkerMessage> held;
    // Taken out first, so that a handler that closes the inbox does not clear the list being
    // walked.
    held.swap(m_held);
    for (auto& message : held) {
        if (m_closed)
            return;
        const Handler current = m_handler;
        current(message);
    }
}

void LayoutInbox::close() {
    m_closed = true;
    m_held.clear();
    m_handler = nullptr;
}

LayoutWorker::LayoutWorker(std::shared_ptr<std::atomic<bool>> killed)
    : m_killed(std::move(killed)) {}

void LayoutWorker::layoutWorkerMain() {
    send(LayoutWorkerReady{});
}

void LayoutWorker::send(LayoutWorkerMessage message) {
    if (m_killed->load(std::memory_order_acquire))
        return;
    emit this->message(message);
}

void LayoutWorker::handle(LayoutCommand command) {
    if (m_killed->load(std::memory_order_acquire))
        return;
    if (auto* init = std::get_if<LayoutInitMessage>(&command)) {
        m_layout = std::make_unique<ForceLayout>();
        if (init->previous)
            m_layout->seedKeepingPositions(init->graph, *init->previous);
        else
            m_layout->seed(init->graph);
        startLoop();
    } else if (auto* pin = std::get_if<LayoutPinMessage>(&command)) {
        // Pins and releases change the layout without starting the loop; only an init or a reheat
        // does that.
        if (m_layout)
            m_layout->pin(pin->key, pin->x, pin->y);
    } else if (auto* release = std::get_if<LayoutReleaseMessage>(&command)) {
        if (m_layout)
            m_layout->release(release->key);
    } else if (std::holds_alternative<LayoutReheatMessage>(command)) {
        if (m_layout) {
            m_layout->restart();
            startLoop();
        }
    } else if (std::holds_alternative<LayoutStopMessage>(command)) {
        // Makes a batch already waiting on its timer return before it reaches the layout freed
        // below.
        ++m_generation;
        m_layout.reset();
        thread()->quit();
    }
}

void LayoutWorker::startLoop() {
    // Keeps a single loop going: a reheat during loop 1 makes the number 2, so the waiting batch
    // of loop 1 returns when its timer fires.
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, this, [this, generation] { batch(generation, 0); });
}

void LayoutWorker::batch(quint64 generation, int stepsDone) {
    if (!m_layout || generation != m_generation || m_killed->load(std::memory_order_acquire))
        return;
    int count = stepsDone;
    for (int i = 0; i < 3; ++i) {
        LayoutFrame frame = m_layout->step();
        ++count;
        const bool converged = frame.converged();
        // The count runs on across batches: a layout converging at step 5 sends after steps 3 and
        // 5.
        if (converged || count % 3 == 0)
            send(LayoutPositionsMessage{frame.points(), converged, frame.movement()});
        if (converged)
            return;
    }
    QTimer::singleShot(0, this, [this, generation, count] { batch(generation, count); });
}

namespace {

// The controller's end of a worker thread. Of several positions that wait for the controller's thread only
// the newest is handed on.
class ThreadLayoutWorkerHandle final : public QObject, public LayoutWorkerHandle {
public:
    // Member order matters here: m_killed must exist before the worker is made with it.
    explicit ThreadLayoutWorkerHandle(std::shared_ptr<LayoutInbox> inbox)
        : m_inbox(std::move(inbox))
        , m_killed(std::make_shared<std::atomic<bool>>(false))
        , m_thread(new QThread)
        , m_worker(new LayoutWorker(m_killed)) {
        // The queued connection below carries the message in an event and needs its type
        // registered for that.
        qRegisterMetaType<LayoutWorkerMessage>();
        m_thread->setObjectName(QStringLiteral("graph layout"));
        m_worker->moveToThread(m_thread);
        QObject::connect(m_thread, &QThread::started, m_worker, &LayoutWorker::layoutWorkerMain);
        QObject::connect(m_worker, &LayoutWorker::message, this, &ThreadLayoutWorkerHandle::receive,
                         Qt::QueuedConnection);
        QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        if (auto* app = QCoreApplication::instance()) {
            QThread* thread = m_thread.data();
            // With the thread as context, the connection ends when the thread object is deleted,
            // so the raw pointer is not used after that.
            QObject::connect(app, &QCoreApplication::aboutToQuit, thread, [thread] {
                thread->quit();
                thread->wait();
            });
        }
        m_thread->start();
    }
    ~ThreadLayoutWorkerHandle() override { kill(); }

    void send(LayoutCommand command) override {
        if (m_killed->load())
            return;
        LayoutWorker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, command = std::move(command)]() mutable { worker->handle(std::move(command)); },
            Qt::QueuedConnection);
    }

    void kill() override {
        // Only the first call acts; a destructor that runs after an explicit kill finds the flag
        // set.
        if (m_killed->exchange(true))
            return;
        m_pending.reset();
        if (m_thread)
            m_thread->quit();
    }

private:
    void receive(const LayoutWorkerMessage& message) {
        if (m_killed->load())
            return;
        // Ready skips the pending slot, where later positions would overwrite it.
        if (std::holds_alternative<LayoutWorkerReady>(message)) {
            m_inbox->post(message);
            return;
        }
        // One flush serves a run of positions: if those of steps 3, 6 and 9 arrive before it, only
        // step 9 is posted.
        const bool flushScheduled = m_pending.has_value();
        m_pending = message;
        if (!flushScheduled)
            QTimer::singleShot(0, this, [this] { flush(); });
    }
    void flush() {
        if (!m_pending || m_killed->load())
            return;
        LayoutWorkerMessage newest = std::move(*m_pending);
        // Emptied before posting, so positions that arrive from here on schedule a flush of their
        // own.
        m_pending.reset();
        m_inbox->post(std::move(newest));
    }

    std::shared_ptr<LayoutInbox> m_inbox;
    std::shared_ptr<std::atomic<bool>> m_killed;
    QPointer<QThread> m_thread; // deletes itself once finished
    LayoutWorker* m_worker;     // lives on m_thread, deleted when it finishes
    std::optional<LayoutWorkerMessage> m_pending;
};

} // namespace

QCoro::Task<std::shared_ptr<LayoutWorkerHandle>> ThreadLayoutWorkerSpawner::spawn(std::shared_ptr<LayoutInbox> inbox) {
    // The thread starts in the constructor and nothing is awaited; the inbox holds the ready
    // message until someone listens.
    co_return std::make_shared<ThreadLayoutWorkerHandle>(std::move(inbox));
}

ThreadLayoutWorkerSpawner& threadLayoutWorkers() {
    static ThreadLayoutWorkerSpawner spawner;
    return spawner;
}

} // namespace korvella
