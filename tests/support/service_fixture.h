#pragma once
// A fresh library store in a temporary folder, a clock the test moves by hand, and short ways to
// send requests through LibraryService::handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "service/accounts/accounts.h"
#include "service/catalogue/catalogue.h"
#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/dates.h"
#include "service/library_service.h"
#include "service/net/outside_client.h"
#include "service/notices/notices.h"
#include "service/patrons/card_code.h"
#include "service/patrons/library_card.h"
#include "service/patrons/patron_records.h"
#include "service/reservations/reservations.h"
#include "service/router/paging.h"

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
    // Sends a multipart form (an upload) through respond.
    Answer callForm(const std::string& method, const std::string& path, MultipartForm form, const std::string& token);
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
    std::unique_ptr<LibraryService> service;
};

// Expects a refusal with this status and message (and, when given, the field it is attached to).
void expectRefusal(const Answer& answer, int status, const std::string& message, const std::string& field = "");

}  // namespace tomewright::testing
