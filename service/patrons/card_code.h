#pragma once
// Library card codes: the Control Number signed with this installation's secret, so a QR code
// cannot be forged by typing a neighbour's number into a generator; and the card's status.
#include <string>

#include "service/library/library.h"

namespace tomewright {

class CardCodes : public Area {
public:
    using Area::Area;

    // The text of a card's QR code: the number, ".", its signature.
    std::string cardToken(const std::string& number);
    std::string cardSignature(const std::string& number);
    // The Control Number a typed number or scanned card code names; a code whose signature does
    // not match is refused on `field`.
    std::string numberFrom(const std::string& scanned, const std::string& field);
    // "active", "expired" or "inactive".
    std::string cardStatus(const Row& user) const;
    // This installation's secret (made on first use), also the key under which other signed
    // texts, such as e-book file links, are signed; callers derive their own key from it.
    std::string installationSecret() { return cardSecret(); }

private:
    std::string cardSecret();
};

}  // namespace tomewright
