#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::content::reader {

// Hands downloaded font files through unchanged. Anything shorter than
// kMinimumLength (error pages, truncated bodies) is answered with the null
// data, an empty byte array, so it counts as a failed download.
class FontTypeReader : public base::object::ObjectBase<ITypeReader> {
public:
    static constexpr unsigned int kMinimumLength = 1001;

    explicit FontTypeReader(ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void setCurrentURL(std::string const&) override {}
    ContentType const& getContentType() const override { return _contentType; }
    void setContentManager(IContentManager* manager) override { _contentManager = manager; }
    void setPriority(std::int32_t priority) override { _priority = priority; }
    std::int32_t getPriority() const override { return _priority; }
    void setOption(std::shared_ptr<LoadingOption> const& option) override { _option = option; }
    void release() override { _contentManager = nullptr; }

private:
    ContentType _contentType;
    std::int32_t _priority = 1;
    IContentManager* _contentManager = nullptr;
    std::shared_ptr<LoadingOption> _option;
    std::shared_ptr<base::object::IObject> _nullData;
};

}  // namespace varmo::content::reader
