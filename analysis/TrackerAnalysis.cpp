/*
 * Routes a tracker's frames and finger messages to one SourceAnalysis per source row, found by the
 * receiver's serial or, without one, by name. When a slot changes hands or the rows reach
 * maxSources, a row is folded into a lazily made "others" analysis. Alongside the rows it keeps
 * run-wide state: the span of arrival times, the current and peak contact count, and the names
 * senders last gave. Silence checks run on the arrival clock at most every silenceCheckUs, or
 * whenever advanceTo is called. The figures, live touches, active sources and series are read back
 * from the rows at any time.
 */
#include "analysis/TrackerAnalysis.h"

#include "touch/TrackerMessage.h"

#include <algorithm>

namespace {

constexpr std::int64_t usPerMs = 1000;
constexpr double usPerS = 1e6;
// Silence is looked for this often (on the arrival clock), not at every frame.
constexpr std::int64_t silenceCheckUs = 100 * usPerMs;
// Frames with an empty label are filed under this name.
const std::string screenSourceName = "screen";

std::string endpointText(std::uint32_t address, std::uint16_t port)
{
    if (address == 0 && port == 0)
        return {};
    constexpr int byteBits = 8;
    constexpr std::uint32_t byteMask = 0xff;
    std::string text;
    for (int shift = 3 * byteBits; shift >= 0; shift -= byteBits) {
        text += std::to_string((address >> shift) & byteMask);
        text += shift > 0 ? '.' : ':';
    }
    return text + std::to_string(port);
}

} // namespace

void TrackerAnalysis::setSurfaceSizeMm(QSizeF size)
{
    // Anything invalid or empty is stored as a default QSizeF, which the figures read as an
    // unknown size.
    m_run.surfaceMm = size.isValid() && !size.isEmpty() ? size : QSizeF();
}

TrackerAnalysis::Row &TrackerAnalysis::rowFor(const TouchFrame &frame)
{
    Row &row = rowFor(frame.source, frame.sourceSlot, frame.sourceSerial);
    // The sender is only overwritten when the frame carries one, so frames without it keep the
    // last known sender.
    if (frame.senderAddress != 0 || frame.senderPort != 0) {
        row.senderAddress = frame.senderAddress;
        row.senderPort = frame.senderPort;
    }
    return row;
}

TrackerAnalysis::Row &TrackerAnalysis::rowFor(std::string_view label, std::uint32_t slot, std::uint64_t serial)
{
    const std::string_view name = label.empty() ? std::string_view(screenSourceName) : label;
    const auto same = [&](const Row &row) {
        // A nonzero serial matches on serial alone; serial 0 matches only rows that have no serial
        // and carry the same name.
        return serial != 0 ? row.serial == serial : row.serial == 0 && row.analysis.name() == name;
    };
    // Consecutive frames mostly come from the same source, so the cached row is tried before the
    // search.
    if (m_lastRow < m_rows.size() && same(m_rows[m_lastRow]))
        return m_rows[m_lastRow];
    auto found = std::find_if(m_rows.begin(), m_rows.end(), same);
    if (found == m_rows.end()) {
        // The receiver gave this slot to a new source: the one it held is let go, and so is its row.
        if (serial != 0) {
            const auto former = std::find_if(m_rows.begin(), m_rows.end(), [slot](const Row &row) {
                return row.serial != 0 && row.slot == slot;
            });
            if (former != m_rows.end())
                fold(static_cast<std::size_t>(former - m_rows.begin()));
        }
        // Folding before the push keeps the rows at maxSources at most, and the least recently
        // heard row goes.
        if (m_rows.size() >= maxSources) {
            const auto quietest = std::min_element(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) {
                return a.analysis.lastUs() < b.analysis.lastUs();
            });
            fold(static_cast<std::size_t>(quietest - m_rows.begin()));
        }
        // The shown name is numbered by the rows already holding the name: with two rows named
        // "pad", the new one shows as "pad (3)". A name equal to othersName is always numbered, so
        // it never looks like the fold row.
        const auto namesake = std::count_if(m_rows.begin(), m_rows.end(),
                                            [&name](const Row &row) { return row.analysis.name() == name; });
        const bool taken = namesake > 0 || name == othersName;
        std::string shown(name);
        if (taken)
            shown += " (" + std::to_string(namesake + 1) + ")";
        // The sender fields start at 0 and are filled by the frame overload of rowFor.
        Row row{SourceAnalysis(std::string(name)), slot, serial, 0, 0, std::move(shown)};
        m_rows.push_back(std::move(row));
        found = m_rows.end() - 1;
    }
    // The row found is cached for the next lookup.
    m_lastRow = static_cast<std::size_t>(found - m_rows.begin());
    return *found;
}

