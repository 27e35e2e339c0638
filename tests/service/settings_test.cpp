// The configuration answer and the administrator's settings.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// The fixture signs in the administrator once per test. save wraps values under "values".
class SettingsTest : public ServiceTest {
protected:
    std::string admin = signIn(kAdmin);

    Answer save(const Json& values) { return call("PUT", "/admin/settings", {{"values", values}}, admin); }
    // Refetches the whole list on every call, so it always shows what is stored. It returns null
    // for an absent key.
    Json entry(const std::string& key) {
        const Json list = call("GET", "/admin/settings", {}, admin).body["data"];
        for (const auto& e : list)
            if (e["key"] == key) return e;
        return nullptr;
    }
};

TEST_F(SettingsTest, ConfigurationFieldsInOrder) {
    Json config = call("GET", "/config", {}, signIn(number(3))).body;
    std::vector<std::string> keys;
    // Collecting keys in iteration order checks their order as well as their set.
    for (const auto& [k, v] : config.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "library_name", "library_location", "library_number_prefix", "loan_days", "card_valid_months",
                        "ebook_loan_days", "max_ebook_loans", "fine_per_day", "max_unpaid_fine", "currency_symbol",
                        "material_types", "all_material_types", "tablet_only_types", "patron_categories", "sources"}));
    EXPECT_EQ(config["library_name"], "Vellamar Municipal Library");
    EXPECT_EQ(config["loan_days"], 7);
    EXPECT_EQ(config["fine_per_day"], 5);
    EXPECT_EQ(config["currency_symbol"], "₱");
    EXPECT_EQ(config["material_types"]["Local Archive"], Json::array({"Local History", "Ordinances", "Clippings"}));
    EXPECT_EQ(config["all_material_types"].size(), 7u);
    EXPECT_EQ(config["sources"], (Json{{"openlibrary", true}, {"google", false}}));
}

TEST_F(SettingsTest, ListShowsEveryEntryWithTypedValues) {
    // There are 15 entries. Each entry carries its label, group, type, hint, current value,
    // default and an overridden flag.
    Json list = call("GET", "/admin/settings", {}, admin).body["data"];
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[0]["key"], "library_name");
    EXPECT_EQ(list[14]["key"], "overdue_reminder_days");
    Json loanDays = entry("loan_days");
    EXPECT_EQ(loanDays, (Json{{"key", "loan_days"},
                              {"label", "Loan period (days)"},
                              {"group", "Print books"},
                              {"type", "integer"},
                              {"hint", "How long a print book can be borrowed."},
                              {"value", 7},
                              {"default", 7},
                              {"overridden", false}}));
    // Time settings come back as text, while integer settings come back as numbers.
    EXPECT_EQ(entry("notify_time")["value"], "08:00");
}

