#include "app/Scrivana.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Scrivana window;
    window.show();
    return application.exec();
}
