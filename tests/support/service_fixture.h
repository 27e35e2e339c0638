#pragma once
// A fresh library store in a temporary folder, a clock the test moves by hand, and short ways to
// send requests through LocalBackend::handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "service/core/dates.h"
#include "service/router/local_backend.h"

namespace tomewright::testing {

inline TimePoint at(const std::string& local) { return *parseLocalTimestamp(local); }

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ServiceTest : public ::testing::Test {
protected:
    explicit ServiceTest(const std::string& start = "2026-11-05 10:00:00");

    // Builds the service (again) on the same folder, as a restart would.
    void restart();

    Answer call(const std::string& method, const std::string& path, const Json& body = Json::object(),
                const std::string& token = "", const Query& query = {});
    // Signs in and returns the token; staff numbers get their demo password.
    std::string signIn(const std::string& number);
    // The Control Number of a user of the demo library.
    std::string number(int64_t userId);

    static constexpr const char* kAdmin = "LIB2026-00001";
    static constexpr const char* kLibrarian = "LIB2026-00002";
    static constexpr const char* kAdminPassword = "tomewright-admin";
    static constexpr const char* kLibrarianPassword = "tomewright-librarian";

    TempDir dir;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<LocalBackend> service;
};

// Expects a refusal with this status and message (and, when given, the field it is attached to).
void expectRefusal(const Answer& answer, int status, const std::string& message, const std::string& field = "");

}  // namespace tomewright::testing