void TrackerAnalysis::fold(std::size_t index)
{
    if (!m_others)
        m_others.emplace(othersName);
    // The others analysis is made only on the first fold.
    const SourceAnalysis &gone = m_rows[index].analysis;
    m_others->absorb(gone);
    // What it still held down is not down any more: the receiver released it.
    m_contacts -= gone.contactsDown();
    ++m_folded;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    // Erasing shifts later indices, so the cached index is reset rather than left pointing at
    // another row.
    m_lastRow = 0;
}

void TrackerAnalysis::noteArrival(std::int64_t arrivalUs)
{
    // The first arrival sets both ends of the run and schedules the first silence check.
    if (!m_anyArrival) {
        m_anyArrival = true;
        m_run.firstUs = arrivalUs;
        m_lastUs = arrivalUs;
        m_nextSilenceCheckUs = arrivalUs + silenceCheckUs;
        return;
    }
    // Taking the min and the max lets an out-of-order arrival widen the span, never shrink it.
    m_run.firstUs = std::min(m_run.firstUs, arrivalUs);
    m_lastUs = std::max(m_lastUs, arrivalUs);
}

void TrackerAnalysis::touchFrame(const TouchFrame &frame)
{
    noteArrival(frame.arrivalUs);
    m_run.noteDroppedHere(frame.droppedHere, frame.arrivalUs);
    SourceAnalysis &source = rowFor(frame).analysis;
    // Adding only this source's change keeps m_contacts equal to the contacts held across the
    // rows, without summing them all each frame.
    const int before = source.contactsDown();
    source.touchFrame(frame, m_run);
    m_contacts += source.contactsDown() - before;
    m_maxContacts = std::max(m_maxContacts, m_contacts);
    // Silence is checked at most once per silenceCheckUs of arrival time, not on every frame.
    if (frame.arrivalUs >= m_nextSilenceCheckUs)
        checkSilence(frame.arrivalUs);
}

void TrackerAnalysis::trackerMessage(const TrackerMessage &message)
{
    if (!message.touches)
        return;
    SourceAnalysis &source = rowFor(message.source, message.sourceSlot, message.sourceSerial).analysis;
    // Every message that carries touches feeds the source's motion, whatever its command.
    source.motion().message(message, m_run.aspect());
    // Only Source commands with a sender are followed for renames; senders beyond senderNamesKept
    // are never recorded, so a change of name by them goes unseen.
    if (message.command != TrackerMessage::Command::Source || message.sender == 0)
        return;
    const auto named = m_senderNames.find(message.sender);
    if (named == m_senderNames.end()) {
        if (m_senderNames.size() < senderNamesKept)
            m_senderNames.emplace(message.sender, message.source);
    } else if (named->second != message.source) {
        named->second = message.source;
        // The change is reported on the row of the message's source, the source just named.
        source.motion().stream().found(StreamFindings::Kind::SourceChanged);
    }
}

void TrackerAnalysis::noteLateFrame(const TouchFrame &late)
{
    noteArrival(late.arrivalUs);
    rowFor(late).analysis.noteLateFrame(late.frameNumber);
}

void TrackerAnalysis::noteLateFrame(const std::string &source, std::int64_t frameNumber, std::int64_t arrivalUs)
{
    // Only the source, number and arrival are set, so the row is looked up like any frame with
    // those fields.
    TouchFrame late;
    late.source = source;
    late.frameNumber = frameNumber;
    late.arrivalUs = arrivalUs;
    noteLateFrame(late);
}

