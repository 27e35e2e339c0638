#pragma once
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/core/api_error.h"
#include "service/core/clock.h"
#include "service/core/dates.h"
#include "service/core/json.h"
#include "service/net/outside_hosts.h"
#include "service/router/request.h"
#include "service/store/local_db.h"

namespace tomewright {

class LocalBackend;
class OutsideClient;

// What a handler receives. The database lock is held for the whole handler, except inside
// `unlocked`, which a handler uses while it waits for the network or hashes a password.
class Context {
public:
    Context(const Request& request, std::unique_lock<std::mutex>& lock) : request(request), lock_(lock) {}

    const Request& request;
    std::unordered_map<std::string, std::string> params;  // percent-decoded path parameters
    Row user = Json::object();                            // the signed-in user's row; empty on public routes

    const Json& body() const { return request.body; }
    const MultipartForm* form() const { return request.form ? &*request.form : nullptr; }
    // The first value of a query parameter, if any.
    std::optional<std::string> query(std::string_view name) const;
    const std::string& param(const std::string& name) const { return params.at(name); }
    // A path id read as a number; a text that is no number gives 0, which no row has.
    int64_t id(const std::string& name = "id") const;

    template <class F>
    auto unlocked(F&& work) -> decltype(work()) {
        lock_.unlock();
        struct Relock {
            std::unique_lock<std::mutex>& l;
            ~Relock() { l.lock(); }
        } relock{lock_};
        return work();
    }

private:
    std::unique_lock<std::mutex>& lock_;
};

enum class Access { Public, User, Librarian, Admin };

struct BackendOptions {
    std::filesystem::path dataDir;
    std::shared_ptr<const Clock> clock;  // the system clock when empty
    OutsideHosts hosts;                  // addresses of Open Library and the other outside services
};

// The library service: one method per operation, reached through one route table.
class LocalBackend {
public:
    using Handler = Result (LocalBackend::*)(Context&);

    static constexpr long long kUpkeepIntervalMs = 60'000;

    // Opens (or seeds) the store in options.dataDir and builds the service on it.
    static std::unique_ptr<LocalBackend> open(BackendOptions options);
    LocalBackend(std::unique_ptr<LocalDb> db, BackendOptions options);

    // Answers a request; refusals come back as their status and body, any other failure as
    // 500 with its message. Safe to call from several threads.
    Answer respond(const Request& request);
    // The same, but refusals and failures are raised.
    Answer handle(const Request& request);

    // ---- router helpers shared by every handler
    void on(const char* method, const char* pattern, Access access, Handler handler);
    void defineRoutes();
    void defineUpkeep();
    Row authenticate(const std::string& authorization);
    static bool isStaff(const Row& user);
    Json paginate(const std::string& sql, const Params& params, const Context& ctx, int64_t defaultPerPage,
                  const std::function<Json(const Row&)>& mapRow);
    static std::string like(std::initializer_list<std::string_view> columns, const std::string& term,
                            Params& params);
    void maintain();
    // Adds a pass to the upkeep round that runs before requests, at most once a minute.
    void addUpkeepPass(std::string name, std::function<void()> pass);

    static bool matchRoute(const std::vector<std::string>& segments, std::string_view path,
                           std::vector<std::string_view>& values);

    LocalDb& db() { return *db_; }
    const Calendar& calendar() const { return calendar_; }
    const OutsideHosts& hosts() const { return options_.hosts; }

    // ---- settings
    std::string meta(const std::string& key, const std::string& fallback);
    double setting(const std::string& key, double fallback);
    Result config(Context& ctx);
    Result adminSettings(Context& ctx);
    Result saveAdminSettings(Context& ctx);
    Json settingsList();

    // ---- card code and card status
    std::string cardSecret();
    std::string cardSignature(const std::string& number);
    std::string cardToken(const std::string& number);
    std::string numberFrom(const std::string& scanned, const std::string& field);
    std::string cardStatus(const Row& user) const;

    // ---- sign-in and accounts
    Json userRes(const Row& user, bool withLoanCount = false);
    std::string issueToken(int64_t userId, const std::string& deviceName);
    Result login(Context& ctx);
    Result demoCards(Context& ctx);
    Result me(Context& ctx);
    Result logout(Context& ctx);

    // ---- notices and reminders (service/notices/)
    // Writes the notice once ever per key; false when the key was already sent.
    bool notifyOnce(const std::string& key, int64_t userId, const std::string& kind, const std::string& title,
                    const std::string& body, const Json& link);
    void sendReadyNotice(const Row& reservation);  // reservation row with the book's `title`
    void sendReminders();                          // the reminder pass of the upkeep round
    Json noticeRes(const Row& row);
    Result notifications(Context& ctx);
    Result unreadCount(Context& ctx);
    Result readAllNotifications(Context& ctx);
    Result readNotification(Context& ctx);
    Result registerDeviceToken(Context& ctx);
    Result removeDeviceToken(Context& ctx);

