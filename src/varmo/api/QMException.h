#pragma once

#include <stdexcept>
#include <string>

namespace varmo::sdk {

/// The exceptions a bridge call throws into the host's call; no other public
/// operation throws them. what() is the reason.
class QMException : public std::runtime_error {
public:
    std::string const& name() const noexcept { return name_; }
    std::string const& reason() const noexcept { return reason_; }

protected:
    QMException(std::string name, std::string reason)
        : std::runtime_error(reason), name_(std::move(name)), reason_(std::move(reason)) {}

private:
    std::string name_;
    std::string reason_;
};

/// A bridge call made while the engine is not running ("Not initialized").
class QMInitializeException : public QMException {
public:
    explicit QMInitializeException(std::string reason)
        : QMException("QMInitializeException", std::move(reason)) {}
};

/// A service the bridge does not offer, e.g. an unknown manager protocol name.
class QMUnavailableException : public QMException {
public:
    explicit QMUnavailableException(std::string reason)
        : QMException("QMUnavailableException", std::move(reason)) {}
};

}  // namespace varmo::sdk
