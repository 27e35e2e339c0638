#pragma once
// Google Books as a source a library server may offer: its volumes read in the embedded viewer,
// in full (public domain) or in part (preview). Nothing here touches the store.
#include <string>

#include "service/core/json.h"
#include "service/net/outside_hosts.h"

namespace tomewright {

class OutsideClient;

class GoogleBooksClient {
public:
    GoogleBooksClient(OutsideClient& client, const OutsideHosts& hosts) : client_(client), hosts_(hosts) {}

    struct Found {
        Json readable = Json::array();  // e-book candidates readable in full
        Json previews = Json::array();  // other results with `access` "preview"
    };
    // Volumes the viewer can show. Raises OutsideError when the service fails.
    Found search(const std::string& text, const std::string& by = "all", int limit = 20);
    // A candidate with `preview_only` for an import, or null when the viewer cannot show the
    // volume. Raises OutsideError when the service fails.
    Json volume(const std::string& volumeId);

private:
    OutsideClient& client_;
    const OutsideHosts& hosts_;
};

}  // namespace tomewright
