#pragma once
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

class QWebEngineDownloadRequest;
class QWebEnginePage;

namespace tomewright::host {

class HostBridge;

// True for a blob of the program's own page (blob:app://local/...), the only source of uploads.
bool isOwnBlob(const QUrl& url);

// Takes the bytes of the page's uploads as downloads: the page opens an upload through the
// bridge and downloads its file's blob under the upload's id; the engine copies the blob to a
// private folder without passing it through the page's script or the web channel, and the
// bridge reads it from there. Every other download is cancelled, as the window offers none.
class UploadReceiver : public QObject {
    Q_OBJECT
public:
    UploadReceiver(QWebEnginePage* page, HostBridge* bridge, QObject* parent = nullptr);

private:
    void receive(QWebEngineDownloadRequest* download);

    QWebEnginePage* page_;
    HostBridge* bridge_;
    QTemporaryDir folder_;
};

}  // namespace tomewright::host
