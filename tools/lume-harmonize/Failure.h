#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace lume::cli
{
/** Exit statuses, also listed in --help. */
enum ExitStatus
{
    exitSuccess = 0,
    exitRuntimeFailure = 1, // a file could not be read or written
    exitUsageError = 2,     // the command line, a parameter or a value is wrong
    exitNoKey = 3           // --detect-key found too few notes to name a key
};

/** Why a run stops: the exit status and a one-line message without the
    program's name, which main() puts in front. */
struct Failure
{
    int status = exitRuntimeFailure;
    juce::String message;
};

inline Failure usageError(const juce::String& message)
{
    return {exitUsageError, message};
}

inline Failure runtimeFailure(const juce::String& message)
{
    return {exitRuntimeFailure, message};
}

/** Nothing on success, the failure otherwise. */
using Outcome = std::optional<Failure>;

/** A value or the failure that prevented it. */
template <typename T>
class Expected
{
public:
    Expected(T v) : value(std::move(v)) {}
    Expected(Failure f) : failure(std::move(f)) {}

    bool ok() const noexcept { return !failure.has_value(); }
    const Failure& error() const { return *failure; }

    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }

private:
    std::optional<T> value;
    std::optional<Failure> failure;
};

/** A file name as the user wrote it, quoted for a message. */
inline juce::String quoted(const juce::String& path)
{
    return "'" + path + "'";
}
} // namespace lume::cli
