#include "service/core/json_parse.h"

namespace tomewright {
namespace {

// Thrown from the parser callback to stop at the first container past the bound; nlohmann's parser
// passes it through untouched, and the partly built document is released as the stack unwinds.
struct TooDeep {};

}  // namespace

ParsedJson parseJson(std::string_view text, int maxDepth) {
    ParsedJson parsed;
    // The callback's depth counts the containers around the event, so the outermost array or
    // object starts at depth 0 and the one at depth maxDepth would be nested maxDepth + 1 deep.
    auto bound = [maxDepth](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start) &&
            depth >= maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/false);
        if (value.is_discarded()) return parsed;
        parsed.outcome = ParsedJson::Outcome::Ok;
        parsed.value = std::move(value);
    } catch (const TooDeep&) {
        parsed.outcome = ParsedJson::Outcome::TooDeep;
    }
    return parsed;
}

}  // namespace tomewright
