#pragma once
// Natural-language order of titles, as a reader expects a list to run: letters compare without
// regard to case or accents first ("apple" < "Banana" < "cherry"), spaces and punctuation come
// before digits and digits before letters; accents, then case (small first), then the bytes
// themselves break the remaining ties.
#include <string>
#include <string_view>

namespace tomewright {

class SortKey {
public:
    explicit SortKey(std::string_view text);
    bool operator<(const SortKey& other) const { return key_ < other.key_; }

private:
    // One byte string compared as bytes: the letter weights, then a mark per character for
    // accents, then one for capitals, then the text; a 0 byte ends each level so that a shorter
    // level sorts first.
    std::string key_;
};

}  // namespace tomewright
