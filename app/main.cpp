#include "app/Scrivana.h"
#include "app/TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TerminationSignals closeOnSignal;
    Scrivana window;
    closeOnSignal.setWindow(&window);
    window.show();
    return application.exec();
}
