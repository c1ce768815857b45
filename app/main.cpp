#include "app/Scrivana.h"
#include "app/TerminationSignals.h"
#include "tuio/TuioClient.h"

#include <QApplication>

#include <memory>

namespace {

constexpr int tuioPort = 3333;

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TerminationSignals closeOnSignal;
    Scrivana window(std::make_unique<TUIO::TuioClient>(tuioPort));
    closeOnSignal.setWindow(&window);
    window.show();
    return application.exec();
}
