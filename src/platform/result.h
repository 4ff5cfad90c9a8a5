#pragma once

#include "platform/system_error.h"

#include <optional>
#include <utility>

namespace tarn {

// The outcome of a platform call that gives a value: the value, or the error. Nothing is thrown.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}          // NOLINT: implicit on purpose
    Result(SystemError error) : m_error(error) {}           // NOLINT: implicit on purpose

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    [[nodiscard]] T& value() { return *m_value; }
    [[nodiscard]] const T& value() const { return *m_value; }
    [[nodiscard]] const SystemError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    SystemError m_error{};
};

// The outcome of a platform call that gives no value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(SystemError error) : m_error(error) {}           // NOLINT: implicit on purpose

    [[nodiscard]] bool ok() const { return !m_error.failed(); }
    [[nodiscard]] const SystemError& error() const { return m_error; }

private:
    SystemError m_error{};
};

} // namespace tarn
