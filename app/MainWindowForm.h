#pragma once

class QGridLayout;
class QPaintWidget;
class QWidget;

// Builds the window's contents and remembers where they are. The widgets belong to the window through Qt's
// parent-child ownership: deleting the form deletes none of them.
struct MainWindowForm
{
    QGridLayout *gridLayout = nullptr;
    QPaintWidget *paintWidget = nullptr;

    void build(QWidget *window);
};
