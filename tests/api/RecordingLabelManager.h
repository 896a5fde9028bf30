/*
 * Stands in for the engine's label manager in tests and turns each call into a text message
 * instead of a change on a map. A call goes through `record`, which renders its arguments as
 * strings, and then `store`, which adds object addresses, keeps a completion if there is one and
 * appends the message. Getters take the same path and then return a preset answer, which the
 * setters leave alone. Code under test gets the manager by name from `LabelEngine`, and
 * `LabelTestView` is a view built on such an engine. Completions are kept but not run here, so a
 * test must call them itself.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/QMException.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk::doubles {

// One message as the label bridge received it: its name and each argument
// rendered as text, in the message's order, the view name last. `objects`
// holds the addresses of the shared objects among the arguments, in order,
// so a test can tell the very instance from an equal copy.
struct LabelMessage {
    std::string name;
    // A method that takes a completion adds "callback" or "no callback" after the view name, so
    // for those messages the view name is the last entry but one.
    std::vector<std::string> args;
    // The addresses own nothing: a message doesn't keep its objects alive, and once one is
    // destroyed a new object may get the same address. Hold the shared pointers in the test for as
    // long as they are compared.
    std::vector<void const*> objects;

    // Compares the text alone and leaves `objects` out, so an expected message can be written
    // without any address. Two messages that carry different instances with the same text are
    // equal; to prove that the very instance was passed, compare `objects` separately.
    bool operator==(LabelMessage const& other) const { return name == other.name && args == other.args; }
};

// GoogleTest finds this function through argument-dependent lookup and uses it to print a message
// when an expectation fails, so it has to stay in the namespace of `LabelMessage`. The arguments
// "roads" and "main" of a removal print as removeLabelLayer(roads, main). Object addresses are not
// printed, so messages that differ in them alone look the same.
inline void PrintTo(LabelMessage const& message, std::ostream* out) {
    *out << message.name << "(";
    for (std::size_t i = 0; i < message.args.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << message.args[i];
    }
    *out << ")";
}

namespace label_render {

// Returns the text without quotes or escapes. A string literal would not come here: the conversion
// from pointer to bool outranks building a std::string, so `render("x")` would pick the bool
// overload and give "true". Pass a std::string.
inline std::string render(std::string const& text) {
    return text;
}
// A missing ID becomes "none", which is also what an ID spelled "none" gives. An ID that is
// present but empty gives an empty text, so it stays distinct from a missing one.
inline std::string render(std::optional<std::string> const& text) {
    return text ? *text : "none";
}
inline std::string render(bool flag) {
    return flag ? "true" : "false";
}
// The integer overloads take exactly these 64-bit types. A plain int converts equally well to
// several overloads, which makes the call ambiguous, so enums are cast before they are rendered.
inline std::string render(std::int64_t value) {
    return std::to_string(value);
}
inline std::string render(std::uint64_t value) {
    return std::to_string(value);
}
inline std::string render(double value) {
    // A fresh stream writes six significant digits: 127.5 stays "127.5", 127.1234567 becomes
    // "127.123" and 1000000.0 becomes "1e+06". Values that differ only beyond the sixth digit
    // therefore make equal messages.
    std::ostringstream out;
    out << value;
    return out.str();
}
// Widening to double is exact, and the six digits hide the tail this exposes: 0.1f prints as
// "0.1". A test can thus expect the short decimal form for float arguments.
inline std::string render(float value) {
    return render(static_cast<double>(value));
}
// The text is the enumerator's number, not its name, so inserting or reordering enumerators
// changes the expected messages of tests that spell the number out.
inline std::string render(LabelLayerType type) {
    return render(static_cast<std::int64_t>(type));
}
inline std::string render(platform::Point point) {
    return "(" + render(point.x) + "," + render(point.y) + ")";
}
// The text tells only whether a callback was passed, since two callables can't be compared. To
// check which one it was, a test has to run it.
inline std::string render(MapLabelManagerProtocol::Completion const& completion) {
    return completion ? "callback" : "no callback";
}
// Gives three different texts: "null" for no object, "point()" for a point without a WGS
// coordinate and "point(x,y)" for one that has it. The coordinate is read only after `hasWgsCoord`
// has confirmed it.
inline std::string render(std::shared_ptr<MapPoint> const& point) {
    if (!point) {
        return "null";
    }
    if (!point->hasWgsCoord()) {
        return "point()";
    }
    // Longitude goes into x and latitude into y, so longitude 127.5 with latitude 37.25 gives
    // "point(127.5,37.25)". Six significant digits leave three decimals for such a longitude:
    // 127.12345 and 127.12349 both read "127.123".
    return "point" + render(platform::Point{point->wgsCoord().longitude, point->wgsCoord().latitude});
}
// Joins the text and its style index with a slash, so "Cafe" with index 2 gives "text:Cafe/2". The
// conditional covers the whole sum, which keeps a null pointer from being read.
inline std::string render(std::shared_ptr<PoiText> const& text) {
    return text ? "text:" + text->text() + "/" + render(text->styleIndex()) : "null";
}
// Only the ID is written. Badges that share an ID but differ otherwise give the same text, and
// only their addresses tell them apart.
inline std::string render(std::shared_ptr<PoiBadge> const& badge) {
    return badge ? "badge:" + badge->badgeID() : "null";
}
inline std::string render(std::shared_ptr<Poi> const& poi) {
    return poi ? "poi:" + poi->itemID() : "null";
}
// Writes the style ID alone. Changes to other settings of the options don't show in the message,
// so a test that cares about them must look at the options object itself.
inline std::string render(std::shared_ptr<PoiOptions> const& options) {
    return options ? "options:" + options->styleID() : "null";
}
inline std::string render(std::shared_ptr<WaveTextOptions> const& options) {
    return options ? "wave options:" + options->styleID() : "null";
}
// The prefix differs from the one for LOD options below, so the text still shows which kind was
// passed when both use the same layer ID.
inline std::string render(std::shared_ptr<LabelLayerOptions> const& options) {
    return options ? "layer options:" + options->layerID() : "null";
}
inline std::string render(std::shared_ptr<LodLabelLayerOptions> const& options) {
    return options ? "lod layer options:" + options->layerID() : "null";
}
// Identifies a style by its level alone. A list of styles for levels 3 and 10 reads "[poi
// level:3,poi level:10]", whatever else those styles contain.
inline std::string render(std::shared_ptr<PerLevelPoiStyle> const& style) {
    return style ? "poi level:" + render(style->level()) : "null";
}
// Both parts are cast to pick one integer overload without ambiguity. A duration of 300 with
// method number 1 gives "(300,1)".
inline std::string render(AnimationInterpolation interpolation) {
    return "(" + render(static_cast<std::uint64_t>(interpolation.duration)) + "," +
           render(static_cast<std::int64_t>(interpolation.method)) + ")";
}
// Builds on the interpolation text, so the same values give "frame(300,1)". Anything else the
// frame holds is not part of the text.
inline std::string render(std::shared_ptr<AnimationKeyFrame> const& frame) {
    return frame ? "frame" + render(frame->interpolation()) : "null";
}
inline std::string render(std::shared_ptr<PerLevelWaveTextStyle> const& style) {
    return style ? "wave level:" + render(style->level()) : "null";
}
// Has to come after the overloads above. Lookup for the elements sees the overloads declared
// before this template, and argument-dependent lookup doesn't search `label_render` for the map
// types, so an element overload added further down would not be found here.
template <class T>
std::string render(std::vector<T> const& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        // An empty list gives "[]" and two IDs give "[a,b]". Commas inside an element are not
        // escaped, so the single ID "a,b" gives that same text.
        text += (i == 0 ? "" : ",") + render(list[i]);
    }
    return text + "]";
}

// The fallback of three overloads: values that aren't shared objects add no address. The two forms
// below are more specialised, so the compiler prefers them for a shared pointer and for a list of
// shared pointers.
template <class T>
void collect(std::vector<void const*>&, T const&) {}
// A null pointer is stored as a null address instead of being skipped, which keeps the positions
// in `objects` in step with the shared arguments.
template <class T>
void collect(std::vector<void const*>& objects, std::shared_ptr<T> const& object) {
    objects.push_back(object.get());
}
// Adds one address per element, in list order, directly to the flat list. With an options object
// followed by a list of three, the list's addresses are at indexes 1 to 3; an empty list adds
// nothing.
template <class T>
void collect(std::vector<void const*>& objects, std::vector<std::shared_ptr<T>> const& list) {
    for (auto const& object : list) {
        objects.push_back(object.get());
    }
}

}  // namespace label_render

// What a recording bridge keeps: its messages in arrival order and the
// completions they carried, which a test runs as the engine would once it
// has done the change.
class MessageRecorder {
public:
    std::vector<LabelMessage> messages;
    // Holds copies of the non-empty callbacks in arrival order. Because empty ones are left out,
    // an index here need not match the index of the message that brought the callback. Running one
    // doesn't remove it.
    std::vector<std::function<void()>> completions;
    // Called with each message as it arrives, when set.
    std::function<void(LabelMessage const&)> onMessage;

    // The names of the messages, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (auto const& message : messages) {
            result.push_back(message.name);
        }
        return result;
    }
    // Hands over the messages and leaves an empty list, so the next check sees only what arrives
    // later. `completions` stays as it is and has to be cleared separately between steps.
    std::vector<LabelMessage> take() { return std::exchange(messages, {}); }

protected:
    // Keeps one message: `texts` are the arguments as the bridge's render
    // overloads write them.
    template <class... Args>
    void store(char const* name, std::vector<std::string> texts, Args const&... args) {
        // The steps are ordered so that the message is whole, with its addresses, before it is
        // appended, and the completion is already stored when `onMessage` runs. The folds over the
        // comma operator work from left to right, which gives `objects` the order of the
        // arguments.
        LabelMessage message{name, std::move(texts), {}};
        (label_render::collect(message.objects, args), ...);
        (keep(args), ...);
        messages.push_back(std::move(message));
        // The hook runs inside the recorded call, before a getter reads its answer, so it can
        // still set the value which that same call returns. It receives a reference into
        // `messages`, valid only until that vector changes.
        if (onMessage) {
            onMessage(messages.back());
        }
    }

private:
    // Takes the arguments that aren't completions and does nothing with them. As a template it
    // matches their types exactly, so none of them is converted to a std::function for the
    // overload below.
    template <class T>
    void keep(T const&) {}
    // For an argument of exactly this type a non-template overload wins over the template. A bare
    // lambda would match the template better and be dropped, so callbacks must arrive here already
    // wrapped.
    void keep(std::function<void()> const& completion) {
        if (completion) {
            completions.push_back(completion);
        }
    }
};

// A label bridge that records every message and answers its getters with
// the values a test sets. The position getter makes a new point at each
// call, as the bridge does.
class RecordingLabelManager : public MapLabelManagerProtocol, public MessageRecorder {
public:

    // The answers don't depend on the item, layer or view asked about, and no method here changes
    // them. After `setPoiRank` with 5, `getPoiRank` still returns 0 until the test sets this
    // field.
    std::int64_t rankAnswer = 0;
    bool clickableAnswer = false;
    bool isShowAnswer = false;
    // While this is empty, `getPoiPosition` returns a null pointer, which lets a test play an item
    // without a position.
    std::optional<GeoCoordinate> positionAnswer;
    double orientationAnswer = 0.0;
    platform::Point pixelOffsetAnswer{};
    // Starts as true, unlike the other flags, so layers count as visible until a test says
    // otherwise.
    bool layerVisibleAnswer = true;
    std::int64_t layerZOrderAnswer = 0;
    bool waveTextIsShowAnswer = false;
    bool isStartAnimatorAnswer = false;

    // The message text has just the layer ID of the options. Their address goes into `objects`, so
    // a test can check that the caller's own options object was passed on.
    void createLabelLayer(std::shared_ptr<LabelLayerOptions> options, std::string const& viewName) override {
        record("createLabelLayer", options, viewName);
    }
    void createLodLabelLayer(std::shared_ptr<LodLabelLayerOptions> options, std::string const& viewName) override {
        record("createLodLabelLayer", options, viewName);
    }
    // The ID is optional here: a call without one is recorded with "none" in its place, so the
    // number of arguments stays two.
    void removeLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) override {
        record("removeLabelLayer", layerID, viewName);
    }
    void removeLodLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) override {
        record("removeLodLabelLayer", layerID, viewName);
    }
    void clearLabelLayerItems(std::optional<std::string> const& layerID, LabelLayerType layerType,
                              std::string const& viewName) override {
        record("clearLabelLayerItems", layerID, layerType, viewName);
    }
    void clearAllExitTransitionLabels(std::string const& layerID, std::string const& viewName) override {
        record("clearAllExitTransitionLabels", layerID, viewName);
    }
    void clearAllExitTransitionLodLabels(std::string const& layerID, std::string const& viewName) override {
        record("clearAllExitTransitionLodLabels", layerID, viewName);
    }
    void setLayerVisible(bool visible, std::string const& layerID, LabelLayerType layerType,
                         std::string const& viewName) override {
        record("setLayerVisible", visible, layerID, layerType, viewName);
    }
    // Like the other getters, this records first and answers afterwards. A test can therefore
    // count how often a value was fetched, and it must allow for these messages when it compares
    // the whole list.
    bool getLayerVisible(std::string const& layerID, LabelLayerType layerType, std::string const& viewName) override {
        record("getLayerVisible", layerID, layerType, viewName);
        return layerVisibleAnswer;
    }
    void setLayerZOrder(std::int64_t zOrder, std::string const& layerID, LabelLayerType layerType,
                        std::string const& viewName) override {
        record("setLayerZOrder", zOrder, layerID, layerType, viewName);
    }
    std::int64_t getLayerZOrder(std::string const& layerID, LabelLayerType layerType,
                                std::string const& viewName) override {
        record("getLayerZOrder", layerID, layerType, viewName);
        return layerZOrderAnswer;
    }
    void clearAllLabelLayers(std::string const& viewName) override { record("clearAllLabelLayers", viewName); }
    // The flag comes before the ID, as in the other layer setters. For layer "a" in view "main"
    // the arguments are "true", "a", "main".
    void setLabelLayerClickable(bool clickable, std::string const& layerID, std::string const& viewName) override {
        record("setLabelLayerClickable", clickable, layerID, viewName);
    }
    void setLodLabelLayerClickable(bool clickable, std::string const& layerID, std::string const& viewName) override {
        record("setLodLabelLayerClickable", clickable, layerID, viewName);
    }
    void showAllPois(std::string const& layerID, std::string const& viewName) override {
        record("showAllPois", layerID, viewName);
    }
    void hideAllPois(std::string const& layerID, std::string const& viewName) override {
        record("hideAllPois", layerID, viewName);
    }
    void showAllLodPois(std::string const& layerID, std::string const& viewName) override {
        record("showAllLodPois", layerID, viewName);
    }
    void hideAllLodPois(std::string const& layerID, std::string const& viewName) override {
        record("hideAllLodPois", layerID, viewName);
    }
    void showAllWaveTexts(std::string const& layerID, std::string const& viewName) override {
        record("showAllWaveTexts", layerID, viewName);
    }
    void hideAllWaveTexts(std::string const& layerID, std::string const& viewName) override {
        record("hideAllWaveTexts", layerID, viewName);
    }

    // Adds two addresses, the options first and the position second, even when one is null. The
    // callback is recorded after the view name and is put into `completions` if it isn't empty;
    // the item is not created, and nothing runs the callback here.
    void createPoi(std::string const& itemID, std::shared_ptr<PoiOptions> option, std::shared_ptr<MapPoint> position,
                   std::string const& layerID, LabelLayerType layerType, std::string const& viewName,
                   Completion callback) override {
        record("createPoi", itemID, option, position, layerID, layerType, viewName, callback);
    }
    // One options object serves all the items, so it adds a single address however many IDs there
    // are. The list lengths are not checked against each other; they are recorded as given.
    void createPois(std::vector<std::string> const& itemIDs, std::shared_ptr<PoiOptions> option,
                    Points const& positions, std::string const& layerID, LabelLayerType layerType,
                    std::string const& viewName, Completion callback) override {
        record("createPois", itemIDs, option, positions, layerID, layerType, viewName, callback);
    }
    // Differs from `createPois` in taking a list of options, which adds one address per entry. The
    // separate message name shows which of the two ways the caller chose.
    void createPoisWithOptions(std::vector<std::string> const& itemIDs,
                               std::vector<std::shared_ptr<PoiOptions>> const& options, Points const& positions,
                               std::string const& layerID, LabelLayerType layerType, std::string const& viewName,
                               Completion callback) override {
        record("createPoisWithOptions", itemIDs, options, positions, layerID, layerType, viewName, callback);
    }
    void removePoi(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                   std::string const& viewName, Completion callback) override {
        record("removePoi", itemID, layerID, layerType, viewName, callback);
    }
    void removePois(std::vector<std::string> const& itemIDs, std::string const& layerID, LabelLayerType layerType,
                    std::string const& viewName, Completion callback) override {
        record("removePois", itemIDs, layerID, layerType, viewName, callback);
    }
    // Here `callback` is a plain flag. It is recorded as "true" or "false" before the view name
    // and adds nothing to `completions`, unlike the Completion argument of the methods above.
    void showPois(std::vector<std::string> const& itemIDs, std::string const& layerID, LabelLayerType layerType,
                  bool autoMove, bool callback, std::string const& viewName) override {
        record("showPois", itemIDs, layerID, layerType, autoMove, callback, viewName);
    }
    void hidePois(std::vector<std::string> const& itemIDs, std::string const& layerID, LabelLayerType layerType,
                  std::string const& viewName) override {
        record("hidePois", itemIDs, layerID, layerType, viewName);
    }
    void changePoiStyle(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                        std::string const& styleID, bool transition, std::string const& viewName) override {
        record("changePoiStyle", itemID, layerID, layerType, styleID, transition, viewName);
    }
    // The texts come first, then the style ID and only then the item ID, whereas `changePoiStyle`
    // starts with the item. Mind this when reading arguments by index: the item ID is at index 2
    // here and at index 0 there.
    void changePoiText(std::vector<std::shared_ptr<PoiText>> const& texts, std::string const& styleID,
                       std::string const& poiID, std::string const& layerID, LabelLayerType layerType,
                       bool transition, std::string const& viewName) override {
        record("changePoiText", texts, styleID, poiID, layerID, layerType, transition, viewName);
    }
    void setPoiRank(std::int64_t rank, std::string const& poiID, std::string const& layerID,
                    LabelLayerType layerType, std::string const& viewName) override {
        record("setPoiRank", rank, poiID, layerID, layerType, viewName);
    }
    std::int64_t getPoiRank(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                            std::string const& viewName) override {
        record("getPoiRank", itemID, layerID, layerType, viewName);
        return rankAnswer;
    }
    void setPoiClickable(bool clickable, std::string const& poiID, std::string const& layerID,
                         LabelLayerType layerType, std::string const& viewName) override {
        record("setPoiClickable", clickable, poiID, layerID, layerType, viewName);
    }
    bool getPoiClickable(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                         std::string const& viewName) override {
        record("getPoiClickable", itemID, layerID, layerType, viewName);
        return clickableAnswer;
    }
    bool getPoiIsShow(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                      std::string const& viewName) override {
        record("getPoiIsShow", itemID, layerID, layerType, viewName);
        return isShowAnswer;
    }

    void setPoiPosition(std::shared_ptr<MapPoint> position, std::string const& poiID, std::string const& layerID,
                        std::string const& viewName) override {
        record("setPoiPosition", position, poiID, layerID, viewName);
    }
    // The call is recorded before the answer is checked, so a request that gets null is still in
    // the list. Since each returned point is a new object, compare its coordinates and not its
    // address.
    std::shared_ptr<MapPoint> getPoiPosition(std::string const& itemID, std::string const& layerID,
                                             std::string const& viewName) override {
        record("getPoiPosition", itemID, layerID, viewName);
        if (!positionAnswer) {
            return nullptr;
        }
        return MapPoint::create(positionAnswer->longitude, positionAnswer->latitude);
    }
    void setPoiOrientation(double orientation, std::string const& poiID, std::string const& layerID,
                           std::string const& viewName) override {
        record("setPoiOrientation", orientation, poiID, layerID, viewName);
    }
    double getPoiOrientation(std::string const& itemID, std::string const& layerID,
                             std::string const& viewName) override {
        record("getPoiOrientation", itemID, layerID, viewName);
        return orientationAnswer;
    }
    // The offset is recorded as one argument, such as "(3,4)", not as two, so the item ID follows
    // at index 1.
    void setPoiPixelOffset(platform::Point offset, std::string const& poiID, std::string const& layerID,
                           std::string const& viewName) override {
        record("setPoiPixelOffset", offset, poiID, layerID, viewName);
    }
    platform::Point getPoiPixelOffset(std::string const& itemID, std::string const& layerID,
                                      std::string const& viewName) override {
        record("getPoiPixelOffset", itemID, layerID, viewName);
        return pixelOffsetAnswer;
    }
    // The new position comes after the layer ID, and its address is kept. Nothing moves:
    // `positionAnswer` keeps its value, so a test that expects the new place from the getter has
    // to set it.
    void movePoi(std::string const& itemID, std::string const& layerID, std::shared_ptr<MapPoint> at,
                 std::uint64_t duration, std::string const& viewName) override {
        record("movePoi", itemID, layerID, at, duration, viewName);
    }
    void rotatePoi(std::string const& itemID, std::string const& layerID, double angle, std::uint64_t duration,
                   std::string const& viewName) override {
        record("rotatePoi", itemID, layerID, angle, duration, viewName);
    }
    void movePoiOnPath(std::string const& itemID, std::string const& layerID, Points const& path,
                       std::uint64_t duration, float cornerRadius, float jumpThreshold,
                       std::string const& viewName) override {
        record("movePoiOnPath", itemID, layerID, path, duration, cornerRadius, jumpThreshold, viewName);
    }
    // Has one argument more than `movePoiOnPath`: the base angle sits between the path and the
    // duration. The duration is thus at index 4 here, but at index 3 in the other message.
    void moveAndRotatePoi(std::string const& itemID, std::string const& layerID, Points const& path,
                          float baseRadian, std::uint64_t duration, float cornerRadius, float jumpThreshold,
                          std::string const& viewName) override {
        record("moveAndRotatePoi", itemID, layerID, path, baseRadian, duration, cornerRadius, jumpThreshold,
               viewName);
    }

    // Both items are passed as objects, so `objects` gets two addresses, first the item and then
    // the one it shares with.
    void addPoiPositionShare(std::shared_ptr<Poi> poi, std::shared_ptr<Poi> withPoi,
                             std::string const& viewName) override {
        record("addPoiPositionShare", poi, withPoi, viewName);
    }
    // The partner is given by its ID here, not as an object as in the matching add call. Its text
    // has no "poi:" prefix, and `objects` holds one address only.
    void removePoiPositionShare(std::shared_ptr<Poi> poi, std::string const& withPoi,
                                std::string const& viewName) override {
        record("removePoiPositionShare", poi, withPoi, viewName);
    }
    void addPoiTransformShareWithPoi(std::shared_ptr<Poi> poi, std::shared_ptr<Poi> withPoi,
                                     std::string const& viewName) override {
        record("addPoiTransformShareWithPoi", poi, withPoi, viewName);
    }
    void removePoiTransformShareWithPoi(std::shared_ptr<Poi> poi, std::string const& withPoi,
                                        std::string const& viewName) override {
        record("removePoiTransformShareWithPoi", poi, withPoi, viewName);
    }
    // The shape is named by its ID, type number and layer ID, so only the item adds an address.
    // The removal below passes the shape's ID without type or layer.
    void addPoiTransformShareWithShape(std::shared_ptr<Poi> poi, std::string const& withShape, std::int64_t shapeType,
                                       std::string const& shapeLayerID, std::string const& viewName) override {
        record("addPoiTransformShareWithShape", poi, withShape, shapeType, shapeLayerID, viewName);
    }
    void removePoiTransformShareWithShape(std::shared_ptr<Poi> poi, std::string const& withShape,
                                          std::string const& viewName) override {
        record("removePoiTransformShareWithShape", poi, withShape, viewName);
    }

    // Badges are added as objects, giving texts such as "[badge:b1,badge:b2]" and one address
    // each. The methods to remove, show and hide them take IDs, so their lists have no prefix and
    // add no address.
    void addBadges(std::vector<std::shared_ptr<PoiBadge>> const& badges, std::string const& poiID,
                   std::string const& layerID, LabelLayerType layerType, std::string const& viewName) override {
        record("addBadges", badges, poiID, layerID, layerType, viewName);
    }
    void removeBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID, std::string const& layerID,
                      LabelLayerType layerType, std::string const& viewName) override {
        record("removeBadges", badgeIDs, poiID, layerID, layerType, viewName);
    }
    void showBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID, std::string const& layerID,
                    LabelLayerType layerType, std::string const& viewName) override {
        record("showBadges", badgeIDs, poiID, layerID, layerType, viewName);
    }
    void hideBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID, std::string const& layerID,
                    LabelLayerType layerType, std::string const& viewName) override {
        record("hideBadges", badgeIDs, poiID, layerID, layerType, viewName);
    }
    void clearBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                     std::string const& viewName) override {
        record("clearBadges", itemID, layerID, layerType, viewName);
    }
    void showStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                         std::string const& badgeID, std::string const& viewName) override {
        record("showStyleBadges", itemID, layerID, layerType, badgeID, viewName);
    }
    void hideStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                         std::string const& badgeID, std::string const& viewName) override {
        record("hideStyleBadges", itemID, layerID, layerType, badgeID, viewName);
    }
    void showAllStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                            std::string const& viewName) override {
        record("showAllStyleBadges", itemID, layerID, layerType, viewName);
    }
    void hideAllStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                            std::string const& viewName) override {
        record("hideAllStyleBadges", itemID, layerID, layerType, viewName);
    }

    // The options come before the ID, the reverse of `createPoi`, where the item ID is first.
    void createWaveText(std::shared_ptr<WaveTextOptions> options, std::string const& waveTextID,
                        std::string const& layerID, std::string const& viewName, Completion callback) override {
        record("createWaveText", options, waveTextID, layerID, viewName, callback);
    }
    void removeWaveText(std::string const& waveTextID, std::string const& layerID, std::string const& viewName,
                        Completion callback) override {
        record("removeWaveText", waveTextID, layerID, viewName, callback);
    }
    void removeWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                         std::string const& viewName, Completion callback) override {
        record("removeWaveTexts", waveTextIDs, layerID, viewName, callback);
    }
    void showWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                       std::string const& viewName) override {
        record("showWaveTexts", waveTextIDs, layerID, viewName);
    }
    void hideWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                       std::string const& viewName) override {
        record("hideWaveTexts", waveTextIDs, layerID, viewName);
    }
    void changeWaveTextStyle(std::string const& itemID, std::string const& layerID, std::string const& styleID,
                             std::string const& viewName) override {
        record("changeWaveTextStyle", itemID, layerID, styleID, viewName);
    }
    // The layer ID stands before the wave text's own ID, unlike in the other wave text methods
    // that take both. Both are plain strings, so swapping them would compile and show only in the
    // recorded order.
    void changeWaveTextData(std::string const& text, std::string const& styleID, std::string const& layerID,
                            std::string const& waveTextID, std::string const& viewName) override {
        record("changeWaveTextData", text, styleID, layerID, waveTextID, viewName);
    }
    bool getWaveTextIsShow(std::string const& itemID, std::string const& layerID,
                           std::string const& viewName) override {
        record("getWaveTextIsShow", itemID, layerID, viewName);
        return waveTextIsShowAnswer;
    }

    void createPoiStyle(std::vector<std::shared_ptr<PerLevelPoiStyle>> const& styles, std::string const& styleID,
                        std::string const& viewName) override {
        record("createPoiStyle", styles, styleID, viewName);
    }
    void createWaveTextStyle(std::vector<std::shared_ptr<PerLevelWaveTextStyle>> const& styles,
                             std::string const& styleID, std::string const& viewName) override {
        record("createWaveTextStyle", styles, styleID, viewName);
    }
    void removePoiStyle(std::string const& styleID, std::string const& viewName) override {
        record("removePoiStyle", styleID, viewName);
    }

    // The arguments have no fixed place across the two animator creators: `hideAtStop` is at index
    // 4 here because of the pixel height, but at index 3 for key frames. Both messages have seven
    // arguments, so the count doesn't tell them apart.
    void createDropPoiAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                               std::uint64_t playCount, float pixelHeight, bool hideAtStop, bool removeAtStop,
                               std::string const& viewName) override {
        record("createDropPoiAnimator", animatorID, interpolation, playCount, pixelHeight, hideAtStop, removeAtStop,
               viewName);
    }
    // Adds one address per key frame in list order, while the drop animator's interpolation is a
    // plain value and adds none.
    void createKeyFramePoiAnimator(std::string const& animatorID,
                                   std::vector<std::shared_ptr<AnimationKeyFrame>> const& keyFrames,
                                   std::uint64_t playCount, bool hideAtStop, bool removeAtStop, bool resetAtStop,
                                   std::string const& viewName) override {
        record("createKeyFramePoiAnimator", animatorID, keyFrames, playCount, hideAtStop, removeAtStop, resetAtStop,
               viewName);
    }
    void removePoiAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("removePoiAnimator", animatorID, viewName);
    }
    void clearAllPoiAnimators(std::string const& viewName) override { record("clearAllPoiAnimators", viewName); }
    // Keeps the callback for the test to run as the end of the animation. `isStartAnimatorAnswer`
    // doesn't turn true by itself, and `stopAnimator` neither runs nor drops the callback.
    void startAnimator(std::string const& animatorID, std::string const& viewName, Completion callback) override {
        record("startAnimator", animatorID, viewName, callback);
    }
    void stopAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("stopAnimator", animatorID, viewName);
    }
    void addPois(std::vector<std::shared_ptr<Poi>> const& pois, std::string const& animatorID,
                 std::string const& viewName) override {
        record("addPois", pois, animatorID, viewName);
    }
    void clearAllPoisInAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("clearAllPoisInAnimator", animatorID, viewName);
    }
    bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("getIsStartAnimator", animatorID, viewName);
        return isStartAnimatorAnswer;
    }

private:
    // The common path of all the methods. Every argument type needs a `render` overload declared
    // before this point, because the qualified call doesn't use argument-dependent lookup; without
    // a match the method fails to compile.
    template <class... Args>
    void record(char const* name, Args const&... args) {
        // The arguments are used twice, once as text and once as they are, since addresses and
        // callbacks can't be recovered from the strings. The braces fix the order of rendering
        // from left to right.
        store(name, {label_render::render(args)...}, args...);
    }
};

// A manager of another kind: what a bridge without labels would answer.
class NotALabelManager : public ManagerProtocol {};

// Answers "MapLabelManagerProtocol" with its recording label bridge, or with
// a manager of another kind while `answersLabels` is false; refuses other
// names as the bridge does.
class LabelEngine : public EngineInterfaceProtocol {
public:
    // Each successful request returns this same object, so a test can keep setting answers and
    // reading messages after the code under test has fetched it.
    std::shared_ptr<RecordingLabelManager> labels = std::make_shared<RecordingLabelManager>();
    bool answersLabels = true;

    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        // The name is checked before `answersLabels`, so an unknown name throws even while that
        // flag is false.
        if (name != MapLabelManagerProtocol::kName) {
            throw QMUnavailableException("-No matching manager found");
        }
        if (!answersLabels) {
            // The result is a real object, not null, which lets a test reach the caller's handling
            // of a manager that has the wrong type. A new one is made for each request.
            return std::make_shared<NotALabelManager>();
        }
        return labels;
    }
};

// A map view with a name, an engine interface and the camera queue.
class LabelTestView : public ViewBase {
public:
    static std::shared_ptr<LabelTestView> create(std::string viewName,
                                                 std::shared_ptr<EngineInterfaceProtocol> engine) {
        // Uses `new` because the constructor is private and std::make_shared couldn't call it.
        // Creating views only through here means that each one is owned by a shared pointer from
        // the start.
        return std::shared_ptr<LabelTestView>(new LabelTestView(std::move(viewName), std::move(engine)));
    }

    // Does nothing, so setting a viewport on this view sends no message to the engine through this
    // method.
    void setViewport(platform::Rect) override {}

    using ViewBase::pendingCameraCallbacks;
    using ViewBase::runOldestCameraCallback;

private:
    // The view always starts as a `MapType::Map` view with its origin at 0,0 and a size of 320 by
    // 480, so tests can rely on these numbers.
    LabelTestView(std::string viewName, std::shared_ptr<EngineInterfaceProtocol> engine)
        : ViewBase(MapType::Map, std::move(viewName), platform::Rect{{0, 0}, {320, 480}}, std::move(engine)) {}
};

}  // namespace varmo::sdk::doubles
