#pragma once

#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"

#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Writes every callback as one line ("cursorAdded s5 f0", "objectRemoved s3 sym12", "frame 1250" with the
// frame time in ms) and keeps a copy of the last cursor and object it was given. Safe to read from another
// thread than the receiving one. After forbidCalls() any callback is counted as a fault.
class RecordingListener : public TUIO::TuioListener
{
public:
    void objectAdded(TUIO::TuioObject *object) override;
    void objectUpdated(TUIO::TuioObject *object) override;
    void objectRemoved(TUIO::TuioObject *object) override;
    void cursorAdded(TUIO::TuioCursor *cursor) override;
    void cursorUpdated(TUIO::TuioCursor *cursor) override;
    void cursorRemoved(TUIO::TuioCursor *cursor) override;
    void frameCommitted(TUIO::TimeStamp frameTime) override;
    // "blobAdded s5 f0": with the finger id it outlines, -1 for none.
    void blobAdded(TUIO::TuioBlob *blob) override;
    void blobUpdated(TUIO::TuioBlob *blob) override;
    void blobRemoved(TUIO::TuioBlob *blob) override;

    QStringList log() const;
    // The session ids of the cursorAdded lines, in order.
    QList<int> addedCursorSessions() const;
    QList<int> addedFingerIds() const;
    std::optional<TUIO::TuioCursor> lastCursor() const;
    std::optional<TUIO::TuioObject> lastObject() const;
    std::optional<TUIO::TuioBlob> lastBlob() const;
    void clear();

    void forbidCalls() { m_forbidden = true; }
    int forbiddenCalls() const { return m_forbiddenCalls; }

private:
    void record(std::string line);
    void recordCursor(const char *callback, const TUIO::TuioCursor &cursor);
    void recordObject(const char *callback, const TUIO::TuioObject &object);
    void recordBlob(const char *callback, const TUIO::TuioBlob &blob);

    mutable std::mutex m_mutex;
    // Plain strings, not implicitly shared QStrings: a copy handed to the test thread must share nothing
    // with what the receiving thread goes on appending to.
    std::vector<std::string> m_log;
    std::vector<int> m_addedSessions;
    std::vector<int> m_addedFingerIds;
    std::optional<TUIO::TuioCursor> m_lastCursor;
    std::optional<TUIO::TuioObject> m_lastObject;
    std::optional<TUIO::TuioBlob> m_lastBlob;
    std::atomic<bool> m_forbidden{false};
    std::atomic<int> m_forbiddenCalls{0};
};
