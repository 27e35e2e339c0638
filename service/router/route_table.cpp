// The service's routes, in matching order: fixed words such as /ebooks/online come before the
// parameter routes that would otherwise take them. Commented-out lines are routes of features not
// built yet; they keep their place so that the order stays right when they arrive.
#include "service/router/local_backend.h"

namespace tomewright {

void LocalBackend::defineRoutes() {
    using A = Access;
    using B = LocalBackend;
    on("POST", "/login", A::Public, &B::login);
    on("GET", "/demo-cards", A::Public, &B::demoCards);
    on("GET", "/me", A::User, &B::me);
    on("POST", "/logout", A::User, &B::logout);
    on("GET", "/config", A::User, &B::config);
    on("GET", "/card", A::User, &B::card);
    on("GET", "/notifications", A::User, &B::notifications);
    on("GET", "/notifications/unread-count", A::User, &B::unreadCount);
    on("POST", "/notifications/read-all", A::User, &B::readAllNotifications);
    on("POST", "/notifications/:id/read", A::User, &B::readNotification);
    on("POST", "/device-tokens", A::User, &B::registerDeviceToken);
    on("DELETE", "/device-tokens", A::User, &B::removeDeviceToken);
    on("POST", "/patrons/:id/renew", A::Librarian, &B::renewCard);
    on("POST", "/patrons/:id/photo", A::Librarian, &B::setCardPhoto);
    on("DELETE", "/patrons/:id/photo", A::Librarian, &B::removeCardPhoto);
    // on("GET", "/home", A::User, &B::home);
    // on("GET", "/shelf", A::User, &B::shelf);
    // on("GET", "/ebooks", A::User, &B::ebooks);
    // on("GET", "/ebooks/online", A::User, &B::onlineEbooks);
    // on("POST", "/ebooks/online/open", A::User, &B::openOnlineEbook);
    // on("POST", "/ebooks/holdings", A::Librarian, &B::addToHoldings);
    // on("POST", "/ebooks", A::Librarian, &B::uploadEbook);
    // on("GET", "/ebooks/:id", A::User, &B::ebook);
    // on("PUT", "/ebooks/:id", A::Librarian, &B::updateEbook);
    // on("DELETE", "/ebooks/:id", A::Admin, &B::deleteEbook);
    // on("POST", "/ebooks/:id/page-count", A::User, &B::savePageCount);
    // on("POST", "/ebooks/:id/open", A::User, &B::openEbook);
    // on("PUT", "/ebooks/:id/progress", A::User, &B::saveProgress);
    // on("POST", "/ebooks/:id/bookmarks", A::User, &B::toggleBookmark);
    // on("POST", "/ebooks/:id/shelf", A::User, &B::toggleShelf);
    // on("GET", "/ebooks/:id/file", A::User, &B::ebookFile);
    // on("POST", "/ebooks/:id/borrow", A::User, &B::borrowEbook);
    // on("POST", "/ebooks/:id/return", A::User, &B::returnEbook);
    // on("POST", "/ebooks/:id/waitlist", A::User, &B::joinWaitlist);
    // on("DELETE", "/ebooks/:id/waitlist", A::User, &B::leaveWaitlist);
    on("GET", "/books", A::User, &B::books);
    on("POST", "/books", A::Librarian, &B::createBook);
    on("GET", "/books/:id", A::User, &B::book);
    on("POST", "/books/:id/reserve", A::User, &B::reserveBook);
    on("GET", "/my-reservations", A::User, &B::myReservations);
    on("POST", "/reservations/:id/cancel", A::User, &B::cancelReservation);
    on("GET", "/reservations", A::Librarian, &B::reservations);
    on("POST", "/fines/:id/pay", A::Librarian, &B::payFine);
    on("POST", "/fines/:id/waive", A::Librarian, &B::waiveFine);
    on("PUT", "/books/:id", A::Librarian, &B::updateBook);
    on("DELETE", "/books/:id", A::Admin, &B::deleteBook);
    on("POST", "/books/:id/copies", A::Librarian, &B::addCopies);
    on("PUT", "/copies/:id", A::Librarian, &B::updateCopy);
    on("GET", "/lookup/isbn/:isbn", A::Librarian, &B::lookupIsbn);
    on("POST", "/desk/patron", A::Librarian, &B::deskPatron);
    on("POST", "/desk/borrow/check", A::User, &B::deskBorrowCheck);
    on("POST", "/desk/borrow", A::User, &B::deskBorrow);
    on("POST", "/desk/return", A::User, &B::deskReturn);
    // on("GET", "/dashboard", A::Librarian, &B::dashboard);
    // on("GET", "/reports/analytics", A::Librarian, &B::analytics);
    // on("GET", "/reports/:report", A::Librarian, &B::report);
    // on("GET", "/reports/:report/export", A::Librarian, &B::exportReport);
    on("GET", "/loans", A::Librarian, &B::loans);
    on("GET", "/patrons", A::Librarian, &B::patrons);
    on("POST", "/patrons", A::Librarian, &B::createPatron);
    on("GET", "/patrons/:id", A::Librarian, &B::patron);
    on("PUT", "/patrons/:id", A::Librarian, &B::updatePatron);
    on("DELETE", "/patrons/:id", A::Admin, &B::deletePatron);
    on("GET", "/admin/settings", A::Admin, &B::adminSettings);
    on("PUT", "/admin/settings", A::Admin, &B::saveAdminSettings);
}

// Upkeep passes, in the order they run at most once a minute before a request.
void LocalBackend::defineUpkeep() {
    // addUpkeepPass("e-book loan expiry", [this] { expireEbookLoans(); });
    addUpkeepPass("reservation hold expiry", [this] { processExpiredReservations(); });
    addUpkeepPass("reminders", [this] { sendReminders(); });
}

}  // namespace tomewright
