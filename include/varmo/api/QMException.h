#pragma once

#include <stdexcept>
#include <string>

namespace varmo::sdk {

/// The exceptions a bridge call throws into the host's call; no other public
/// operation throws them. what() is the reason.
class QMException : public std::runtime_error {
public:
    /// The kind's class name: "QMInitializeException" or
    /// "QMUnavailableException".
    std::string const& name() const noexcept { return name_; }
    /// The reason, as what() answers it.
    std::string const& reason() const noexcept { return reason_; }

protected:
    /// For the two kinds: their class name and the reason.
    QMException(std::string name, std::string reason)
        : std::runtime_error(reason), name_(std::move(name)), reason_(std::move(reason)) {}

private:
    std::string name_;
    std::string reason_;
};

/// A bridge call made while the engine is not running ("Not initialized").
class QMInitializeException : public QMException {
public:
    /// Made by the bridge: "Not initialized" for a call while the engine is
    /// not running; "Failed to create RenderBuffer" or "Failed to create
    /// GLContext" when the OpenGL ES container cannot start the engine.
    explicit QMInitializeException(std::string reason)
        : QMException("QMInitializeException", std::move(reason)) {}
};

/// A service the bridge does not offer, e.g. an unknown manager protocol name.
class QMUnavailableException : public QMException {
public:
    /// Made by the bridge and the view objects, with a reason naming what is
    /// missing.
    explicit QMUnavailableException(std::string reason)
        : QMException("QMUnavailableException", std::move(reason)) {}
};

}  // namespace varmo::sdk
