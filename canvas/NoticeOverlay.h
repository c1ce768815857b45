#pragma once

#include "canvas/CanvasOverlay.h"
#include "touch/TouchFrameObserver.h"

#include <QObject>
#include <QString>
#include <QTimer>

// What the window tells a tester who has no console to read: a hint in the middle of the blank canvas until
// the first touch (where it listens, how to get help), the help box on request, and a toast near the top that
// says for a few seconds where a file was written.
class NoticeOverlay : public QObject, public CanvasOverlay, public TouchFrameObserver
{
    Q_OBJECT

public:
    static constexpr int toastMs = 5000;

    explicit NoticeOverlay(QObject *parent = nullptr);

    // Shown until a frame changes a touch, the mouse's included; an empty hint shows nothing.
    void setStartHint(const QString &hint);
    QString startHint() const { return m_hintShown ? m_hint : QString(); }

    void setHelpText(const QString &text) { m_help = text; }
    void toggleHelp();
    bool isHelpShown() const { return m_helpShown; }

    // Replaces the toast showing, if any, and shows it for durationMs.
    void showToast(const QString &text, int durationMs = toastMs);
    QString toast() const { return m_toast; }

    void touchFrame(const TouchFrame &frame) override;

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

private:
    // The box in the middle: the help when asked for, else the hint while it stands.
    QString middleText() const;
    QRect middleBox(const QSize &canvasSize) const;
    QRect toastBox(const QSize &canvasSize) const;

    QString m_hint;
    bool m_hintShown = false;
    QString m_help;
    bool m_helpShown = false;
    QString m_toast;
    QTimer m_toastTimer;
};
