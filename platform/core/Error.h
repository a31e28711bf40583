#pragma once
// The engine's error types. Game code does not catch them; the runtime does and logs them.

#include <stdexcept>
#include <string>

namespace sk {

/// Base of every error the engine raises.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A scene reference that is empty or whose object was destroyed, or an index outside an array.
class MissingReferenceError : public EngineError {
public:
    using EngineError::EngineError;
};

/// The scene is set up in a way the code cannot work with (missing component, empty template list...).
class ConfigurationError : public EngineError {
public:
    using EngineError::EngineError;
};

/// A call into the host app (the Java side or its desktop stand-in) failed.
class NativeCallError : public EngineError {
public:
    using EngineError::EngineError;
};

/// File, database or network failure inside a platform service.
class IoError : public EngineError {
public:
    using EngineError::EngineError;
};

} // namespace sk
