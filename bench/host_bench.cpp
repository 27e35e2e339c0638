// Timing program for the desktop window (Linux):
//   start      wall time from launching the window's process to the sign-in screen shown
//   memory     proportional set size of the window's whole process tree once idle
//   round trip one request through the page's bridge to the local service and back (GET /config)
//   upload     a 50 MB PDF sent by the page through the bridge as the interface sends it (its blob
//              handed to the window, then POST /ebooks): time to the answer and the window
//              process's peak memory above its size before
//
//   host_bench [--runs N] [--idle-seconds S]
//
// Each figure comes from fresh child processes of this same program (`--child MODE`), which open
// the real window (the embedded interface, or a small test page when the build has none) with
// its own data folder. Without a display the children run with QT_QPA_PLATFORM=offscreen. Under
// Xvfb, Qt Quick's OpenGL path runs on a software rasteriser and can stall for seconds on a busy
// machine; QT_QUICK_BACKEND=software gives figures closer to a desktop with a graphics driver.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/src/host_app.h"
#include "host/src/main_window.h"
#include "ui_files/packed.h"
#include "ui_files/ui_files.h"

extern const tomewright::ui::PackedTable tomewright_ui_table_host_fixture;

namespace {

using namespace tomewright;
using WallClock = std::chrono::steady_clock;

// True once the sign-in screen's heading is laid out, wherever it sits in the shadow trees, and
// the launch screen (when the page has one) has begun to fade.
constexpr const char* kSignInShown = R"JS(
(() => {
  const launch = document.getElementById('launch');
  if (launch && !launch.classList.contains('leaving')) return false;
  const visit = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.shadowRoot && visit(n.shadowRoot)) return true;
      if (n.childElementCount === 0 && (n.textContent || '').trim() === 'Welcome to the library') {
        const r = n.getBoundingClientRect();
        if (r.width > 0 && r.height > 0) return true;
      }
    }
    return false;
  };
  return visit(document);
})()
)JS";

constexpr const char* kRoundTrips = R"JS(
(async () => {
  const host = await window.tomewrightHost;
  const pending = new Map();
  host.answered.connect((id, json) => { const done = pending.get(id); pending.delete(id); if (done) done(json); });
  const envelope = JSON.stringify({method: 'GET', path: '/config', query: [], body: null, form: null, authorization: null});
  let next = 1;
  const call = () => new Promise((resolve) => { const id = next++; pending.set(id, resolve); host.request(id, envelope); });
  for (let i = 0; i < 30; i++) await call();
  const times = [];
  for (let i = 0; i < 400; i++) { const t = performance.now(); await call(); times.push(performance.now() - t); }
  times.sort((a, b) => a - b);
  window.__roundTrips = JSON.stringify({median: times[200], p90: times[360], min: times[0], max: times[399]});
})();
)JS";

// Phase one of the upload: a librarian's token and a 50 MB PDF, made in the page before anything
// is timed. Phase two sends it as the interface does (the file's blob downloaded under an upload
// id, then the request naming it) and times it from opening the upload to the answer. Request ids
// stay clear of the interface's own, which count from 1.
constexpr const char* kPrepareUpload = R"JS(
(async () => {
  const host = await window.tomewrightHost;
  const call = (id, envelope) => new Promise((resolve) => {
    const on = (answerId, json) => { if (answerId !== id) return; host.answered.disconnect(on); resolve(JSON.parse(json)); };
    host.answered.connect(on);
    host.request(id, envelope);
  });
  const login = await call(900001, JSON.stringify({method: 'POST', path: '/login', query: [], form: null, authorization: null,
    body: {library_number: 'LIB2026-00002', password: 'tomewright-librarian'}}));
  const size = 50 * 1024 * 1024;
  const head = '%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n%';
  const tail = '\ntrailer << /Root 1 0 R >>\n%%EOF\n';
  const bytes = new Uint8Array(size).fill(120);
  for (let i = 0; i < head.length; i++) bytes[i] = head.charCodeAt(i);
  for (let i = 0; i < tail.length; i++) bytes[size - tail.length + i] = tail.charCodeAt(i);
  // The engine moves a blob made in the page to the window process in the background; reading
  // its last byte waits until it is all there, as a file chosen from disk would be.
  window.__uploadFile = new Blob([bytes], {type: 'application/pdf'});
  await window.__uploadFile.slice(size - 1).arrayBuffer();
  window.__uploadToken = login.body.token;
  window.__uploadCall = call;
  window.__uploadHost = host;
  window.__uploadPrepared = true;
})();
)JS";

