// Injected by the desktop window at document creation, before the page's own scripts: sets
// window.tomewrightHost, a promise of the bridge's channel object. The page's local transport
// awaits it; a plain browser has no such property and uses HTTP instead.
//
// The engine of Qt 6.4 refuses fetch() on custom schemes while XMLHttpRequest works, so fetch()
// of the program's own files (the configuration probe, WebAssembly modules, PDF workers) is
// answered through XMLHttpRequest; every other fetch() is left to the engine.
(function () {
  var nativeFetch = window.fetch;
  if (nativeFetch && location.protocol === 'app:') {
    var parseHeaders = function (text) {
      var headers = new Headers();
      text.trim().split(/[\r\n]+/).forEach(function (line) {
        var colon = line.indexOf(':');
        if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
      });
      return headers;
    };
    window.fetch = function (input, init) {
      var request = input instanceof Request ? input : null;
      var method = ((init && init.method) || (request && request.method) || 'GET').toUpperCase();
      var url;
      try {
        url = new URL(request ? request.url : String(input), document.baseURI);
      } catch (e) {
        return nativeFetch.apply(this, arguments);
      }
      if (url.protocol !== 'app:' || url.host !== location.host || (method !== 'GET' && method !== 'HEAD'))
        return nativeFetch.apply(this, arguments);
      var signal = (init && init.signal) || (request && request.signal);
      return new Promise(function (resolve, reject) {
        var abortError = function () { return new DOMException('The user aborted a request.', 'AbortError'); };
        if (signal && signal.aborted) { reject(abortError()); return; }
        var xhr = new XMLHttpRequest();
        xhr.open(method, url.href);
        xhr.responseType = 'arraybuffer';
        xhr.onload = function () {
          var status = xhr.status || 200;
          var body = method === 'HEAD' || status === 204 || status === 304 ? null : xhr.response;
          resolve(new Response(body, {status: status, statusText: xhr.statusText,
                                      headers: parseHeaders(xhr.getAllResponseHeaders())}));
        };
        xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
        xhr.onabort = function () { reject(abortError()); };
        if (signal) signal.addEventListener('abort', function () { xhr.abort(); });
        xhr.send();
      });
    };
  }
  if (window.tomewrightHost) return;
  window.tomewrightHost = new Promise(function (resolve, reject) {
    var tries = 0;
    function connect() {
      if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
        new QWebChannel(window.qt.webChannelTransport, function (channel) {
          resolve(channel.objects.tomewright);
        });
      } else if (++tries < 200) {
        setTimeout(connect, 5);
      } else {
        reject(new Error('The desktop host is not available.'));
      }
    }
    connect();
  });
})();
