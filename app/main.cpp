#include "app/CommandLine.h"
#include "app/Scrivana.h"
#include "app/TerminationSignals.h"
#include "tuio/TuioClient.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const CommandLine::Result command = CommandLine::parse(QApplication::arguments());
    if (!command.run) {
        std::fputs(qPrintable(command.output), stdout);
        if (!command.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(command.error));
        return command.exitCode;
    }
    const LaunchOptions &options = command.options;
    TerminationSignals closeOnSignal;
    Scrivana window(std::make_unique<TUIO::TuioClient>(options.port), nullptr, options);
    closeOnSignal.setWindow(&window);
    if (options.fullscreen)
        window.showFullScreen();
    else
        window.show();
    return application.exec();
}
