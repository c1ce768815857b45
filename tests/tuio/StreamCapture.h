#pragma once

#include <QString>

#include <ostream>
#include <sstream>

// Collects what is written to a standard stream (std::cerr, std::cout) while it lives.
class StreamCapture
{
public:
    explicit StreamCapture(std::ostream &stream)
        : m_stream(stream)
        , m_previous(stream.rdbuf(m_text.rdbuf()))
    {
    }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;
    ~StreamCapture() { m_stream.rdbuf(m_previous); }

    QString text() const { return QString::fromStdString(m_text.str()); }

private:
    std::ostringstream m_text;
    std::ostream &m_stream;
    std::streambuf *m_previous;
};
