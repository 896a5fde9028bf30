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

protected:
    // The refusal of a reader this one reads through (empty without one):
    // a reader that decodes its images through another says its reason.
    static std::string const& refusalOf(IRefusalReason const* inner) {
        static std::string const none;
        return inner != nullptr ? inner->getRefusal() : none;
    }
};

}  // namespace varmo::content::reader
