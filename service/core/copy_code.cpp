/*
 * Converts between an accession number and its printed copy code by adding or removing the TW-
 * prefix.
 */
#include "service/core/copy_code.h"

#include "service/core/values.h"

namespace tomewright {

namespace {
constexpr std::string_view kPrefix = "TW-";
}

std::string copyCode(std::string_view accessionNumber) { return std::string(kPrefix) + std::string(accessionNumber); }

std::string accessionFromCode(std::string_view code) {
    // Case and surrounding spaces are ignored, so " tw-a12 " gives "A12"; text without the prefix
    // comes back trimmed and upper-cased.
    std::string rest = upper(trim(code));
    if (rest.rfind(kPrefix, 0) == 0) rest.erase(0, kPrefix.size());
    return rest;
}

}  // namespace tomewright
