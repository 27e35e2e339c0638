// tomewright: the desktop window. It serves the embedded interface on app://local and answers
// the page's requests from the local service in this process.
#include <QApplication>
#include <QDesktopServices>

#include "host/src/host_app.h"
#include "host/src/main_window.h"
#include "ui_files/ui_files.h"

// The embedded interface must be present, the helper process found and the data folder made before
// the window is built; each failure returns an exit code through reportStartError.
int main(int argc, char** argv) {
    using namespace tomewright::host;
    prepareProcess();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tomewright"));

    if (!tomewright::ui::serve("/index.html"))
        return reportStartError(QStringLiteral("this build holds no user interface"));
    if (const QString missing = missingWebEngine(); !missing.isEmpty()) return reportStartError(missing);
    const auto dataDir = dataDirectory(argc, argv);
    if (dataDir.empty()) return reportStartError(QStringLiteral("the data folder cannot be created"));

    WindowOptions options;
    options.dataDir = dataDir;
    options.files = [](std::string_view path) { return tomewright::ui::serve(path); };
    options.opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    MainWindow window(std::move(options));
    QApplication::setWindowIcon(window.windowIcon());  // dialogs and the task bar

    // Set by startFailed. app.exit only ends the event loop, so the return statement prefers this
    // code to the one exec() gives back.
    int failure = 0;
    QObject::connect(&window, &MainWindow::startFailed, &app, [&](const QString& detail) {
        failure = reportStartError(detail);
        app.exit(failure);
    });
    window.show();
    window.raise();
    window.activateWindow();
    // start() loads the page only after startFailed is connected, so a failure on the very first
    // load still reaches the handler.
    window.start();
    const int code = app.exec();
    return failure ? failure : code;
}
