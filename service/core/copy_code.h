#pragma once
// The code on the QR label inside every printed copy: "TW-" and the copy's accession number.
#include <string>
#include <string_view>

namespace tomewright {

std::string copyCode(std::string_view accessionNumber);
// The accession number a scanned or typed code names: trimmed, upper-cased, without the label's
// prefix. A bare accession number comes back as it is (upper-cased).
std::string accessionFromCode(std::string_view code);

}  // namespace tomewright
