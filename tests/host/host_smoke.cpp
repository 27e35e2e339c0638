// Smoke test of the desktop window, run offscreen: it starts the window on the embedded interface
// (or on the small test page when this build embeds none), reaches the local service through the
// page's bridge, reloads a deep route, and checks the link opener and the reset.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/src/host_app.h"
#include "host/src/main_window.h"
#include "ui_files/packed.h"
#include "ui_files/ui_files.h"

// Packed file table defined in another translation unit. main serves the window from it through
// ui::serveFrom when ui::serve has no "/index.html", so the test still has a page to load.
extern const tomewright::ui::PackedTable tomewright_ui_table_host_fixture;

namespace {

using namespace tomewright;

// Count of failed checks. Later checks still run after a failure, and main's closing line and exit
// code depend only on whether this is non-zero.
int failures = 0;

void check(bool ok, const QString& what) {
    // One line per check, and the run never stops here. "ok  " is padded to four characters so it
    // lines up with "FAIL".
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    if (!ok) ++failures;
}

// The page's side of an upload (as ui/data/transport/bridge-uploads.ts does it), then the file
// fetched back through its signed link; %1 is the librarian's token.
const char* kUploadThroughWindow = R"JS(
  const host = await window.tomewrightHost;
  const call = (envelope) => new Promise((resolve) => {
    const id = 800000 + Math.floor(Math.random() * 1000);
    const on = (answerId, json) => { if (answerId !== id) return; host.answered.disconnect(on); resolve(JSON.parse(json)); };
    host.answered.connect(on);
    host.request(id, JSON.stringify(envelope));
  });
  const download = (name, blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  };
  const bytes = new Uint8Array(300 * 1024);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) % 251;
  const head = new TextEncoder().encode('%PDF-1.4\n');
  const tail = new TextEncoder().encode('\n%%EOF\n');
  bytes.set(head, 0);
  bytes.set(tail, bytes.length - tail.length);
  const file = new Blob([bytes], {type: 'application/pdf'});

  const refused = JSON.parse(await new Promise((resolve) => host.openUpload(102 * 1024 * 1024, resolve))).status;
  download('not-an-upload', file);
  const opened = JSON.parse(await new Promise((resolve) => host.openUpload(file.size, resolve)));
  const id = opened.body.id;
  const arrived = await new Promise((resolve) => {
    const on = (arrivedId, ok) => { if (arrivedId !== id) return; host.uploadArrived.disconnect(on); resolve(ok); };
    host.uploadArrived.connect(on);
    download(id, file);
  });
  const authorization = 'Bearer ' + %1;
  const stored = await call({method: 'POST', path: '/ebooks', query: [], body: null, authorization,
    form: {fields: [['title', 'Smoke upload'], ['material_type', 'Ordinances']],
           files: [{field: 'file', fileName: 'smoke.pdf', contentType: 'application/pdf', upload: id}]}});
  if (stored.status !== 201) return {arrived, refused, status: stored.status, body: stored.body};
  const link = await call({method: 'GET', path: '/ebooks/' + stored.body.data.id + '/file', query: [], body: null,
                           form: null, authorization});
  const back = new Uint8Array(await (await fetch(link.body.url)).arrayBuffer());
  const same = back.length === bytes.length && back.every((b, i) => b === bytes[i]);
  return {arrived, refused, status: stored.status, same};
)JS";

