/*
 * Prepares the process before the QApplication exists, picks and creates the data folder, checks
 * for the web view's helper process, and reports start-up failures. prepareProcess has to run
 * before the QApplication is constructed, because the attribute it sets and the scheme it
 * registers take effect only then. Its message handler passes every message on to the handler that
 * was in place before, so Qt's own output is kept. reportStartError always writes to the error
 * stream, but shows a dialog only when a widget application with a real display is running.
 */
#include "host/src/host_app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "host/src/app_scheme.h"

namespace tomewright::host {

namespace {

// The handler that qInstallMessageHandler returned; messageHandler forwards each message to it,
// and skips forwarding when it is null.
QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Printed before forwarding, because Qt's handling of a fatal message ends the process.
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", kStartError);
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void prepareProcess() {
#ifndef _WIN32
    // Chromium's sandbox refuses to run as root (containers, CI).
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // Installed ahead of the QApplication, so fatal errors raised while the application is being
    // built also print the start-up line.
    previousHandler = qInstallMessageHandler(messageHandler);
    // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before the
    // application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(QStringLiteral("Tomewright"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.6.0"));
    registerAppScheme();
}

std::filesystem::path dataDirectory(int argc, char** argv) {
    QString dir;
    // The bound `i + 1 < argc` keeps argv[i + 1] in range, so a trailing `--data` with no value is
    // ignored. When the flag is given more than once, the last one wins; for example, {prog,
    // --data, /tmp/x} gives /tmp/x.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--data") == 0) dir = QString::fromLocal8Bit(argv[i + 1]);
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // mkpath also succeeds when the folder already exists. The empty path returned on failure is
    // what the caller tests for.
    if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
    return std::filesystem::path(QDir(dir).absolutePath().toStdString());
}

QString missingWebEngine() {
    // When this variable is set, only its path is checked; the application and library folders are
    // not searched.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_PROCESS_PATH")) {
        const QString path = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
        return QFileInfo(path).isExecutable() ? QString() : QStringLiteral("%1 is missing").arg(path);
    }
#ifdef _WIN32
    const QString name = QStringLiteral("QtWebEngineProcess.exe");
#else
    const QString name = QStringLiteral("QtWebEngineProcess");
#endif
    // Searches next to the executable first, then in Qt's folder for helper executables.
    for (const QString& dir :
         {QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)})
        if (QFileInfo(dir + QLatin1Char('/') + name).isExecutable()) return {};
    return QStringLiteral("the web view's %1 is missing").arg(name);
}

int reportStartError(const QString& detail) {
    std::fprintf(stderr, "%s\n%s\n", kStartError, qPrintable(detail));
    // A plain QCoreApplication, or the offscreen and minimal platforms, have no screen to show a
    // dialog on, so headless runs never block in exec().
    const bool screen = qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                        QGuiApplication::platformName() != QLatin1String("offscreen") &&
                        QGuiApplication::platformName() != QLatin1String("minimal");
    if (screen) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tomewright"), QString::fromLatin1(kStartError));
        box.setInformativeText(detail);
        box.exec();
    }
    return 1;
}

}  // namespace tomewright::host
