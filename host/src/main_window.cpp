/*
 * Builds the desktop window. It uses a persistent web profile under the data folder, an app:
 * scheme handler that serves the interface files and signed e-book links, and the bridge published
 * on a web channel. Its page keeps the main frame on the app address and sends every other address
 * to the link opener. Inside the constructor the order matters: the scheme handler is installed on
 * the profile and the scripts are inserted before anything loads. Loading begins only when start()
 * is called. The first load reports started or startFailed, and a later abnormal end of the page's
 * process reloads the page.
 */
#include "host/src/main_window.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QNativeGestureEvent>
#include <QPrintDialog>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

namespace tomewright::host {

namespace {

// Injected at document creation into the main world of the top frame only, so the page's own
// scripts find the channel and host objects, and embedded frames do not get them.
QWebEngineScript documentScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// A resource that is missing or cannot be opened yields an empty string, which is then inserted as
// an empty script.
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Both the scheme and the host must match; the scheme alone is not enough.
bool isAppAddress(const QUrl& url) {
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

}  // namespace

QString pageBootstrapScript() { return resourceText(QStringLiteral(":/host/page_bootstrap.js")); }

bool grantsFeature(const QUrl& securityOrigin, QWebEnginePage::Feature feature) {
    // Only video capture is ever granted, and only to the app address; audio capture and every
    // other feature are denied.
    return feature == QWebEnginePage::MediaVideoCapture && isAppAddress(securityOrigin);
}

HostPage::HostPage(QWebEngineProfile* profile, HostBridge* bridge, QObject* parent)
    : QWebEnginePage(profile, parent), bridge_(bridge) {
    // Every permission request is answered at once, either granted or denied, so none is left
    // pending.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature,
                             grantsFeature(origin, feature) ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
    // target=_blank links and window.open never make a second window: the address goes to the
    // link opener, which opens web addresses in the system's browser.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // The request is never accepted, so no second page is made; openLink applies the link
        // policy and returns false for any refused address.
        bridge_->openLink(request.requestedUrl().toString(QUrl::FullyEncoded));
    });
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Embedded previews load in frames of their own; only the main frame stays on app://local.
    if (!isMainFrame || isAppAddress(url)) return true;
    // Main-frame addresses outside the app are always refused. Only clicks, redirects and "other"
    // navigations are passed on; typed addresses, form posts, reloads and history moves are simply
    // dropped. For example, clicking an https link opens it in the system's browser while the page
    // stays where it is.
    if (type == NavigationTypeLinkClicked || type == NavigationTypeRedirect || type == NavigationTypeOther)
        bridge_->openLink(url.toString(QUrl::FullyEncoded));
    return false;
}

MainWindow::MainWindow(WindowOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tomewright"));
    QIcon icon;
    for (const char* file : {":/icons/tomewright-32.png", ":/icons/tomewright-128.png", ":/icons/tomewright.png"})
        icon.addFile(QString::fromLatin1(file));
    setWindowIcon(icon);
    setMinimumSize(420, 600);

    const QString data = QString::fromStdString(options_.dataDir.string());
    profile_ = new QWebEngineProfile(QStringLiteral("tomewright"), this);
    // A named profile keeps its storage on disk, here in the data folder's "web" and "web-cache"
    // subfolders.
    profile_->setPersistentStoragePath(data + QStringLiteral("/web"));
    profile_->setCachePath(data + QStringLiteral("/web-cache"));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    scheme_ = new AppSchemeHandler(options_.files, this);
    profile_->installUrlSchemeHandler(kAppScheme, scheme_);

    ServiceOptions backend;
    backend.dataDir = options_.dataDir;
    backend.hosts = options_.hosts;
    // Signed file links of uploaded e-books point at this window's own app: scheme.
    backend.fileLinkBase =
        QStringLiteral("%1://%2").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)).toStdString();
    bridge_ = new HostBridge(std::move(backend), options_.opener, this);
    // Routes e-book file addresses that arrive on the app scheme to the bridge's service.
    scheme_->setEbookFiles([bridge = bridge_](const std::string& path, const Query& query) {
        return bridge->service().serveEbookFile(path, query);
    });
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("tomewright"), bridge_);

    // Created without a parent; the destructor deletes it by hand so that it goes before the
    // profile, which is a child of this window.
    page_ = new HostPage(profile_, bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);
    // Watches this profile's downloads; through them the page hands over the bytes of an upload.
    uploads_ = new UploadReceiver(page_, bridge_, this);
    page_->scripts().insert(
        documentScript(QStringLiteral("qwebchannel"), resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"))));
    page_->scripts().insert(documentScript(QStringLiteral("tomewright-host"), pageBootstrapScript()));
    auto* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    // The page gets no browser context menu.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(page_, &QWebEnginePage::printRequested, this, &MainWindow::print);
    // Cleared whether or not printing succeeded, so the next print request is accepted.
    connect(view_, &QWebEngineView::printFinished, this, [this](bool) { printing_ = false; });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Once a load has succeeded, later loads emit nothing. Until then, each failed load emits
        // startFailed.
        if (startedOnce_) return;
        if (ok) {
            startedOnce_ = true;
            emit started();
        } else {
            emit startFailed(QStringLiteral("the user interface could not be loaded"));
        }
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                // Before the first successful load, any end of the process counts as a start
                // failure. After it, only an abnormal end reloads the page; a normal end leaves it
                // as it is.
                if (!startedOnce_) {
                    emit startFailed(QStringLiteral("the page's process ended (exit code %1)").arg(code));
                } else if (status != QWebEnginePage::NormalTerminationStatus) {
                    page_->triggerAction(QWebEnginePage::Reload);
                }
            });

    // The web view's zoom (Ctrl + wheel, pinch) stays off.
    qApp->installEventFilter(this);

    // 1280 x 840, centred on the screen (smaller when the screen is).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Clamped to the screen, then raised to the minimum size. For example, an available area
        // of 1024x700 gives 1024x700, and one of 400x500 gives 420x600.
        const QSize size = QSize(1280, 840).boundedTo(area.size()).expandedTo(minimumSize());
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
    } else {
        resize(1280, 840);
    }
}

MainWindow::~MainWindow() {
    // The filter sits on the whole application, so it must be removed before the view it checks is
    // deleted.
    qApp->removeEventFilter(this);
    // The page must go before its profile.
    delete view_;
    view_ = nullptr;
    delete page_;
    page_ = nullptr;
}

void MainWindow::start() { page_->load(options_.startUrl); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Installed on the application, the filter sees events bound for the view's child widgets as
    // well, which is where wheel and gesture input arrives. Returning true swallows Ctrl plus
    // wheel and pinch zoom; everything else passes through.
    if (view_ && (type == QEvent::Wheel || type == QEvent::NativeGesture) && watched->isWidgetType() &&
        (watched == view_ || view_->isAncestorOf(static_cast<QWidget*>(watched)))) {
        if (type == QEvent::Wheel && (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) return true;
        if (type == QEvent::NativeGesture &&
            static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::print() {
    // Ignores a second request while a print job runs. Cancelling the dialog returns before the
    // flag is set.
    if (printing_) return;
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    printing_ = true;
    view_->print(&printer_);
}

}  // namespace tomewright::host
