// A value or the reason there is none: how the loader's readers and the host's set-up return
// what they found, so that an error cannot be left unread in an out-parameter.
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace hostsim {

// The reason, as a reader says it: "path: what is wrong".
struct Error {
    std::string text;
};

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error.text)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // "" when there is a value.
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

// Done, or the reason it could not be.
struct Done {};
using Status = Result<Done>;

}  // namespace hostsim
