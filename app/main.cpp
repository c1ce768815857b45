#include "app/Scrivana.h"
#include "app/TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Scrivana window;
    TerminationSignals closeOnSignal(&window);
    window.show();
    return application.exec();
}
