#include "app/CommandLine.h"
#include "app/RuntimeFolder.h"
#include "app/Scrivana.h"
#include "app/TerminationSignals.h"
#include "app/TuioSetup.h"
#include "tuio/TuioClient.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    TerminationSignals::exitAtOnceOnSignal();
    // Read before the application object, which needs a display: help, version and bad values need none.
    const CommandLine::Result command = CommandLine::parse(CommandLine::withoutQtOptions(argc, argv));
    TerminationSignals::holdSignals();
    if (!command.run) {
        std::fputs(qPrintable(command.output), stdout);
        if (!command.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(command.error));
        return command.exitCode;
    }
    const LaunchOptions &options = command.options;
    if (const QString refusal = TuioSetup::refusal(options); !refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return CommandLine::usageExitCode;
    }
    const RuntimeFolder runtimeFolder; // outlives the application, which may keep files in it
    QApplication application(argc, argv);
    // Before the client says it listens: a stop signal right after that line must find the handler.
    TerminationSignals closeOnSignal;
    // Outlives the window, whose client writes into its recording until the window stops it.
    TuioSetup tuio = TuioSetup::create(options);
    if (!tuio.client) {
        std::fprintf(stderr, "%s\n", qPrintable(tuio.error));
        return CommandLine::usageExitCode;
    }
    Scrivana window(std::move(tuio.client), nullptr, options, tuio.forwarder.get());
    closeOnSignal.setWindow(&window);
    if (options.fullscreen)
        window.showFullScreen();
    else
        window.show();
    return application.exec();
}
