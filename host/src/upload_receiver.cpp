#include "host/src/upload_receiver.h"

#include <QDebug>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "host/src/app_scheme.h"
#include "host/src/bridge.h"

namespace tomewright::host {

bool isOwnBlob(const QUrl& url) {
    if (url.scheme() != QLatin1String("blob")) return false;
    // A blob address carries its page's origin: blob:app://local/<uuid>.
    const QUrl origin(url.path());
    return origin.scheme() == QLatin1String(kAppScheme) && origin.host() == QLatin1String(kAppHost);
}

UploadReceiver::UploadReceiver(QWebEnginePage* page, HostBridge* bridge, QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge) {
    if (!folder_.isValid()) qWarning().noquote() << "Uploads have no folder:" << folder_.errorString();
    connect(page_->profile(), &QWebEngineProfile::downloadRequested, this, &UploadReceiver::receive);
}

void UploadReceiver::receive(QWebEngineDownloadRequest* download) {
    // The page names the upload it means; the name becomes a file name only when it is an id the
    // bridge handed out, so it cannot point anywhere else.
    const std::string id = download->suggestedFileName().toStdString();
    if (download->page() != page_ || !isOwnBlob(download->url()) || !folder_.isValid() || !bridge_->awaitsUpload(id)) {
        download->cancel();
        return;
    }
    download->setDownloadDirectory(folder_.path());
    download->setDownloadFileName(QString::fromStdString(id));
    const QString path = folder_.filePath(QString::fromStdString(id));
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, id, path] {
        bridge_->receiveUpload(id, path, download->state() == QWebEngineDownloadRequest::DownloadCompleted);
    });
    download->accept();
}

}  // namespace tomewright::host
