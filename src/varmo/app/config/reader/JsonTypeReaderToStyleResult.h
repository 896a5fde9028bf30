#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/reader/ITypeReader.h"

namespace Json {
class Value;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::app::config::builder {
class StyleResult;
}

namespace varmo::app::config::reader {

// Reads a map's style document into a StyleResult on the render thread,
// inside read: its font names, its categories, the map's tilt visibility and
// the style sets the style builder makes of the same document. Bodies of at
// most 9 bytes and bodies that are no JSON document (an error page, a cut
// body; logged with the address) are answered with the null data, a result
// with two empty, initialised style sets.
class JsonTypeReaderToStyleResult : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    static constexpr unsigned int kMaximumNullLength = 9;

    // The view is not owned and must outlive the reader. The device type is
    // the application's (1 a watch, which keeps one font only).
    JsonTypeReaderToStyleResult(view::IRenderView* view, content::ContentType const& contentType,
                                app::DeviceType deviceType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _contentType; }
    void setContentManager(content::IContentManager* manager) override { _contentManager = manager; }
    void setPriority(std::int32_t priority) override { _priority = priority; }
    std::int32_t getPriority() const override { return _priority; }
    void setOption(std::shared_ptr<content::LoadingOption> const& option) override { _option = option; }
    void release() override { _contentManager = nullptr; }

    // "label" 1, "vector-mesh" 2, "raster-mesh" 3, "raster-normal" 4,
    // "raster" 5, anything else 0.
    static std::int16_t _getCategoryType(std::string const& name);
    // "L0" to "L4" give 0 to 4, anything else 1.
    static std::int32_t _getGroupLevel(std::string const& name);
    // "top-view-only" 1, "tilt-only" 2, anything else 0.
    static std::int32_t _getVisibleOnTilit(std::string const& name);

protected:
    // Fills the result from the parsed document. A value of the wrong JSON
    // type raises Json::LogicError, which the content manager turns into the
    // null data.
    void _makeStyleResult(app::config::builder::StyleResult& result, Json::Value const& document);

private:
    view::IRenderView* _view;
    content::ContentType _contentType;
    std::int32_t _priority = 1;
    content::IContentManager* _contentManager = nullptr;
    std::shared_ptr<content::LoadingOption> _option;
    std::shared_ptr<base::object::IObject> _nullData;
    app::DeviceType _deviceType;
};

}  // namespace varmo::app::config::reader