// Runs an async function body in the page and returns what it resolved to (as JSON).
QJsonObject evaluate(QWebEnginePage* page, const QString& body, int timeoutMs = 30000) {
    // Grows with every call, so each evaluation writes to its own window property. A result left
    // behind by an earlier call, even one that timed out, can never be read as this call's answer.
    static int serial = 0;
    const QString key = QStringLiteral("__smoke%1").arg(++serial);
    // The body runs inside an async arrow so it may use await and return. The settled value or the
    // error text is stored on the page as a JSON string, because runJavaScript hands back only
    // what a script evaluates to at once, not what a promise later resolves to. The two-argument
    // arg fills %1 and %2 in one pass, so percent signs inside the body are left as they are.
    page->runJavaScript(QStringLiteral("(async () => { %1 })().then("
                                       "v => { window.%2 = JSON.stringify({ok: true, value: v}); },"
                                       "e => { window.%2 = JSON.stringify({ok: false, error: String(e)}); });")
                            .arg(body, key));
    QElapsedTimer timer;
    timer.start();
    std::optional<QString> result;
    // Polls the stored property until it appears or timeoutMs has passed, blocking in a local
    // event loop so the page and the bridge keep running meanwhile. The deadline is checked only
    // between polls, so a call can overrun it by up to one poll's two-second wait.
    while (!result && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        // The page answers null until the promise settles; any other value is the JSON string
        // written by the wrapper above.
        page->runJavaScript(QStringLiteral("window.%1 || null").arg(key), [&](const QVariant& v) {
            if (v.isValid() && !v.isNull()) result = v.toString();
            loop.quit();
        });
        // Guards against a callback that never comes, so the outer loop can test the deadline
        // again.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!result) {
            // A short pause between polls so the page is not flooded with probes.
            QEventLoop pause;
            QTimer::singleShot(20, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }
    // A timeout looks like a failed script to callers: ok is false and there is no value, so their
    // lookups of "value" give empty objects and their checks fail instead of crashing.
    if (!result) return QJsonObject{{"ok", false}, {"error", "timed out"}};
    // For example, the stored text {"ok":true,"value":{"status":200}} becomes an object whose
    // "value" key the callers read.
    return QJsonDocument::fromJson(result->toUtf8()).object();
}

// Blocks in a local event loop until sender emits signal or timeoutMs elapses, and reports which
// happened. Only emissions after the connection is made count, so callers call this right after
// starting the action that emits.
template <class Sender, class Signal>
bool waitFor(Sender* sender, Signal signal, int timeoutMs) {
    QEventLoop loop;
    bool fired = false;
    // The loop is the connection's context object, so the connection is dropped when the loop goes
    // out of scope and a later emission cannot write to the dead flag.
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// Sends one envelope over the bridge and resolves with the parsed answer for its own id. Answers
// for other ids on the shared answered signal are ignored, and the listener is removed once its
// answer comes. Ids fall in 900000 to 900999, apart from the upload script's 800000 range.
const char* kRequestCards = R"JS(
  const host = await window.tomewrightHost;
  return await new Promise((resolve) => {
    const id = 900000 + Math.floor(Math.random() * 1000);
    const on = (answerId, json) => {
      if (answerId !== id) return;
      host.answered.disconnect(on);
      resolve(JSON.parse(json));
    };
    host.answered.connect(on);
    host.request(id, ENVELOPE);
  });
)JS";

QJsonObject bridgeRequest(QWebEnginePage* page, const QString& envelope) {
    // ENVELOPE is replaced as text, so the caller's string becomes code, not data. Pass an
    // expression such as JSON.stringify({...}) or a quoted string literal; the malformed-envelope
    // check sends the literal '{not json' this way.
    return evaluate(page, QString::fromLatin1(kRequestCards).replace(QLatin1String("ENVELOPE"), envelope));
}

// A text as a JavaScript string literal.
QString jsText(const QString& text) {
    // A JSON string is also a valid JavaScript string literal, so the text is serialised as a
    // one-item array and its brackets are cut off: a"b becomes ["a\"b"] and then "a\"b".
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return list.mid(1, list.size() - 2);
}

// Builds an envelope as the page's transport does and returns only the answer's body, so callers
// never see the status. A failed or timed-out call gives an empty object.
QJsonObject bridgeCall(QWebEnginePage* page, const QString& method, const QString& path, const QString& token,
                       const QJsonObject& body = {}) {
    // "/loans?q=x" goes as the path and its query pairs, as the page's transport sends them.
    const QUrl url(QStringLiteral("app://local") + path);
    // For example, "/patrons?q=A-1" gives path "/patrons" and query [["q","A-1"]]. A path without
    // "?" gives an empty array.
    QJsonArray query;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        query.append(QJsonArray{name, value});
    // An empty body and an empty token go as JSON null; a token is sent with "Bearer " in front.
    const QJsonObject envelope{
        {"method", method},     {"path", url.path()},
        {"query", query},       {"body", body.isEmpty() ? QJsonValue() : QJsonValue(body)},
        {"form", QJsonValue()}, {"authorization", token.isEmpty() ? QJsonValue() : QJsonValue("Bearer " + token)}};
    const QString text = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    // The compact JSON is made into a string literal so it fits the ENVELOPE slot as an
    // expression.
    return bridgeRequest(page, jsText(text))["value"].toObject()["body"].toObject();
}

// Waits until the page's text, shadow trees included, contains `text`.
bool pageShows(QWebEnginePage* page, const QString& text, int timeoutMs = 20000) {
    // Polls inside the page every 50 ms, timeoutMs / 50 times (400 tries for the default 20000),
    // and descends into every shadow root it meets so text drawn by components counts. The C++
    // side waits five seconds longer than the page loop, so the page's own false arrives before
    // evaluate gives up.
    const QJsonObject found = evaluate(page,
                                       QStringLiteral("const want = %1;"
                                                      "const all = (root) => { let t = root.textContent || '';"
                                                      "  for (const n of root.querySelectorAll('*'))"
                                                      "    if (n.shadowRoot) t += ' ' + all(n.shadowRoot);"
                                                      "  return t; };"
                                                      "for (let i = 0; i < %2; i++) {"
                                                      "  if (all(document).includes(want)) return true;"
                                                      "  await new Promise(r => setTimeout(r, 50)); }"
                                                      "return false;")
                                           .arg(jsText(text))
                                           .arg(timeoutMs / 50),
                                       timeoutMs + 5000);
    // A timed-out evaluation has no value, which reads as false.
    return found["value"].toBool();
}

// Types like a USB code reader: the characters in one quick burst, then Enter, as key events to
// the window (not to any field the page chose).
void readerTypes(QWidget* target, const QString& code) {
    // sendEvent delivers synchronously, so each press and release lands before the next character
    // and the whole code arrives with no gap, as from a reader.
    auto press = [&](int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
    };
    for (const QChar c : code) {
        // Letters of either case map to the same Qt key and keep their own text. Characters
        // outside the mapped set go as Key_unknown but still carry their text.
        int key = Qt::Key_unknown;
        const QChar upper = c.toUpper();
        if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z'))
            key = Qt::Key_A + (upper.unicode() - 'A');
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            key = Qt::Key_0 + (c.unicode() - '0');
        else if (c == QLatin1Char('-'))
            key = Qt::Key_Minus;
        else if (c == QLatin1Char('_'))
            key = Qt::Key_Underscore;
        else if (c == QLatin1Char('.'))
            key = Qt::Key_Period;
        press(key, QString(c));
    }
    // Enter ends the code, as a reader sends it after the characters.
    press(Qt::Key_Return, QStringLiteral("\r"));
}

}  // namespace

