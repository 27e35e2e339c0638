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
    bool operator<(const SortKey& other) const;

private:
    std::string primary_;    // letters folded, one weight per character
    std::string accents_;    // one mark per character: 0 plain, 1 accented
    std::string cases_;      // one mark per character: 0 small or caseless, 1 capital
    std::string text_;
};

}  // namespace tomewright
