#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/core/json.h"

namespace tomewright {

// A refusal of the service: a status and a JSON body that always holds `message`.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, Json body)
        : std::runtime_error(body.value("message", std::string{})), status_(status), body_(std::move(body)) {}
    ApiError(int status, const std::string& message) : ApiError(status, Json{{"message", message}}) {}
    ApiError(int status, const char* message) : ApiError(status, std::string(message)) {}

    int status() const { return status_; }
    const Json& body() const { return body_; }
    // Response headers that go with the refusal over HTTP (e.g. Retry-After on a 429).
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
    ApiError& withHeader(std::string name, std::string value) {
        headers_.emplace_back(std::move(name), std::move(value));
        return *this;
    }

    // 422 with the one field that caused it: {message, errors: {field: [message]}}.
    static ApiError validation(const std::string& field, const std::string& message) {
        Json errors = Json::object();
        errors[field] = Json::array({message});
        return ApiError(422, Json{{"message", message}, {"errors", std::move(errors)}});
    }
    static ApiError notFound() { return ApiError(404, "Not found."); }

private:
    int status_;
    Json body_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace tomewright
