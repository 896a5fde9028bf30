#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varmo::app::config::builder {

// The words a key of a description document takes: the one list the readers
// choose by and the asset lint checks the documents against.
//
// A word is compared exactly and case-sensitively. An absent key or an empty
// word takes the key's fallback quietly; any other unknown word takes it too,
// with one warning naming the document, the key, the word and the fallback,
// since a misspelt word otherwise changes what the map shows unseen.
struct DocumentKeyWords {
    // The key as it is written in the document, from its entry: "policy.type".
    std::string_view key;
    std::span<std::string_view const> words;
    // What an unknown word is taken as, for the warning.
    std::string_view fallback;

    // The word's place in `words`; nothing for an unknown or empty word.
    std::optional<std::size_t> find(std::string const& word, std::string const& document) const;
};

namespace document_words {

// Layer documents (layers/<name>): one entry per layer.

// The name a warning gives the layer document of a configuration name.
std::string LayerDocument(std::string const& configName);

// "type" of a map layer, in the order of MapLayerType.
inline constexpr std::array<std::string_view, 3> kMapLayerTypeWords{"w8q", "wtm_terrain", "label"};
enum class MapLayerType : std::size_t { W8q, WtmTerrain, Label };
inline constexpr DocumentKeyWords kMapLayerType{"type", kMapLayerTypeWords, "a plain layer"};

// "type" of a panorama layer, in the order of PanoramaLayerType.
inline constexpr std::array<std::string_view, 3> kPanoramaLayerTypeWords{"panorama_tile", "panorama_preview",
                                                                         "panorama_masking"};
enum class PanoramaLayerType : std::size_t { Tile, Preview, Masking };
inline constexpr DocumentKeyWords kPanoramaLayerType{"type", kPanoramaLayerTypeWords, "a plain layer"};

// "policy.type", in the order of LayerPolicyType.
inline constexpr std::array<std::string_view, 9> kLayerPolicyWords{"visible_node",
                                                                   "keeping_visible_node_zoom_in",
                                                                   "keeping_visible_node_zoom_inout",
                                                                   "leaf_node",
                                                                   "visible_adjacent_node",
                                                                   "auto_remove_shape_by_level",
                                                                   "panorama_preview",
                                                                   "panorama_tile",
                                                                   "panorama_masking"};
enum class LayerPolicyType : std::size_t {
    VisibleNode,
    KeepingVisibleNodeZoomIn,
    KeepingVisibleNodeZoomInOut,
    LeafNode,
    VisibleAdjacentNode,
    AutoRemoveShapeByLevel,
    PanoramaPreview,
    PanoramaTile,
    PanoramaMasking,
};
inline constexpr DocumentKeyWords kLayerPolicy{"policy.type", kLayerPolicyWords, "the empty policy"};

// "policy.animation.type": the animator's type is the place + 1, "none" 0.
inline constexpr std::array<std::string_view, 4> kShapeAnimationWords{"fade_in", "grow_up", "scale_up",
                                                                      "none"};
inline constexpr DocumentKeyWords kShapeAnimation{"policy.animation.type", kShapeAnimationWords,
                                                  "no animation"};

// "content.priority", in the order of the loading priorities (high 0,
// normal 1, low 2).
inline constexpr std::array<std::string_view, 3> kLoadingPriorityWords{"high", "normal", "low"};
inline constexpr DocumentKeyWords kLoadingPriority{"content.priority", kLoadingPriorityWords, "normal"};

}  // namespace document_words

}  // namespace varmo::app::config::builder