// Exit codes: 2 when no temporary data directory can be made, 1 when the first window never starts
// or any check fails, and 0 otherwise.
int main(int argc, char** argv) {
    // Called before the QApplication is built.
    host::prepareProcess();
    QApplication app(argc, argv);
    // A fresh data directory, removed when data goes out of scope, so each run starts with an
    // empty store and empty page storage.
    QTemporaryDir data;
    if (!data.isValid()) return 2;

    // The embedded build is recognised by whether it can serve "/index.html". The answer picks the
    // printed label and the file source, and decides whether the desk flow runs at the end.
    const bool embedded = ui::serve("/index.html").has_value();
    std::printf("interface: %s\n", embedded ? "embedded build" : "test page");
    std::vector<QUrl> opened;
    // Cleared before the deep reload so that its first entry is the request that opened that page.
    // An empty second string means the source had no file.
    std::vector<std::pair<std::string, std::string>> served;  // request path -> file that answered
    const host::FileSource source =
        embedded
            ? host::FileSource([](std::string_view p) { return ui::serve(p); })
            : host::FileSource([](std::string_view p) { return ui::serveFrom(tomewright_ui_table_host_fixture, p); });
    host::WindowOptions options;
    options.dataDir = data.path().toStdString();
    // Every file the window asks for passes through here and is logged, then returned unchanged.
    options.files = [&](std::string_view p) {
        auto file = source(p);
        served.emplace_back(std::string(p), file ? file->path : std::string());
        return file;
    };
    // Links the page passes to openLink are collected instead of launched, so the checks can see
    // what was handed on.
    options.opener = [&](const QUrl& url) { opened.push_back(url); };
    // Copied before options is moved into the first window, so the restarted window gets the same
    // data directory, file source and opener. The lambdas capture opened and served by reference,
    // so both windows log into the same vectors.
    const host::WindowOptions firstOptions = options;
    auto first = std::make_unique<host::MainWindow>(std::move(options));
    host::MainWindow& window = *first;
    // A start failure is recorded as a failed check with the detail it reports.
    QObject::connect(&window, &host::MainWindow::startFailed,
                     [](const QString& detail) { check(false, QStringLiteral("window started: ") + detail); });
    window.show();
    window.start();
    // Sixty seconds for the first start. Nothing else can run without it, so the test stops here.
    if (!waitFor(&window, &host::MainWindow::started, 60000)) {
        check(false, QStringLiteral("the start page loaded"));
        return 1;
    }
    auto* page = window.page();
    check(window.windowTitle() == QStringLiteral("Tomewright") && window.objectName() == QStringLiteral("main"),
          QStringLiteral("window title and label"));
    check(window.minimumSize() == QSize(420, 600), QStringLiteral("minimum size 420 x 600"));
    const QRect area = window.screen()->availableGeometry();
    // The expected size is 1280 x 840 clipped to the screen, then raised to the minimum. An
    // available area of 1024 x 768 gives 1024 x 768, and 800 x 500 gives 800 x 600.
    const QSize expected = QSize(1280, 840).boundedTo(area.size()).expandedTo(QSize(420, 600));
    // Window systems may nudge a window by its frame; a few pixels off centre still counts.
    check(window.size() == expected && (window.geometry().center() - area.center()).manhattanLength() <= 4,
          QStringLiteral("opens at %1 x %2 (1280 x 840 where the screen of %3 x %4 allows), centred")
                  .arg(window.width())
                  .arg(window.height())
                  .arg(area.width())
                  .arg(area.height()) +
              QStringLiteral(" at %1,%2").arg(window.geometry().x()).arg(window.geometry().y()));
    // Both sizes must be present in the icon.
    check(window.windowIcon().availableSizes().contains(QSize(32, 32)) &&
              window.windowIcon().availableSizes().contains(QSize(128, 128)),
          QStringLiteral("window icon at 32 and 128 pixels"));

    // typeof gives "object" only if the bridge object exists in the page's script world when this
    // runs.
    const QJsonObject start = evaluate(page, QStringLiteral("return {title: document.title, path: location.pathname,"
                                                            " host: typeof window.tomewrightHost};"));
    const QJsonObject startValue = start["value"].toObject();
    check(start["ok"].toBool() && startValue["host"].toString() == "object",
          QStringLiteral("window.tomewrightHost is set before the page's scripts"));

    // Optional picture of the window for a person to look at (run under Xvfb).
    if (const QString shot = qEnvironmentVariable("TOMEWRIGHT_SCREENSHOT"); !shot.isEmpty()) {
        // Waits up to 300 x 50 ms for the element with id launch to leave the page, then 800 ms
        // more, so the picture shows the interface and not a start screen.
        evaluate(page, QStringLiteral("for (let i = 0; i < 300; i++) {"
                                      "  const launch = document.getElementById('launch');"
                                      "  if (!launch) break;"
                                      "  await new Promise(r => setTimeout(r, 50));"
                                      "}"
                                      "await new Promise(r => setTimeout(r, 800));"));
        check(window.grab().save(shot), QStringLiteral("screenshot saved to ") + shot);
        // A person checking the window by eye may script one step (an async function body) and
        // see where it leads.
        if (const QString action = qEnvironmentVariable("TOMEWRIGHT_SCREENSHOT_ACTION"); !action.isEmpty()) {
            // The action runs as an async body like any other evaluate call. A second picture is
            // taken 1.5 s later, saved beside the first with ".after.png" appended.
            const QJsonObject done = evaluate(page, action);
            check(done["ok"].toBool(), QStringLiteral("screenshot action ran: ") +
                                           QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact)));
            evaluate(page, QStringLiteral("await new Promise(r => setTimeout(r, 1500));"));
            check(window.grab().save(shot + QStringLiteral(".after.png")), QStringLiteral("second screenshot saved"));
        }
    }

    // An unauthenticated GET through the bridge. The answer's body must hold a data array of 8
    // cards, and the failure message carries up to 200 characters of the reply.
    const QJsonObject cards =
        bridgeRequest(page, QStringLiteral("JSON.stringify({method: 'GET', path: '/demo-cards', query: [], body: null,"
                                           " form: null, authorization: null})"));
    const QJsonObject answer = cards["value"].toObject();
    check(cards["ok"].toBool() && answer["status"].toInt() == 200 &&
              answer["body"].toObject()["data"].toArray().size() == 8,
          QStringLiteral("GET /demo-cards through the bridge gives 200 with 8 cards: ") +
              QString::fromUtf8(QJsonDocument(cards).toJson(QJsonDocument::Compact).left(200)));

    // The envelope is a string that is not JSON. The bridge must still answer with a status, or
    // the evaluation times out and the check fails.
    const QJsonObject bad = bridgeRequest(page, QStringLiteral("'{not json'"));
    check(bad["value"].toObject()["status"].toInt() == 400, QStringLiteral("a malformed envelope gets 400"));

    const QJsonObject unauthorised = bridgeRequest(
        page, QStringLiteral("JSON.stringify({method: 'GET', path: '/me', query: [], body: null, form: null,"
                             " authorization: 'Bearer nothing'})"));
    check(unauthorised["value"].toObject()["status"].toInt() == 401,
          QStringLiteral("GET /me with a bad token gets 401"));

    // A file: URL must be answered false and must never reach the opener, which stays empty.
    const QJsonObject refused =
        evaluate(page, QStringLiteral("const host = await window.tomewrightHost;"
                                      "return await new Promise(r => host.openLink('file:///etc/passwd', r));"));
    check(refused["ok"].toBool() && refused["value"] == QJsonValue(false) && opened.empty(),
          QStringLiteral("a file: link is refused by the link opener"));
    // Runs after the refused link, so a size of 1 also shows that the refusal was not recorded.
    const QJsonObject accepted =
        evaluate(page, QStringLiteral("const host = await window.tomewrightHost;"
                                      "return await new Promise(r => host.openLink('https://openlibrary.org/', r));"));
    check(accepted["value"] == QJsonValue(true) && opened.size() == 1 &&
              opened[0] == QUrl(QStringLiteral("https://openlibrary.org/")),
          QStringLiteral("an https link goes to the system's opener"));

    // fetch() of the program's own files works although the engine refuses it on app:.
    const QJsonObject fetched = evaluate(
        page,
        QStringLiteral(
            "const r = await fetch('/patrons/12', {cache: 'no-store'});"
            "return {status: r.status, type: r.headers.get('content-type'), start: (await r.text()).slice(0, 9)};"));
    // Fetching a deep route from the page must return the start page's HTML. The first nine
    // characters are compared with "<!doctype" in any case.
    const QJsonObject fetchedValue = fetched["value"].toObject();
    check(fetchedValue["status"].toInt() == 200 && fetchedValue["type"].toString().startsWith("text/html") &&
              fetchedValue["start"].toString().compare(QStringLiteral("<!doctype"), Qt::CaseInsensitive) == 0,
          QStringLiteral("fetch() of the page's own files: ") +
              QString::fromUtf8(QJsonDocument(fetched).toJson(QJsonDocument::Compact)));

    // The camera is granted to the app's own page; the microphone is not (needs Chromium's fake
    // capture device, switched on by the test's environment).
    const QJsonObject media = evaluate(
        page,
        QStringLiteral(
            "const video = await navigator.mediaDevices.getUserMedia({video: true});"
            "const tracks = video.getVideoTracks().length;"
            "video.getTracks().forEach(t => t.stop());"
            "let audio = 'granted';"
            "try { (await navigator.mediaDevices.getUserMedia({audio: true})).getTracks().forEach(t => t.stop()); }"
            "catch (e) { audio = e.name; }"
            "return {tracks, audio};"));
    // If the camera request throws, the whole evaluation fails and tracks reads as 0, so this
    // check fails too. The microphone refusal is caught in the page and returned as the error's
    // name.
    check(media["value"].toObject()["tracks"].toInt() == 1 &&
              media["value"].toObject()["audio"].toString() == QStringLiteral("NotAllowedError"),
          QStringLiteral("camera granted, microphone refused: ") +
              QString::fromUtf8(QJsonDocument(media).toJson(QJsonDocument::Compact)));

    // The page's own router may move on (a signed-out user goes to /login); what counts is the
    // file that answered the deep address and that the page came up with its bridge.
    served.clear();
    // Loads the deep address directly, as a reload of that route would.
    page->load(QUrl(QStringLiteral("app://local/patrons/12")));
    const bool reloaded = waitFor(page, &QWebEnginePage::loadFinished, 30000);
    const QJsonObject deep = evaluate(page, QStringLiteral("return {title: document.title,"
                                                           " host: typeof window.tomewrightHost};"));
    const QJsonObject deepValue = deep["value"].toObject();
    // Only the first request after the clear is checked, because the router may then load other
    // files or move elsewhere.
    const bool answeredByStartPage =
        !served.empty() && served.front() == std::pair<std::string, std::string>("/patrons/12", "/index.html");
    // The same title as at start shows that the same document came up, and the bridge must be
    // present again.
    check(reloaded && answeredByStartPage && deepValue["title"].toString() == startValue["title"].toString() &&
              deepValue["host"].toString() == "object",
          QStringLiteral("app://local/patrons/12 serves the start page"));

    // resetDemo answers through a callback, wrapped in a promise here, and true is expected.
    const QJsonObject reset = evaluate(page, QStringLiteral("const host = await window.tomewrightHost;"
                                                            "return await new Promise(r => host.resetDemo(r));"));
    check(reset["value"] == QJsonValue(true), QStringLiteral("resetDemo succeeds"));
    // After the reset the card list must still be complete, which shows the store was seeded
    // again.
    const QJsonObject again =
        bridgeRequest(page, QStringLiteral("JSON.stringify({method: 'GET', path: '/demo-cards', query: [], body: null,"
                                           " form: null, authorization: null})"));
    check(again["value"].toObject()["status"].toInt() == 200 &&
              again["value"].toObject()["body"].toObject()["data"].toArray().size() == 8,
          QStringLiteral("the service seeds afresh after the reset"));

    // The page's storage (where the session lives) survives a restart of the window.
    evaluate(page, QStringLiteral("localStorage.setItem('tomewright.smoke', 'kept'); return true;"));
    // The first window is destroyed before the second is built on the same options. The references
    // window and page point into it and are not used after this line.
    first.reset();
    host::MainWindow second(firstOptions);
    second.show();
    second.start();
    // Storage written through the first window must be readable through the second. A window that
    // fails to start skips the upload and desk flows below.
    const bool restarted = waitFor(&second, &host::MainWindow::started, 60000);
    const QJsonObject kept =
        evaluate(second.page(), QStringLiteral("return localStorage.getItem('tomewright.smoke');"));
    check(restarted && kept["value"].toString() == QStringLiteral("kept"),
          QStringLiteral("the page's storage survives a restart"));

    // An upload as the interface sends it: the file's blob is downloaded under an id the bridge
    // hands out, the request names that id, and the stored file comes back byte for byte.
    if (restarted) {
        QWebEnginePage* uploadPage = second.page();
        // Collects the downloads the script starts that are not the upload itself. The one
        // expected entry is the 'not-an-upload' download.
        std::vector<QWebEngineDownloadRequest::DownloadState> otherDownloads;
        QObject::connect(uploadPage->profile(), &QWebEngineProfile::downloadRequested,
                         [&](QWebEngineDownloadRequest* download) {
                             // The state is read when this slot runs. Qt calls slots in connection
                             // order, so anything connected earlier to the same signal has already
                             // acted on the download.
                             if (!download->suggestedFileName().startsWith(QStringLiteral("upload-")))
                                 otherDownloads.push_back(download->state());
                         });
        // Login through the bridge returns the token in the body. A failed login gives an empty
        // token, and the script then sends "Bearer " with nothing after it.
        const QString token =
            bridgeCall(uploadPage, "POST", "/login", {},
                       {{"library_number", "LIB2026-00002"}, {"password", "tomewright-librarian"}})["token"]
                .toString();
        // The token goes in as a string literal. The percent signs in the script's PDF markers are
        // not numbered placeholders, so arg fills only %1.
        const QJsonObject sent = evaluate(uploadPage, QString::fromLatin1(kUploadThroughWindow).arg(jsText(token)));
        const QJsonObject sentValue = sent["value"].toObject();
        // The script returns early without same when storing does not give 201, so same then reads
        // false.
        check(sentValue["arrived"].toBool() && sentValue["status"].toInt() == 201 && sentValue["same"].toBool(),
              QStringLiteral("a 300 KB PDF handed over as a download is stored and served byte for byte: ") +
                  QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact)));
        // Before any bytes were sent, the script asked to open an upload of 102 MiB and kept only
        // the status of the answer.
        check(sentValue["refused"].toInt() == 413, QStringLiteral("an upload over 101 MB is refused before it starts"));
        // There must be exactly one other download, and it must already be cancelled.
        check(otherDownloads == std::vector{QWebEngineDownloadRequest::DownloadCancelled},
              QStringLiteral("a download that names no upload is cancelled"));
    }

    // The desk flow through the bridge, as a librarian lends with a USB reader (embedded interface only).
    if (embedded && restarted) {
        QWebEnginePage* deskPage = second.page();
        const QString token =
            bridgeCall(deskPage, "POST", "/login", {},
                       {{"library_number", "LIB2026-00002"}, {"password", "tomewright-librarian"}})["token"]
                .toString();
        // Takes the id of the first search hit; no hit gives 0.
        const int patronId =
            bridgeCall(deskPage, "GET", "/patrons?q=VELM2025-00001", token)["data"].toArray().at(0)["id"].toInt();
        const QJsonObject patron = bridgeCall(deskPage, "GET", "/patrons/" + QString::number(patronId), token);
        QString copy;
        // Keeps the last copy of book 9 that is neither on loan nor withdrawn. An empty copy fails
        // the check that the desk is ready.
        for (const QJsonValue c : bridgeCall(deskPage, "GET", "/books/9", token)["data"].toObject()["copies"].toArray())
            if (!c["on_loan"].toBool() && !c["withdrawn"].toBool()) copy = c["code"].toString();
        const QString user = QString::fromUtf8(
            QJsonDocument(bridgeCall(deskPage, "GET", "/me", token)["data"].toObject()).toJson(QJsonDocument::Compact));
        // Writes the session into the page's storage, then loads the desk so the page starts
        // signed in and not at the login page.
        evaluate(deskPage, QStringLiteral("localStorage.setItem('tomewright.token', %1);"
                                          "localStorage.setItem('tomewright.user', %2); return true;")
                               .arg(jsText(token), jsText(user)));
        deskPage->load(QUrl(QStringLiteral("app://local/desk")));
        waitFor(deskPage, &QWebEnginePage::loadFinished, 30000);
        // The waiting prompt shows that the desk is ready for a card.
        const bool ready = pageShows(deskPage, QStringLiteral("Waiting for library card"));
        check(ready && !copy.isEmpty(), QStringLiteral("the desk opens for a signed-in librarian"));
        // Keys go where the window's focus is, as they do from a reader plugged into the machine.
        second.activateWindow();
        second.view()->setFocus();
        // Key events go to the view's focus proxy when it has one, otherwise to the view, matching
        // where keyboard input from a device on the machine lands.
        QWidget* keys = second.view()->focusProxy() ? second.view()->focusProxy() : second.view();
        keys->setFocus();
        // The card's QR text as the patron record holds it, typed as a reader would.
        readerTypes(keys, patron["card"].toObject()["qr"].toString());
        check(pageShows(deskPage, QStringLiteral("Maria Isabel Santos")) &&
                  pageShows(deskPage, QStringLiteral("Waiting for book QR")),
              QStringLiteral("a card read by the reader names the patron"));
        // The free copy code picked from book 9.
        readerTypes(keys, copy);
        check(pageShows(deskPage, QStringLiteral("Return by")),
              QStringLiteral("a copy read by the reader asks to confirm"));
        // Finds the first button carrying data-next anywhere, shadow roots included, and clicks
        // it. If none exists the click throws, and the next check waits out its timeout.
        evaluate(deskPage, QStringLiteral("const find = (root) => { for (const n of "
                                          "root.querySelectorAll('*')) {"
                                          "  if (n.matches('button[data-next]')) return n;"
                                          "  const inner = n.shadowRoot && find(n.shadowRoot); "
                                          "if (inner) return inner; } };"
                                          "find(document).click(); return true;"));
        check(pageShows(deskPage, QStringLiteral("Borrowed · return by")), QStringLiteral("confirming lends the copy"));
        // Active loans are searched by copy code. The desk's loan counts only if one of them
        // belongs to the patron read from the card.
        const QJsonArray open = bridgeCall(deskPage, "GET", "/loans?status=active&q=" + copy, token)["data"].toArray();
        bool lent = false;
        for (const QJsonValue loan : open) lent = lent || loan["patron"]["id"].toInt() == patronId;
        check(lent, QStringLiteral("the service holds the loan the desk made: ") + copy);
    }

    // One summary line. The exit code is 1 if any check failed.
    std::printf("%s\n", failures ? "host smoke test FAILED" : "host smoke test passed");
    return failures ? 1 : 0;
}
