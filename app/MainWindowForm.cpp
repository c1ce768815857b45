/*
 * Puts the paint canvas into a single-cell grid with no margins on the given window, then sizes
 * and titles the window.
 */
#include "app/MainWindowForm.h"

#include "canvas/QPaintWidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QWidget>

namespace {

constexpr int windowWidthPx = 575;
constexpr int windowHeightPx = 454;
constexpr int gridSpacingPx = 6; // never visible: the grid has one cell
constexpr int gridMarginPx = 0;  // the canvas reaches every edge of the window

} // namespace

void MainWindowForm::build(QWidget *window)
{
    // A window that already has a name keeps it; only an unnamed window gets the default name.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("Scrivana"));
    window->resize(windowWidthPx, windowHeightPx);

    // Passing the window makes the grid its layout, and makes the window the parent of both the
    // grid and the canvas.
    gridLayout = new QGridLayout(window);
    gridLayout->setSpacing(gridSpacingPx);
    gridLayout->setContentsMargins(gridMarginPx, gridMarginPx, gridMarginPx, gridMarginPx);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    paintWidget = new QPaintWidget(window);
    paintWidget->setObjectName(QStringLiteral("paintWidget"));
    gridLayout->addWidget(paintWidget, 0, 0, 1, 1);

    window->setWindowTitle(QCoreApplication::translate("Scrivana", "Scrivana"));
}
