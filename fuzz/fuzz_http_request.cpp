// A request as bytes from the network, through the same steps as the front: Beast's parser with
// the front's head limit, the refusals on the head, the body limit by type, then the conversion to
// the service's Request (query, bounded JSON, multipart), or for other paths the UI folder lookup
// and the range choice.
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "server/request_reader.h"
#include "server/ui_files_front.h"
#include "service/core/byte_range.h"
#include "service/router/percent_decode.h"

namespace {

namespace http = boost::beast::http;
namespace net = boost::asio;

// A small UI folder with the data folder inside it, made once.
const tomewright::front::UiFolder& folder() {
    static const tomewright::front::UiFolder made = [] {
        const auto root = std::filesystem::temp_directory_path() / "tomewright-fuzz-ui";
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "help");
        std::ofstream(root / "index.html") << "index";
        std::ofstream(root / "app.js") << "app";
        std::ofstream(root / "help" / "index.html") << "help";
        std::ofstream(root / "data" / "tomewright.sqlite") << "store";
        return tomewright::front::UiFolder(root, root / "data");
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tomewright;
    net::const_buffer input(data, size);
    http::request_parser<http::string_body> parser;
    parser.header_limit(32 * 1024);
    parser.eager(false);
    boost::beast::error_code ec;
    size_t used = parser.put(input, ec);
    if (ec || !parser.is_header_done()) return 0;
    input += used;

    auto& req = parser.get();
    const std::string_view type = req[http::field::content_type];
    std::optional<uint64_t> length;
    if (parser.content_length()) length = *parser.content_length();
    if (front::refuseOnHead({req.method_string(), length, parser.chunked(), type})) return 0;
    parser.body_limit(front::bodyLimitFor(type));
    parser.eager(true);
    while (!parser.is_done() && input.size() > 0) {
        used = parser.put(input, ec);
        if (ec == http::error::need_more && used == 0) return 0;
        if (ec && ec != http::error::need_more) return 0;
        input += used;
    }
    if (!parser.is_done()) return 0;

    const std::string_view path = front::targetPath(req.target());
    if (path.empty()) return 0;
    if (front::isApiPath(path)) {
        front::RequestHead head{req.method_string(), req.target(), type, std::nullopt};
        if (req.count(http::field::authorization)) head.authorization = req[http::field::authorization];
        auto read = front::readApiRequest(head, req.body(), "127.0.0.1");
        if (auto* request = std::get_if<Request>(&read)) {
            if (request->path.empty() || request->path.front() != '/') std::abort();
            if (!request->body.is_object()) std::abort();
        } else if (std::get<front::Reply>(read).status < 400) {
            std::abort();
        }
        return 0;
    }
    std::string decoded;
    try {
        decoded = percentDecode(path);
    } catch (const std::exception&) {
        return 0;
    }
    if (auto file = folder().resolve(decoded)) {
        if (!folder().allowed(*file) || file->filename() == "tomewright.sqlite") std::abort();
    }
    if (req.count(http::field::range)) {
        auto choice = chooseRange(req[http::field::range], 3);
        if (choice.kind == RangeChoice::Kind::Part && (choice.length == 0 || choice.first + choice.length > 3))
            std::abort();
    }
    return 0;
}
