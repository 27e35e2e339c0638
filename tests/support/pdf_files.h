#pragma once
// PDF files of any exact size for upload tests: a real one-page document whose padding comment is
// a byte pattern that differs along the file, so that a byte range read back can be told apart.
#include <string>

#include "service/router/request.h"

namespace tomewright::testing {

inline std::string pdfOfSize(size_t total) {
    const std::string head =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "%";
    const std::string tail = "\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    std::string pdf = head;
    const size_t padding = total > head.size() + tail.size() ? total - head.size() - tail.size() : 0;
    pdf.reserve(head.size() + padding + tail.size());
    for (size_t i = 0; i < padding; ++i) {
        char c = static_cast<char>((i * 131 + i / 251) % 251);
        if (c == '\n' || c == '\r') c = ' ';  // the padding stays one comment line
        pdf += c;
    }
    pdf += tail;
    return pdf;
}

// The upload form of the e-book upload screen.
inline MultipartForm uploadForm(std::string bytes, const std::string& fileName = "ordinance.pdf",
                                const std::string& contentType = "application/pdf",
                                const std::string& title = "Barangay Ordinance 12",
                                const std::string& materialType = "Ordinances") {
    MultipartForm form;
    if (!title.empty()) form.fields.emplace_back("title", title);
    if (!materialType.empty()) form.fields.emplace_back("material_type", materialType);
    form.files.push_back(UploadedFile{"file", fileName, contentType, std::move(bytes)});
    return form;
}

}  // namespace tomewright::testing
