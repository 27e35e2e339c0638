#pragma once
// Pieces of the catalogue shared by its source files.
#include <cstdint>
#include <string>

#include "service/core/json.h"
#include "service/store/database.h"

namespace tomewright::catalogue {

// `copies` or `count` of a request, read as a whole number (0 when missing or not a number) and
// held to 1..200; a refusal names the field.
int64_t requestedCopies(const Json& body, const char* fieldName);

// Adds `count` copies to a book; each takes its own row id, six digits wide, as accession number.
// Runs inside the caller's transaction.
void insertCopies(Database& db, int64_t bookId, int64_t count, const std::string& now);

}  // namespace tomewright::catalogue
