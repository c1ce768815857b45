/*
 * Keeps five arrays of atomic nanosecond stamps indexed by frame, one per stage, written from the
 * sending, receiving and GUI threads and read afterwards to compute per-frame durations. A zero
 * slot means the stage was not stamped, so each reader skips frames missing a stamp it needs.
 * Indices outside [0, capacity) are dropped on write and end the loops on read.
 */
#include "bench/LatencyLog.h"

#include <chrono>

namespace {

constexpr double nanosecondsPerMicrosecond = 1000.0;

} // namespace

LatencyLog::LatencyLog(int capacity)
    : m_capacity(capacity)
    , m_sentNs(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(capacity)))
    , m_firstPostedNs(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(capacity)))
    , m_guiStartedNs(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(capacity)))
    , m_handledNs(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(capacity)))
    , m_paintedNs(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(capacity)))
{
    // Starts every slot at zero, the value the readers take as no stamp.
    clear();
}

std::int64_t LatencyLog::nowNs()
{
    using namespace std::chrono;
    // The steady clock's count since its epoch; the readers here only subtract two stamps, so the
    // epoch cancels.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void LatencyLog::clear()
{
    for (const Stamps *stamps : {&m_sentNs, &m_firstPostedNs, &m_guiStartedNs, &m_handledNs, &m_paintedNs}) {
        for (int i = 0; i < m_capacity; ++i)
            (*stamps)[static_cast<std::size_t>(i)].store(0, std::memory_order_relaxed);
    }
}

void LatencyLog::store(const Stamps &stamps, int capacity, std::int64_t index, std::int64_t ns)
{
    // A negative index, such as decode's -1 for an untagged position, or one at or past capacity,
    // is dropped.
    if (index >= 0 && index < capacity)
        stamps[static_cast<std::size_t>(index)].store(ns, std::memory_order_relaxed);
}

void LatencyLog::sent(std::int64_t index, std::int64_t ns)
{
    store(m_sentNs, m_capacity, index, ns);
}

void LatencyLog::firstPosted(std::int64_t index, std::int64_t ns)
{
    store(m_firstPostedNs, m_capacity, index, ns);
}

void LatencyLog::guiStarted(std::int64_t index, std::int64_t ns)
{
    store(m_guiStartedNs, m_capacity, index, ns);
}

void LatencyLog::handled(std::int64_t index)
{
    storeOnce(m_handledNs, m_capacity, index);
}

void LatencyLog::painted(std::int64_t index)
{
    storeOnce(m_paintedNs, m_capacity, index);
}

void LatencyLog::storeOnce(const Stamps &stamps, int capacity, std::int64_t index)
{
    if (index < 0 || index >= capacity)
        return;
    std::atomic<std::int64_t> &slot = stamps[static_cast<std::size_t>(index)];
    // Only the first call for a frame stamps; a later handling or paint keeps the first time. The
    // release store pairs with the acquire loads in isHandled and the readers.
    if (slot.load(std::memory_order_relaxed) == 0)
        slot.store(nowNs(), std::memory_order_release);
}

bool LatencyLog::isHandled(std::int64_t index) const
{
    if (index < 0 || index >= m_capacity)
        return false;
    return m_handledNs[static_cast<std::size_t>(index)].load(std::memory_order_acquire) != 0;
}

std::vector<double> LatencyLog::latenciesUs(int first, int count) const
{
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(count));
    // Stops at capacity as well: first 100, count 50, capacity 120 reads slots 100 to 119, and
    // frames lacking either stamp add nothing, so the result may be shorter than count.
    for (int i = first; i < first + count && i < m_capacity; ++i) {
        const std::int64_t sent = m_sentNs[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        const std::int64_t handled = m_handledNs[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
        if (sent != 0 && handled != 0)
            latencies.push_back(static_cast<double>(handled - sent) / nanosecondsPerMicrosecond);
    }
    return latencies;
}

void LatencyLog::appendStagesUs(int first, int count, std::vector<double> &toFirstPost,
                                std::vector<double> &toGuiStart, std::vector<double> &guiSpan) const
{
    for (int i = first; i < first + count && i < m_capacity; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const std::int64_t sent = m_sentNs[slot].load(std::memory_order_relaxed);
        const std::int64_t posted = m_firstPostedNs[slot].load(std::memory_order_relaxed);
        const std::int64_t started = m_guiStartedNs[slot].load(std::memory_order_relaxed);
        const std::int64_t handled = m_handledNs[slot].load(std::memory_order_acquire);
        // All three vectors get one entry per frame that has all four stamps, so they stay aligned
        // frame by frame.
        if (sent == 0 || posted == 0 || started == 0 || handled == 0)
            continue;
        toFirstPost.push_back(static_cast<double>(posted - sent) / nanosecondsPerMicrosecond);
        toGuiStart.push_back(static_cast<double>(started - posted) / nanosecondsPerMicrosecond);
        guiSpan.push_back(static_cast<double>(handled - started) / nanosecondsPerMicrosecond);
    }
}

void LatencyLog::appendPaintsUs(int first, int count, std::vector<double> &paint) const
{
    for (int i = first; i < first + count && i < m_capacity; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const std::int64_t handled = m_handledNs[slot].load(std::memory_order_acquire);
        const std::int64_t painted = m_paintedNs[slot].load(std::memory_order_acquire);
        // The paint span runs from the handled stamp to the painted stamp.
        if (handled != 0 && painted != 0)
            paint.push_back(static_cast<double>(painted - handled) / nanosecondsPerMicrosecond);
    }
}
