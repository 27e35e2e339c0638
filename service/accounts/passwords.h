#pragma once
#include <optional>
#include <string>

namespace tomewright {

// Checks a password against a stored bcrypt hash ($2a$, $2b$ or $2y$). Slow by design: call it
// without holding the service lock. A malformed or missing hash never matches.
bool verifyPassword(const std::string& password, const std::string& storedHash);
// Why a new password cannot be used as typed (NUL characters, or more than bcrypt reads), or nothing.
std::optional<std::string> passwordProblem(const std::string& password);
// Makes a new bcrypt hash ("$2y$", cost 12) for a staff password.
std::string hashPassword(const std::string& password);

}  // namespace tomewright
