// Bodies from outside the process are read with a bound on nesting, and a text field given a
// structure reads as empty instead of echoing the structure back.
#include <gtest/gtest.h>

#include "service/core/json_parse.h"
#include "service/core/values.h"

namespace tomewright::testing {
namespace {

std::string nested(int depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonParse, NestingIsBoundedWhileReading) {
    using O = ParsedJson::Outcome;
    struct Case {
        std::string text;
        O outcome;
    };
    const Case cases[] = {
        {R"({"a":[1,{"b":null}]})", O::Ok},
        {nested(kMaxJsonDepth), O::Ok},
        {nested(kMaxJsonDepth + 1), O::TooDeep},
        {nested(kMaxJsonDepth, "{\"k\":", "}"), O::Ok},
        {nested(kMaxJsonDepth + 1, "{\"k\":", "}"), O::TooDeep},
        {"{\"x\":" + nested(kMaxJsonDepth - 1) + "}", O::Ok},
        {"{\"x\":" + nested(kMaxJsonDepth) + "}", O::TooDeep},
        // The attack that crashed the server: 80,000 arrays, and unbalanced ones that never close.
        {nested(80'000), O::TooDeep},
        {std::string(1'000'000, '['), O::TooDeep},
        // Deep but invalid before the bound is reached is just invalid.
        {"[[[[}", O::Invalid},
        {"", O::Invalid},
        {"{\"a\":1} trailing", O::Invalid},
        {"\"text\"", O::Ok},
        {"null", O::Ok},
    };
    for (const auto& k : cases) {
        ParsedJson parsed = parseJson(k.text);
        EXPECT_EQ(parsed.outcome, k.outcome) << k.text.substr(0, 80);
        EXPECT_EQ(parsed.ok(), k.outcome == O::Ok);
        if (!parsed.ok()) {
            EXPECT_TRUE(parsed.value.is_null());
        }
    }
    EXPECT_EQ(parseJson(R"({"b":2,"a":1})").value.dump(), R"({"b":2,"a":1})");  // order kept
    EXPECT_EQ(parseJson(nested(3), 2).outcome, ParsedJson::Outcome::TooDeep);   // the bound is a parameter
    EXPECT_EQ(parseJson(nested(2), 2).outcome, ParsedJson::Outcome::Ok);
}

TEST(JsonParse, TextOfEveryKindOfValue) {
    struct Case {
        Json value;
        std::string text;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"  padded  ", "padded"},
        {true, "true"},
        {false, "false"},
        {42, "42"},
        {-7, "-7"},
        {2.5, "2.5"},
        {Json::array({1, 2}), ""},
        {Json::object({{"a", 1}}), ""},
        {Json::array(), ""},
    };
    for (const auto& k : cases) EXPECT_EQ(text(k.value), k.text) << k.value.dump();
    // A deep structure is never walked: this one would overflow the stack if it were serialised.
    Json deep = Json::array();
    Json* innermost = &deep;
    for (int i = 0; i < 200'000; ++i) innermost = &innermost->emplace_back(Json::array());
    EXPECT_EQ(text(deep), "");
    EXPECT_TRUE(optionalText(deep).is_null());
}

}  // namespace
}  // namespace tomewright::testing
