/*
 * Feeds renderables, keyed by layer name, to a pass and turns them into uniform blocks and draw
 * calls. Tests fill the view with add(); the pass then asks the view for the collectors of its
 * layers, once while preparing and again while drawing. The position of a renderable in that
 * flattened list is also the index of its uniform block. The collectors therefore have to stay
 * unchanged between preparation and execution, or a draw would read the block of another
 * renderable.
 */
#pragma once

// A render view and a concrete pass for driving the Metal technique and
// pass base without the engine; shared by tests and benchmarks. Include
// after the engine harness: the graphics-core doubles' namespace would
// shadow its unqualified names.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/GraphicsDoubles.h"
#include "graphics/core/LayerCollector.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"

namespace varmo::test::metal {

using ::varmo::graphics::effect::MetalEffectTechnique;
using ::varmo::graphics::effect::MetalPassBase;
using LayerCollector = varmo::test::graphics::LayerCollector;

// The fake render view of the graphics core on a Metal device, with named
// shape collectors, a technique and the project's asset folder.
class MetalEffectView : public varmo::test::graphics::FakeRenderView {
public:
    varmo::graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return metalDevice; }
    // A layer that nothing was added to gets the shared fallback collector instead of null,
    // because renderables() dereferences the result without a check.
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& layer) const override {
        auto const it = collectors.find(layer);
        return it == collectors.end() ? fallback.get() : it->second.get();
    }
    // Hands x and y through unchanged and adds viewPositionZ as z. The request is logged in
    // askedPositions, which is mutable because this override is const.
    Vector3 getViewPosition(Vector2 const& point) const override {
        askedPositions.push_back(point);
        return {point.x, point.y, viewPositionZ};
    }
    std::shared_ptr<varmo::graphics::effect::IEffectTechnique> getEffectTechnique() const override {
        return technique;
    }
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }

    void add(std::string const& layer, std::shared_ptr<varmo::graphics::renderable::IRenderable const> r) {
        // operator[] leaves a null pointer for a new layer, which is filled below; later calls for
        // that layer append to the same collector.
        auto& collector = collectors[layer];
        if (!collector) {
            collector = std::make_shared<LayerCollector>();
        }
        collector->addRenderable(r);
    }

    // Not owned, and null until the test sets it.
    varmo::graphics::MetalGraphicsDevice* metalDevice = nullptr;
    std::map<std::string, std::shared_ptr<LayerCollector>> collectors;
    std::shared_ptr<LayerCollector> fallback = std::make_shared<LayerCollector>();
    std::shared_ptr<MetalEffectTechnique> technique;
    std::shared_ptr<content::asset::AssetManager> assets;
    double viewPositionZ = 0.0;
    mutable std::vector<Vector2> askedPositions;
};

// The smallest concrete pass: every renderable of its layers gets its own
// per-draw block in prepareExecute and one draw of three vertices in execute.
class TestPass : public MetalPassBase {
public:
    using MetalPassBase::_bindParameters;
    using MetalPassBase::_getEncoder;
    using MetalPassBase::layerInfos;
    using MetalPassBase::MetalPassBase;

    // Keeps the order of layerInfos and, within a layer, that of its collector. A renderable found
    // in two layers is listed twice and so takes two indexes. The cast throws std::bad_cast if the
    // renderer is not an IRenderView.
    std::vector<RenderablePtr> renderables() const {
        std::vector<RenderablePtr> out;
        for (auto const& info : layerInfos) {
            for (auto const& r : dynamic_cast<varmo::view::IRenderView const&>(*renderView)
                                     .getShapeCollector(info.layerName)
                                     ->getRenderables()) {
                out.push_back(r);
            }
        }
        return out;
    }

    void _doPrepareExecute() override {
        ++prepared;
        auto const list = renderables();
        for (auto* buffers : {&vertexUniformBuffers, &fragmentUniformBuffers}) {
            for (auto const& [index, buffer] : *buffers) {
                // Only Growable buffers hold one block per draw. They are resized before the
                // binding loop so that block i exists for each i, and keep one block when the list
                // is empty.
                if (buffer->getType() == varmo::graphics::buffer::UniformBlockType::Growable) {
                    buffer->resize(static_cast<unsigned>(std::max<std::size_t>(list.size(), 1)));
                }
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            _bindParameters(list[i], static_cast<unsigned>(i));
        }
    }

    std::int32_t _doExecute() override {
        auto const encoder = _getEncoder();
        // Without an encoder nothing can be drawn, and the returned draw count is 0.
        if (!encoder) {
            return 0;
        }
        auto const list = renderables();
        for (std::size_t i = 0; i < list.size(); ++i) {
            _bindTextures(list[i]);
            _bindVertexAttributes(list[i]);
            auto bind = [&](UniformBuffers const& buffers, bool vertex) {
                for (auto const& [index, buffer] : buffers) {
                    bool const perDraw = buffer->getType() == varmo::graphics::buffer::UniformBlockType::Growable;
                    // With a block size of 256, for example, the draw with i = 2 reads from offset
                    // 512. Other block types are shared by the draws and bind at offset 0.
                    std::uint64_t const offset = perDraw ? std::uint64_t{buffer->getBlockSize()} * i : 0;
                    if (vertex) {
                        encoder->setVertexBuffer(buffer->getBuffer(), offset, index);
                    } else {
                        encoder->setFragmentBuffer(buffer->getBuffer(), offset, index);
                    }
                }
            };
            bind(vertexUniformBuffers, true);
            bind(fragmentUniformBuffers, false);
            encoder->drawPrimitives(platform::metal::MTLPrimitiveTypeTriangle, 0, 3);
        }
        return static_cast<std::int32_t>(list.size());
    }

    // Counts preparations, including those with no renderables.
    int prepared = 0;
};

}  // namespace varmo::test::metal
