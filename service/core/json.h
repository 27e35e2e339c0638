#pragma once
// Field order is part of the protocol, so every JSON value the service builds keeps insertion order.
#include <nlohmann/json.hpp>

namespace tomewright {
using Json = nlohmann::ordered_json;
}
