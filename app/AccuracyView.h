#pragma once

#include <QStringList>
#include <QWidget>

struct AccuracyResult;
class AccuracyTest;
class QPainter;

// The accuracy test on screen, over the whole canvas: the highlighted target while the test runs, then the
// result, each target's error as a magnified arrow with its scale, the figures and the worst region. Touches
// pass through it to the canvas, which hands them to the test.
class AccuracyView : public QWidget
{
    Q_OBJECT

public:
    // Covers canvas and follows its size; a child of it.
    AccuracyView(const AccuracyTest &test, QWidget *canvas);

    // Lines shown under the result's figures, such as where the files went.
    void setNotes(const QStringList &notes);

    // Everything the view shows, on a surface of size; also used to draw it without a window.
    static void paint(QPainter &painter, QSize size, const AccuracyTest &test, const QStringList &notes);
    // How many times an error is drawn larger than it is, a round number that makes the largest error
    // before the correction about a third of the targets' spacing long.
    static double arrowMagnification(const AccuracyResult &result, QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const AccuracyTest &m_test;
    QStringList m_notes;
};
