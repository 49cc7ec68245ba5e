#pragma once

// What the window benchmarks watch on the GUI thread: a window's first paint, the longest the thread was
// blocked, and its own CPU time. GUI thread only.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace velnor::benchmark {

inline qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop for `ms`, as the program would while the user waits.
inline void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` returns true or `timeoutMs` has passed; false then. `done` is asked after
// each turn of the loop. The thread sleeps between events, as the program's would: polling without a pause
// took one of the machine's cores from the program's own threads.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    QTimer wake; // a turn at least every 5 ms, so that the time-out is seen with nothing else happening
    wake.start(5);
    while (!done()) {
        if (t.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Milliseconds on `clock` when `window` had been painted for the first time, or -1 while it has not. A window
// paints its widgets one after another in one go (and then puts the frame on the screen); the first event of
// any other kind after the first of those paint events marks the end of that first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, const QElapsedTimer& clock) : m_window(window), m_clock(clock) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_ms >= 0) {
            return false;
        }
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            m_painting = m_painting || (widget != nullptr && widget->window() == m_window);
        } else if (m_painting) {
            m_ms = m_clock.nsecsElapsed() / 1e6;
        }
        return false;
    }

private:
    QWidget* m_window;
    const QElapsedTimer& m_clock;
    bool m_painting = false;
    double m_ms = -1;
};

// The longest gap between the ticks of a 1 ms timer (the longest the GUI thread was blocked), and the GUI
// thread's largest CPU time between two ticks (its own work; the rest of a gap is waiting for a core, which on
// a busy 2-core machine can make most of it).
class StallWatch {
public:
    StallWatch() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestGapNs = std::max(m_longestGapNs, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
            const qint64 cpu = threadCpuNs();
            m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
        });
    }
    void start() {
        m_longestGapNs = 0;
        m_longestBusyNs = 0;
        m_sinceTick.start();
        m_cpuAtTick = threadCpuNs();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    double longestGapMs() const { return m_longestGapNs / 1e6; }
    double longestBusyMs() const { return m_longestBusyNs / 1e6; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapNs = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_longestBusyNs = 0;
};

} // namespace velnor::benchmark
