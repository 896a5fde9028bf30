#pragma once

#include "varmo/base/object/IObject.h"

namespace Json {
class Value;
}

namespace varmo::panorama::data {

// A record the panorama service's documents are read into. The error code
// tells a delivered record (0) from the readers' stand-ins for an empty
// answer (3) and for an answer without a panorama (2).
class IPanoramaResult : public base::object::IObject {
public:
    // Takes the members it knows from a JSON object; any other value leaves
    // the record unchanged.
    virtual void updateWithJsonValue(Json::Value const& value) = 0;
    virtual int getErrorCode() const = 0;
    virtual void setErrorCode(int code) = 0;
    // Brings the record's shot dates to their display form ("2019.05").
    virtual void changeDataStringFormat() = 0;
};

}  // namespace varmo::panorama::data
