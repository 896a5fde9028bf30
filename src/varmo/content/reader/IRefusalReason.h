#pragma once

#include <string>

namespace varmo::content::reader {

// A reader that can say why it refused the body it last read, so that the
// one line the content manager writes for a refused body names the reason
// and the reader need not write a second one.
class IRefusalReason {
public:
    virtual ~IRefusalReason() = default;
    // Empty when the last read was not refused or gave no reason.
    virtual std::string const& getRefusal() const = 0;
};

}  // namespace varmo::content::reader
