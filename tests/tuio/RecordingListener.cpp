/*
 * Turns each TUIO listener callback into one text line and keeps a copy of the last entity of each
 * kind, all behind one mutex so a test thread can read while the receiving thread appends. Cursor,
 * object and blob callbacks go through a per-kind helper that stores the copy first and then calls
 * record. record also counts calls made after forbidCalls.
 */
#include "RecordingListener.h"

void RecordingListener::objectAdded(TUIO::TuioObject *object)
{
    recordObject("objectAdded", *object);
}

void RecordingListener::objectUpdated(TUIO::TuioObject *object)
{
    recordObject("objectUpdated", *object);
}

void RecordingListener::objectRemoved(TUIO::TuioObject *object)
{
    recordObject("objectRemoved", *object);
}

void RecordingListener::cursorAdded(TUIO::TuioCursor *cursor)
{
    {
        // Session and finger ids are pushed in the same locked step, so the two lists keep the
        // same length and stay aligned by index.
        std::lock_guard lock(m_mutex);
        m_addedSessions.push_back(cursor->sessionId());
        m_addedFingerIds.push_back(cursor->fingerId());
    }
    recordCursor("cursorAdded", *cursor);
}

void RecordingListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    recordCursor("cursorUpdated", *cursor);
}

void RecordingListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    recordCursor("cursorRemoved", *cursor);
}

void RecordingListener::frameCommitted(TUIO::TimeStamp frameTime)
{
    record("frame " + std::to_string(frameTime.inMilliseconds()));
}

void RecordingListener::blobAdded(TUIO::TuioBlob *blob)
{
    recordBlob("blobAdded", *blob);
}

void RecordingListener::blobUpdated(TUIO::TuioBlob *blob)
{
    recordBlob("blobUpdated", *blob);
}

void RecordingListener::blobRemoved(TUIO::TuioBlob *blob)
{
    recordBlob("blobRemoved", *blob);
}

QStringList RecordingListener::log() const
{
    std::lock_guard lock(m_mutex);
    QStringList lines;
    // The QStrings are built under the lock, so the returned list shares no storage with m_log.
    lines.reserve(qsizetype(m_log.size()));
    for (const std::string &line : m_log)
        lines.append(QString::fromStdString(line));
    return lines;
}

QList<int> RecordingListener::addedCursorSessions() const
{
    std::lock_guard lock(m_mutex);
    return QList<int>(m_addedSessions.cbegin(), m_addedSessions.cend());
}

QList<int> RecordingListener::addedFingerIds() const
{
    std::lock_guard lock(m_mutex);
    return QList<int>(m_addedFingerIds.cbegin(), m_addedFingerIds.cend());
}

std::optional<TUIO::TuioCursor> RecordingListener::lastCursor() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCursor;
}

std::optional<TUIO::TuioObject> RecordingListener::lastObject() const
{
    std::lock_guard lock(m_mutex);
    return m_lastObject;
}

std::optional<TUIO::TuioBlob> RecordingListener::lastBlob() const
{
    std::lock_guard lock(m_mutex);
    return m_lastBlob;
}

// Resets the recorded state, but neither the forbidden flag nor its count.
void RecordingListener::clear()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_addedSessions.clear();
    m_addedFingerIds.clear();
    m_lastCursor.reset();
    m_lastObject.reset();
    m_lastBlob.reset();
}

void RecordingListener::record(std::string line)
{
    // The forbidden check reads atomics and needs no lock. Every callback reaches this line, so
    // each call after forbidCalls adds one.
    if (m_forbidden)
        ++m_forbiddenCalls;
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(line));
}

void RecordingListener::recordCursor(const char *callback, const TUIO::TuioCursor &cursor)
{
    {
        // The copy is taken in its own scope, which closes before record locks the same
        // non-recursive mutex again.
        std::lock_guard lock(m_mutex);
        m_lastCursor = cursor;
    }
    // For example, cursorAdded with session 5 and finger 0 gives "cursorAdded s5 f0".
    record(std::string(callback) + " s" + std::to_string(cursor.sessionId()) + " f" + std::to_string(cursor.fingerId()));
}

void RecordingListener::recordObject(const char *callback, const TUIO::TuioObject &object)
{
    {
        std::lock_guard lock(m_mutex);
        m_lastObject = object;
    }
    record(std::string(callback) + " s" + std::to_string(object.sessionId()) + " sym" + std::to_string(object.symbolId()));
}

void RecordingListener::recordBlob(const char *callback, const TUIO::TuioBlob &blob)
{
    {
        std::lock_guard lock(m_mutex);
        m_lastBlob = blob;
    }
    record(std::string(callback) + " s" + std::to_string(blob.sessionId()) + " f" + std::to_string(blob.fingerId()));
}
