// The outcome of an operation that can fail: its value, or the error that kept it from being
// made, with the kind of error where callers act on it.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tessa {

// What kind of failure an Error is.
enum class ErrorKind {
    Failed,   // the operation could not be done; the text says why
    Refused,  // it was not done on purpose (a file changed by another program, say)
};

// A failure and the text that explains it to the user.
struct Error {
    ErrorKind kind = ErrorKind::Failed;
    std::string text;
};

inline Error failed(std::string text) {
    return {ErrorKind::Failed, std::move(text)};
}
inline Error refused(std::string text) {
    return {ErrorKind::Refused, std::move(text)};
}

// A value of T or an Error.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    // The error; only when not ok().
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // The error; only when not ok().
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool ok_ = true;
};

}  // namespace tessa
