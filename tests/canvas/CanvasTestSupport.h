#pragma once

// Small fixtures shared by the canvas and window tests.

#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include "canvas/GestureReadoutOverlay.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/QPaintWidget.h"
#include "recognition/GestureSession.h"

#include <QGuiApplication>
#include <QScreen>

namespace CanvasTest {

// Gesture recognition on a canvas, wired as the window wires it: the session takes each frame before the
// canvas draws it, and its readout is the canvas's first overlay. Goes before the canvas.
class Recognition
{
public:
    explicit Recognition(QPaintWidget &canvas)
        : session(QGuiApplication::primaryScreen()->geometry().size())
        , overlay(session.readout())
        , m_canvas(canvas)
    {
        canvas.touchFrames().addObserver(&session);
        canvas.addOverlay(&overlay);
    }
    ~Recognition()
    {
        m_canvas.touchFrames().removeObserver(&session);
        m_canvas.removeOverlay(&overlay);
    }
    Recognition(const Recognition &) = delete;
    Recognition &operator=(const Recognition &) = delete;

    GestureReadout &readout() { return session.readout(); }

    GestureSession session;
    GestureReadoutOverlay overlay;

private:
    QPaintWidget &m_canvas;
};

// What the canvas drew at rect, labels and readout included.
inline QImage grabbed(QWidget &widget, const QRect &rect)
{
    return widget.grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of a text box (widget coordinates) that lies on the widget, as the widget shows it.
inline QImage grabbedText(QWidget &widget, const QRect &box)
{
    return grabbed(widget, box & widget.rect());
}

// text as the canvas paints it into the box over a white background, with the widget's default pen and
// font, aligned left and centred vertically; cut like grabbedText.
inline QImage renderedText(const QWidget &widget, const QString &text, const QRect &box)
{
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(widget.palette().color(widget.foregroundRole()));
    painter.setFont(widget.font());
    painter.drawText(QRect(QPoint(0, 0), box.size()), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.end();
    return image.copy((box & widget.rect()).translated(-box.topLeft()));
}

inline bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// Every touch change that reaches the watched canvas, in arrival order, with the pixel the canvas draws it at,
// and the number of frame events that brought them.
class TouchRecorder : public QObject
{
public:
    struct Report
    {
        TouchInputKind state;
        int id;
        int pixelX;
        int pixelY;
        double normalizedX;
        double normalizedY;
    };

    explicit TouchRecorder(QPaintWidget *watched)
        : m_canvas(watched)
    {
        watched->installEventFilter(this);
    }

    QList<Report> reports;
    int frames = 0; // posted frames with touch changes
    int scenes = 0; // posted frames that carry the other contacts (with touches or alone)

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QCustomTouchEvent::CustomTouchEventType) {
            const TouchFrame &frame = static_cast<const QCustomTouchEvent *>(event)->frame;
            if (frame.contacts)
                ++scenes;
            if (frame.changes.empty())
                return false;
            ++frames;
            for (const TouchChange &change : frame.changes) {
                const QPoint pixel = QPaintWidget::pixelAt(change, m_canvas->size());
                reports.append({change.phase, change.id, pixel.x(), pixel.y(), change.x, change.y});
            }
        }
        return false;
    }

private:
    QPaintWidget *m_canvas;
};

// Collects the messages of the logging categories whose names start with a prefix (one category, or
// "scrivana." for all of the program's), formatted as Qt prints them; passes the rest on.
class LogRecorder
{
public:
    explicit LogRecorder(const char *category)
        : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogRecorder *self = s_current;
        if (self && type == QtDebugMsg && context.category
            && QByteArray(context.category).startsWith(self->m_category)) {
            self->lines.append(qFormatLogMessage(type, context, message));
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    inline static LogRecorder *s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
};

} // namespace CanvasTest