void TrackerAnalysis::advanceTo(std::int64_t nowUs)
{
    if (!m_anyArrival)
        return;
    // Moving m_lastUs forward lets duration and activity advance without frames; before any
    // arrival nothing happens.
    m_lastUs = std::max(m_lastUs, nowUs);
    checkSilence(nowUs);
}

void TrackerAnalysis::checkSilence(std::int64_t nowUs)
{
    m_nextSilenceCheckUs = nowUs + silenceCheckUs;
    for (Row &row : m_rows)
        row.analysis.checkSilence(nowUs);
}

TrackerAnalysis::RunFigures TrackerAnalysis::figures() const
{
    return figures(false);
}

TrackerAnalysis::RunFigures TrackerAnalysis::liveFigures() const
{
    return figures(true);
}

TrackerAnalysis::RunFigures TrackerAnalysis::figures(bool activeOnly) const
{
    RunFigures run;
    // The duration runs from the earliest to the latest arrival, or is 0 before any arrival.
    run.durationS = m_anyArrival ? static_cast<double>(m_lastUs - m_run.firstUs) / usPerS : 0.0;
    run.malformedDatagrams = m_malformedDatagrams;
    // Both counts only grow, so the larger is the one reported.
    run.droppedHere = std::max(m_run.droppedHere, m_droppedHereSeen);
    run.surfaceSizeMm = m_run.surfaceMm;
    run.contacts = m_contacts;
    run.maxContacts = m_maxContacts;
    for (const Row &row : m_rows) {
        // A live view skips inactive rows and only counts them; the others row counts as one more
        // quiet source.
        if (activeOnly && !isActive(row)) {
            ++run.quietSources;
            continue;
        }
        SourceFigures figures = row.analysis.figures(m_run);
        figures.source = row.shownName;
        figures.sender = endpointText(row.senderAddress, row.senderPort);
        figures.active = isActive(row);
        run.sources.push_back(std::move(figures));
    }
    if (m_others && activeOnly)
        ++run.quietSources;
    if (m_others && !activeOnly) {
        SourceFigures others = m_others->figures(m_run);
        others.active = false;
        others.folded = m_folded;
        run.sources.push_back(std::move(others));
    }
    return run;
}

bool TrackerAnalysis::isActive(const Row &row) const
{
    // Activity is measured against the run's latest time, not the wall clock: a last frame at 10 s
    // with m_lastUs at 14 s is 4000 ms old, so within 5000.
    return row.analysis.contactsDown() > 0 || m_lastUs - row.analysis.lastUs() <= inactiveSourceMs * usPerMs;
}

std::vector<TrackerFigures::ActiveSource> TrackerAnalysis::activeSources() const
{
    std::vector<TrackerFigures::ActiveSource> active;
    for (const Row &row : m_rows) {
        if (!isActive(row))
            continue;
        // Age since the last frame is clamped at 0 and divided into whole milliseconds.
        active.push_back({row.shownName, endpointText(row.senderAddress, row.senderPort),
                          static_cast<double>(row.analysis.framesInLastSecond(m_lastUs)),
                          std::max<std::int64_t>(m_lastUs - row.analysis.lastUs(), 0) / usPerMs});
    }
    return active;
}

std::vector<TrackerAnalysis::SourceSeries> TrackerAnalysis::series() const
{
    std::vector<SourceSeries> all;
    for (const Row &row : m_rows) {
        // Folded sources have no series here: only current rows are listed.
        all.push_back(row.analysis.series());
        all.back().source = row.shownName;
    }
    return all;
}

std::vector<TrackerAnalysis::LiveTouch> TrackerAnalysis::liveTouches() const
{
    std::vector<LiveTouch> live;
    for (const Row &row : m_rows) {
        const std::size_t first = live.size();
        // The touches this row appends are the tail from first on, and only those get its name.
        row.analysis.addLiveTouches(live, m_lastUs, m_run);
        for (std::size_t i = first; i < live.size(); ++i)
            live[i].source = row.shownName;
    }
    return live;
}
