#pragma once
#include <QPrinter>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "host/src/app_scheme.h"
#include "host/src/bridge.h"
#include "host/src/upload_receiver.h"

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace tomewright::host {

struct WindowOptions {
    std::filesystem::path dataDir;  // the store, the page's storage and caches
    FileSource files;               // the interface files served on app://local
    HostBridge::LinkOpener opener;  // hands accepted addresses to the system
    QUrl startUrl = QUrl(QStringLiteral("app://local/"));
    OutsideHosts hosts;
};

// The script that sets window.tomewrightHost in the page (host/src/page_bootstrap.js, built in as
// the resource :/host/page_bootstrap.js); empty if the resource is missing.
QString pageBootstrapScript();

// The camera is granted to the program's own pages only; every other request is denied.
bool grantsFeature(const QUrl& securityOrigin, QWebEnginePage::Feature feature);

// The page of the window: keeps the main frame on app://local and hands every other address
// (links, window.open) to the link opener.
class HostPage : public QWebEnginePage {
    Q_OBJECT
public:
    HostPage(QWebEngineProfile* profile, HostBridge* bridge, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    HostBridge* bridge_;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(WindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    QWebEngineView* view() const { return view_; }
    HostPage* page() const { return page_; }
    HostBridge* bridge() const { return bridge_; }
    void start();

signals:
    // The first load of the start page failed or the page's process died before it showed.
    void startFailed(const QString& detail);
    // The start page finished loading.
    void started();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print();

    WindowOptions options_;
    QWebEngineProfile* profile_;
    AppSchemeHandler* scheme_;
    HostBridge* bridge_;
    QWebChannel* channel_;
    HostPage* page_;
    UploadReceiver* uploads_;
    QWebEngineView* view_;
    QPrinter printer_;
    bool printing_ = false;
    bool startedOnce_ = false;
};

}  // namespace tomewright::host
