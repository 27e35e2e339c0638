#pragma once
// The e-book record: one e-book as every e-book list answers it. The dashboard and the patron home
// show e-books; lending and reading keep their own rules beside this record.
#include <string>

#include "service/library/library.h"

namespace tomewright {

class EbookRecords : public Area {
public:
    using Area::Area;

    // A select-list item counting the e-book's reading sessions since a moment bound as its one
    // parameter, for a query over `ebooks e`: "(SELECT COUNT(*) ...) AS reads_count".
    static const std::string& readsSinceSql();

    // A row of `ebooks` as the record; `reads_count` is present when the row carries it.
    Json ebookRecord(const Row& row);
    // Licences free now, counting every open loan and every offer that has not lapsed.
    int64_t availableLicenses(const Row& row);
};

}  // namespace tomewright