    // ---- fines (service/circulation/)
    double fineFor(int64_t days);
    std::string money(double amount);
    double unpaidFines(int64_t userId);
    Json finesOf(int64_t userId);
    // A fines row with `book_id`, `book_title` (null when the loan chain is broken) and
    // `handler_name` (the settling user's name, or null) beside its own columns.
    Json fineRes(const Row& row);
    Result payFine(Context& ctx);
    Result waiveFine(Context& ctx);

    // ---- loan and reservation records (service/circulation/)
    // Base SELECT of every loan list (aliases l, c, b, u, f); see loan_query.cpp for its columns.
    static const std::string& loanQuery();
    Json loanRes(const Row& row);
    Json loan(int64_t loanId);
    // A reservations row with the book's title, author, cover_url, call_number, shelf_location
    // (null when the book is gone) and, for withPatron, `patron_name` and `patron_library_number`.
    Json reservationRes(const Row& row, bool withPatron);

    // ---- catalogue (service/circulation/)
    // Every book column plus `copies_count`, `available_count`, `held_count` and `waiting_count`, as
    // one SELECT whose rows are named `books`: callers append WHERE, ORDER BY and LIMIT clauses.
    static std::string bookCountsSql();
    Row bookWithCounts(int64_t bookId);  // null when there is no such book
    Json bookRes(const Row& row, bool withCounts, bool withCopies = false);
    Json bookCopies(int64_t bookId);
    Json bookShow(int64_t bookId, const Row& caller);
    static std::string copyCode(const std::string& accessionNumber);
    Result books(Context& ctx);
    Result book(Context& ctx);
    Result createBook(Context& ctx);
    Result updateBook(Context& ctx);
    Result deleteBook(Context& ctx);
    Result addCopies(Context& ctx);
    Result updateCopy(Context& ctx);
    Result lookupIsbn(Context& ctx);
    // Outside HTTP for Open Library and the Internet Archive, with the look-up cache of this service.
    OutsideClient& outside();
    // The ISBN look-up result for a cleaned ISBN, or null; waits on the network, so call it unlocked.
    Json isbnDetails(const std::string& isbn);

    // ---- library card (service/patrons/)
    void ensureCardCanBorrow(const Row& user, const std::string& field);
    int64_t cardMonths();
    Json card(const Row& user);
    Row patronRow(int64_t id);
    Result card(Context& ctx);
    Result renewCard(Context& ctx);
    Result setCardPhoto(Context& ctx);
    Result removeCardPhoto(Context& ctx);

    // ---- reservation queue (service/circulation/)
    int64_t freeCopies(int64_t bookId, std::optional<int64_t> exceptUserId = std::nullopt);
    std::vector<Row> promoteNext(int64_t bookId);  // the reservations it made ready, in queue order
    void processExpiredReservations();
    std::string pickupDeadline();
    Result reserveBook(Context& ctx);
    Result myReservations(Context& ctx);
    Result cancelReservation(Context& ctx);
    Result reservations(Context& ctx);

    // ---- circulation desk (service/circulation/)
    struct BorrowPlan {
        Row borrower;  // users row
        Row copy;      // book_copies row with the book's `title`
    };
    Row findCopy(const std::string& code);
    Row findPatron(const std::string& code);
    BorrowPlan resolveBorrow(const Context& ctx);
    Result deskPatron(Context& ctx);
    Result deskBorrowCheck(Context& ctx);
    Result deskBorrow(Context& ctx);
    Result deskReturn(Context& ctx);

    // ---- loan listings (service/circulation/)
    Result loans(Context& ctx);

    // ---- patron records (service/patrons/)
    Result patrons(Context& ctx);
    Result patron(Context& ctx);
    Result createPatron(Context& ctx);
    Result updatePatron(Context& ctx);
    Result deletePatron(Context& ctx);
    // Who may manage whom: staff accounts (and staff roles) are the administrator's alone.
    void ensureCanManage(const Row& actor, const Row& target, const std::string& role);
    struct PatronFields {
        Json columns = Json::object();  // column -> value to write
        std::string password;           // a new password to hash, or empty
    };
    PatronFields patronFields(const Json& body, const Row& existing, bool editingSelf);
    std::string nextLibraryNumber();

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;  // literal segments, or ":name" for a parameter
        std::vector<std::string> names;
        Access access;
        Handler handler;
    };

    BackendOptions options_;
    std::unique_ptr<LocalDb> db_;
    Calendar calendar_;
    std::mutex mutex_;  // serialises every use of the database
    std::vector<Route> routes_;
    std::vector<std::pair<std::string, std::function<void()>>> upkeep_;
    long long lastUpkeepMs_ = 0;
    std::shared_ptr<OutsideClient> outside_;  // made on first use; shared so the header needs no definition
    bool upkeepRan_ = false;
};

}  // namespace tomewright
