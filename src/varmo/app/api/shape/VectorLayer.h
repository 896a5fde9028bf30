#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "varmo/app/api/shape/IVectorLayer.h"
#include "varmo/app/api/shape/VectorLayerBase.h"

namespace varmo::app::api::shape {

// A host shape layer drawn by the passes of its pass type, at its z-order
// among their layers, while it is enabled.
class VectorLayer : public VectorLayerBase<IVectorLayer> {
public:
    VectorLayer(IAppEngine* engine, view::IRenderView* view, LayerData const& data);
    ~VectorLayer() override;

    std::string const& getPassName() const { return _passName; }

    // Pass type to pass name; a type outside the table reads as empty.
    static std::map<std::int32_t, std::string> const _PassTable;
    static std::string const& _GetPassName(std::int32_t passType);

protected:
    void _doEnable() override;
    void _doDisable() override;

private:
    std::string _passName;
};

}  // namespace varmo::app::api::shape