TEST_F(SettingsTest, OverrideAndPutBack) {
    Answer first = save({{"loan_days", 14}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["message"], "Settings saved.");
    EXPECT_EQ(entry("loan_days")["value"], 14);
    EXPECT_EQ(entry("loan_days")["default"], 7);
    EXPECT_EQ(entry("loan_days")["overridden"], true);
    // The override also reaches the configuration answer.
    EXPECT_EQ(call("GET", "/config", {}, admin).body["loan_days"], 14);

    save({{"loan_days", 21}});
    // Only the first override records the default, so later saves keep 7.
    EXPECT_EQ(entry("loan_days")["default"], 7);  // the first saved default stays

    // Saving null puts the setting back: the value returns to its default and the stored default
    // row is removed.
    save({{"loan_days", nullptr}});
    EXPECT_EQ(entry("loan_days")["value"], 7);
    EXPECT_EQ(entry("loan_days")["overridden"], false);
    EXPECT_TRUE(service->db().value("SELECT value FROM demo_meta WHERE key = 'default.loan_days'").is_null());

    // Putting back a setting that was never changed changes nothing.
    Answer again = save({{"max_reservations", ""}});
    EXPECT_EQ(again.body["message"], "Settings saved.");
    EXPECT_EQ(entry("max_reservations")["value"], 3);

    // The value is stored exactly as typed but read back as the integer 7.
    save({{"loan_days", "007"}});
    EXPECT_EQ(service->db().value("SELECT value FROM demo_meta WHERE key = 'loan_days'"), "007");
    EXPECT_EQ(entry("loan_days")["value"], 7);
}

TEST_F(SettingsTest, ValuesAreCheckedAgainstTheirRules) {
    struct Case {
        const char* key;
        Json value;
        bool accepted;
        const char* message;
    };
    // Range failures share one message built from the setting's label.
    const char* const loanDays = "Check “Loan period (days)”: that value isn't allowed.";
    // The cases show these rules: loan_days must be a whole number from 1 to 90, and "1e1" is
    // refused; fine_per_day accepts decimal text but no negatives; notify_time needs a two-digit
    // hour from 00 to 23; the prefix takes 1 to 8 letters in either case; the currency symbol
    // length limit lies between "PHP₱₱" and "PESO₱₱"; library_name allows up to 120 characters.
    const std::vector<Case> cases = {
        {"loan_days", 91, false, loanDays},
        {"loan_days", 0, false, loanDays},
        {"loan_days", 2.5, false, loanDays},
        {"loan_days", "1e1", false, loanDays},
        {"loan_days", 90, true, nullptr},
        {"max_reservations", 0, true, nullptr},
        {"fine_per_day", "2.50", true, nullptr},
        {"fine_per_day", "-1", false, "Check “Fine per day”: that value isn't allowed."},
        {"fine_per_day", "abc", false, "Check “Fine per day”: that value isn't allowed."},
        {"notify_time", "8:00", false, "Enter the reminder time like 08:00."},
        {"notify_time", "24:00", false, "Enter the reminder time like 08:00."},
        {"notify_time", "23:59", true, nullptr},
        {"library_number_prefix", "vel", true, nullptr},
        {"library_number_prefix", "VEL1", false, "Use letters only for the Control Number prefix, e.g. VELM."},
        {"library_number_prefix", "ABCDEFGHI", false, "Use letters only for the Control Number prefix, e.g. VELM."},
        {"currency_symbol", "PHP₱₱", true, nullptr},
        {"currency_symbol", "PESO₱₱", false, "Check “Currency symbol”: that value isn't allowed."},
        {"library_name", std::string(120, 'x'), true, nullptr},
        {"library_name", std::string(121, 'x'), false, "Check “Library name”: that value isn't allowed."},
    };
    // Each case is saved alone, so accepted values stay stored for the checks after the loop.
    for (const auto& c : cases) {
        Answer a = save({{c.key, c.value}});
        if (c.accepted) {
            EXPECT_EQ(a.status, 200) << c.key << " " << c.value.dump() << a.body.dump();
        } else {
            // The refusal names the field as values.<key>.
            expectRefusal(a, 422, c.message, std::string("values.") + c.key);
        }
    }
    // "2.50" reads back as the number 2.5, and the prefix is kept in the case typed.
    EXPECT_EQ(entry("fine_per_day")["value"], 2.5);
    EXPECT_EQ(service->db().value("SELECT value FROM demo_meta WHERE key = 'library_number_prefix'"), "vel");
}

TEST_F(SettingsTest, OneBadEntryRefusesTheWholeRequest) {
    Json values = Json::object();
    values["loan_days"] = 14;
    values["max_reservations"] = 99;
    // The bad entry also blocks the valid loan_days change, so nothing is stored.
    expectRefusal(save(values), 422, "Check “Reservations per patron”: that value isn't allowed.",
                  "values.max_reservations");
    EXPECT_EQ(entry("loan_days")["value"], 7);
    EXPECT_EQ(entry("loan_days")["overridden"], false);
}

TEST_F(SettingsTest, UnknownKeysAndMissingValues) {
    // Unknown keys are ignored, yet the answer still reports success.
    Answer unknown = save({{"no_such_setting", 5}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body["message"], "Settings saved.");
    // The request is refused when values is missing, is text, or is null.
    for (const Json& body : {Json::object(), Json{{"values", "text"}}, Json{{"values", nullptr}}})
        expectRefusal(call("PUT", "/admin/settings", body, admin), 422, "The values field is required.", "values");
}

}  // namespace
}  // namespace tomewright::testing