constexpr const char* kSendUpload = R"JS(
(async () => {
  const host = window.__uploadHost, file = window.__uploadFile;
  const t = performance.now();
  const opened = JSON.parse(await new Promise((resolve) => host.openUpload(file.size, resolve)));
  const id = opened.body.id;
  const arrived = new Promise((resolve) => {
    const on = (arrivedId, ok) => { if (arrivedId !== id) return; host.uploadArrived.disconnect(on); resolve(ok); };
    host.uploadArrived.connect(on);
  });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(file);
  link.download = id;
  link.click();
  const ok = await arrived;
  URL.revokeObjectURL(link.href);
  const answer = await window.__uploadCall(900002, JSON.stringify({method: 'POST', path: '/ebooks', query: [], body: null,
    authorization: 'Bearer ' + window.__uploadToken,
    form: {fields: [['title', 'Bench'], ['material_type', 'Ordinances']],
           files: [{field: 'file', fileName: 'bench.pdf', contentType: 'application/pdf', upload: id}]}}));
  window.__upload = JSON.stringify({ms: performance.now() - t, arrived: ok, status: answer.status,
                                    message: (answer.body && answer.body.message) || ''});
})();
)JS";

// Resident memory of this process in kB (VmRSS, VmHWM).
long ownStatusKb(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(std::string(name) + ":", 0) == 0) return std::stol(line.substr(std::strlen(name) + 1));
    return -1;
}

// Calls `then` with the page's value of `expression` once it is truthy, polling every 100 ms.
void whenPage(QApplication& app, QWebEnginePage* page, const QString& expression, std::function<void(QVariant)> then) {
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [page, timer, expression, then] {
        page->runJavaScript(expression, [timer, then](const QVariant& v) {
            if (!v.toBool() || !timer->isActive()) return;
            timer->stop();
            then(v);
        });
    });
    timer->start(100);
}

int child(int argc, char** argv, const std::string& mode) {
    host::prepareProcess();
    QApplication app(argc, argv);
    const auto dataDir = host::dataDirectory(argc, argv);
    const bool embedded = ui::serve("/index.html").has_value();
    host::WindowOptions options;
    options.dataDir = dataDir;
    options.files =
        embedded
            ? host::FileSource([](std::string_view p) { return ui::serve(p); })
            : host::FileSource([](std::string_view p) { return ui::serveFrom(tomewright_ui_table_host_fixture, p); });
    options.opener = [](const QUrl&) {};
    host::MainWindow window(std::move(options));
    QObject::connect(&window, &host::MainWindow::startFailed, [](const QString& detail) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(detail));
        std::exit(1);
    });
    QElapsedTimer sinceStart;
    sinceStart.start();
    window.show();
    window.start();

    auto* page = window.page();
    // Milestones on the error stream, for finding where a slow start spends its time.
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) {
        std::fprintf(stderr, "milestone load finished (%s) %lld ms\n", ok ? "ok" : "failed",
                     static_cast<long long>(sinceStart.elapsed()));
    });
    bool ready = false;
    bool probing = false;  // one probe at a time, or a busy page drowns in them
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ready || probing) return;
        probing = true;
        page->runJavaScript(QString::fromUtf8(kSignInShown), [&](const QVariant& shown) {
            probing = false;
            if (ready || !shown.toBool()) return;
            ready = true;
            poll.stop();
            std::fprintf(stderr, "milestone sign-in shown %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::printf("ready %s\n", embedded ? "embedded" : "test-page");
            std::fflush(stdout);
            if (mode == "start") {
                app.quit();
            } else if (mode == "roundtrip") {
                page->runJavaScript(QString::fromUtf8(kRoundTrips));
                auto* result = new QTimer(&app);
                QObject::connect(result, &QTimer::timeout, [&app, page, result] {
                    page->runJavaScript(QStringLiteral("window.__roundTrips || ''"), [&app, result](const QVariant& v) {
                        if (v.toString().isEmpty()) return;
                        result->stop();
                        std::printf("roundtrip %s\n", qPrintable(v.toString()));
                        std::fflush(stdout);
                        app.quit();
                    });
                });
                result->start(100);
            }
            if (mode == "upload") {
                page->runJavaScript(QString::fromUtf8(kPrepareUpload));
                whenPage(app, page, QStringLiteral("window.__uploadPrepared || false"), [&app, page](const QVariant&) {
                    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
                    const long before = ownStatusKb("VmRSS");
                    page->runJavaScript(QString::fromUtf8(kSendUpload));
                    whenPage(app, page, QStringLiteral("window.__upload || ''"), [&app, before](const QVariant& v) {
                        std::printf("upload %s %.1f\n", qPrintable(v.toString()),
                                    (ownStatusKb("VmHWM") - before) / 1024.0);
                        std::fflush(stdout);
                        app.quit();
                    });
                });
            }
            // "idle" runs until the parent ends it.
        });
    });
    poll.start();
    return app.exec();
}

