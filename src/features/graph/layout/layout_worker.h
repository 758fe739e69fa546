#pragma once

#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_messages.h"

#include <QMetaType>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace korvella {

// Where one worker's messages arrive on the controller's thread: held until someone listens, handed on in
// order, dropped once closed.
class LayoutInbox {
public:
    using Handler = std::function<void(const LayoutWorkerMessage&)>;
    void post(LayoutWorkerMessage message);
    void listen(Handler handler);
    void close();
    bool isClosed() const { return m_closed; }

private:
    std::vector<LayoutWorkerMessage> m_held;
    Handler m_handler;
    bool m_closed = false;
};

// The controller's end of one running worker.
class LayoutWorkerHandle {
public:
    virtual ~LayoutWorkerHandle() = default;
    // The command is copied to the worker.
    virtual void send(LayoutCommand command) = 0;
    // The worker sends nothing more and ends; never waits for it.
    virtual void kill() = 0;
};

// Starts layout workers whose messages go to the given inbox, the first being LayoutWorkerReady.
class LayoutWorkerSpawner {
public:
    virtual ~LayoutWorkerSpawner() = default;
    virtual QCoro::Task<std::shared_ptr<LayoutWorkerHandle>> spawn(std::shared_ptr<LayoutInbox> inbox) = 0;
};

// Each worker a QThread with its own event loop. A killed worker's thread quits and deletes itself when it
// has finished; one still running when the application quits is joined then.
class ThreadLayoutWorkerSpawner final : public LayoutWorkerSpawner {
public:
    QCoro::Task<std::shared_ptr<LayoutWorkerHandle>> spawn(std::shared_ptr<LayoutInbox> inbox) override;
};
ThreadLayoutWorkerSpawner& threadLayoutWorkers();

// The layout worker itself, living on its own thread: it lays out what the init describes in batches of
// up to 3 steps, each batch on a 0 ms timer so pins, releases, reheats and stops get in between, and sends
// its positions every third step and on convergence. It stays, holding the layout, until stopped.
class LayoutWorker final : public QObject {
    Q_OBJECT
public:
    explicit LayoutWorker(std::shared_ptr<std::atomic<bool>> killed);

    // The entry: announces itself ready; then handle() takes the commands one at a time.
    void layoutWorkerMain();
    void handle(LayoutCommand command);

signals:
    void message(korvella::LayoutWorkerMessage message);

private:
    void startLoop();
    void batch(quint64 generation, int stepsDone);
    void send(LayoutWorkerMessage message);

    std::shared_ptr<std::atomic<bool>> m_killed;
    std::unique_ptr<ForceLayout> m_layout;
    quint64 m_generation = 0;
};

} // namespace korvella

Q_DECLARE_METATYPE(korvella::LayoutWorkerMessage)