// ---- the parent side

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child spawn(const std::string& self, const std::string& mode, const std::string& dataDir) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self.c_str(), self.c_str(), "--child", mode.c_str(), "--data", dataDir.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    return Child{pid, fdopen(fds[0], "r")};
}

std::string readLine(FILE* in) {
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, in)) return {};
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

void finish(Child& child, bool terminate) {
    if (terminate) kill(child.pid, SIGTERM);
    int status = 0;
    waitpid(child.pid, &status, 0);
    std::fclose(child.out);
}

// The process and all its descendants.
std::vector<pid_t> processTree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (pid_t c : children[tree[i]]) tree.push_back(c);
    return tree;
}

long pssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0) return child(argc, argv, argv[i + 1]);

    int runs = 7;
    int idleSeconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char selfPath[4096];
    const ssize_t n = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (n <= 0) return 2;
    const std::string self(selfPath, n);
    QTemporaryDir data;
    const std::string dataDir = data.path().toStdString();

    // The first start seeds the store; it is reported apart from the ordinary starts.
    std::vector<double> starts;
    std::string which;
    for (int run = 0; run <= runs; ++run) {
        const auto t0 = WallClock::now();
        Child c = spawn(self, "start", dataDir);
        const std::string line = readLine(c.out);
        const double ms = std::chrono::duration<double, std::milli>(WallClock::now() - t0).count();
        finish(c, false);
        if (line.rfind("ready", 0) != 0) {
            std::fprintf(stderr, "the window did not reach the sign-in screen\n");
            return 1;
        }
        which = line.substr(6);
        if (run == 0)
            std::printf("first start (seeds the store): %.0f ms\n", ms);
        else
            starts.push_back(ms);
    }
    std::printf("interface: %s\n", which.c_str());
    std::printf("start to sign-in screen: median %.0f ms, min %.0f ms, max %.0f ms over %d runs (target < 1000 ms)\n",
                median(starts), *std::min_element(starts.begin(), starts.end()),
                *std::max_element(starts.begin(), starts.end()), runs);

    Child idle = spawn(self, "idle", dataDir);
    if (readLine(idle.out).rfind("ready", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        long total = 0;
        const auto tree = processTree(idle.pid);
        for (pid_t p : tree) total += pssKb(p);
        std::printf("idle memory of the process tree: %.1f MB PSS in %zu processes (after %d s)\n", total / 1024.0,
                    tree.size(), idleSeconds);
    }
    finish(idle, true);

    Child trips = spawn(self, "roundtrip", dataDir);
    readLine(trips.out);
    const std::string result = readLine(trips.out);
    finish(trips, false);
    if (result.rfind("roundtrip ", 0) != 0) {
        std::fprintf(stderr, "the round trips did not finish\n");
        return 1;
    }
    const QJsonObject t = QJsonDocument::fromJson(QByteArray::fromStdString(result.substr(10))).object();
    std::printf(
        "bridge round trip (GET /config): median %.3f ms, p90 %.3f ms, min %.3f ms, max %.3f ms over 400 (target < 2 "
        "ms)\n",
        t["median"].toDouble(), t["p90"].toDouble(), t["min"].toDouble(), t["max"].toDouble());

    Child upload = spawn(self, "upload", dataDir);
    readLine(upload.out);
    const std::string sent = readLine(upload.out);
    finish(upload, false);
    if (sent.rfind("upload ", 0) == 0) {
        const auto space = sent.rfind(' ');
        const QJsonObject u = QJsonDocument::fromJson(QByteArray::fromStdString(sent.substr(7, space - 7))).object();
        std::printf(
            "50 MB upload through the bridge: %.0f ms (status %d), window process peak %.0f MB above its size before\n",
            u["ms"].toDouble(), u["status"].toInt(), std::stod(sent.substr(space + 1)));
    } else {
        std::fprintf(stderr, "the upload did not finish\n");
    }
    return 0;
}
