/*
 * Test doubles stand in for the vector shape, dimming-screen and label bridges, so a test can
 * check which messages the code under test sent. Each bridge override hands its name and arguments
 * to the record method of ShapeRecorder, which turns the arguments into text through the
 * shape_render overloads, keeps completions without running them, stores the message and then
 * calls the test's hook. Getters record first and then return an answer the test has set
 * beforehand. ShapeEngine owns one recorder per bridge and hands it out by protocol name, so a
 * test reads the same recorder that the code under test talks to.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "varmo/api/QMException.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapDimScreenManagerProtocol.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/protocol/MapVectorShapeManagerProtocol.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk::doubles {

// A shape message is recorded as a label message is: its name, each
// argument as text in the message's order (view name last) and the
// addresses of the shared objects among the arguments.
using ShapeMessage = LabelMessage;

namespace shape_render {

// The scalar forms and interpolations (and the label bridge's list form, for
// lists of values).
using label_render::render;

// The number behind the value goes into the record, not a name, so renumbering ShapeType changes
// the text that tests compare with.
inline std::string render(ShapeType type) {
    return render(static_cast<std::int64_t>(type));
}
// An int32 converts equally well to a signed or an unsigned 64-bit parameter, so the cast names
// the signed one. A negative z-order therefore keeps its sign in the text.
inline std::string render(std::int32_t value) {
    return render(static_cast<std::int64_t>(value));
}
// The channels are written in the order red, green, blue, alpha, so the alpha value is the last
// number inside the brackets.
inline std::string render(platform::Color color) {
    return "rgba(" + render(color.red) + "," + render(color.green) + "," + render(color.blue) + "," +
           render(color.alpha) + ")";
}
// Only the number of styles is written, so two different style objects with two styles each give
// the same text; the recorded addresses tell them apart. The cast picks the unsigned 64-bit form
// even where size_t is another type of the same width. A null pointer is written as "null" and is
// not dereferenced.
inline std::string render(std::shared_ptr<PolygonStyle> const& style) {
    return style ? "polygon style/" + render(static_cast<std::uint64_t>(style->styles().size())) : "null";
}
inline std::string render(std::shared_ptr<PolylineStyle> const& style) {
    return style ? "polyline style/" + render(static_cast<std::uint64_t>(style->styles().size())) : "null";
}
// The style index is written but the geometry is not, so a test that cares about the points must
// look at the object itself.
inline std::string render(std::shared_ptr<Polygon> const& polygon) {
    return polygon ? "polygon/" + render(polygon->styleIndex()) : "null";
}
// The different prefix keeps a MapPolygon apart from a Polygon with the same style index in the
// recorded text.
inline std::string render(std::shared_ptr<MapPolygon> const& polygon) {
    return polygon ? "map polygon/" + render(polygon->styleIndex()) : "null";
}
inline std::string render(std::shared_ptr<Polyline> const& line) {
    return line ? "polyline/" + render(line->styleIndex()) : "null";
}
inline std::string render(std::shared_ptr<MapPolyline> const& line) {
    return line ? "map polyline/" + render(line->styleIndex()) : "null";
}
// No contents are written, so a list of two data objects reads "[wave data,wave data]" whatever
// they hold. Null entries still show up as "null".
inline std::string render(std::shared_ptr<WaveAnimationData> const& data) {
    return data ? "wave data" : "null";
}
// The shared body for the four options types. It has its own name because a template called render
// that takes any shared pointer would join the overload set and could catch types that have no
// form of their own. Options with the style ID "red" give "options:red".
template <class Options>
std::string renderOptions(std::shared_ptr<Options> const& options) {
    return options ? "options:" + options->styleID() : "null";
}
// A thin overload for each options type keeps the set of accepted types explicit, while the text
// is made in one place.
inline std::string render(std::shared_ptr<PolygonShapeOptions> const& options) {
    return renderOptions(options);
}
inline std::string render(std::shared_ptr<MapPolygonShapeOptions> const& options) {
    return renderOptions(options);
}
inline std::string render(std::shared_ptr<PolylineShapeOptions> const& options) {
    return renderOptions(options);
}
inline std::string render(std::shared_ptr<MapPolylineShapeOptions> const& options) {
    return renderOptions(options);
}
// The shared body for the four shape handles, named apart from render for the same reason as
// renderOptions. The text holds the shape ID but not the kind of shape: a polygon and a polyline
// with the ID "a" both read "shape:a", and the message name has to tell them apart.
template <class Handle>
std::string renderShape(std::shared_ptr<Handle> const& shape) {
    return shape ? "shape:" + shape->shapeID() : "null";
}
inline std::string render(std::shared_ptr<PolygonShape> const& shape) {
    return renderShape(shape);
}
inline std::string render(std::shared_ptr<MapPolygonShape> const& shape) {
    return renderShape(shape);
}
inline std::string render(std::shared_ptr<PolylineShape> const& shape) {
    return renderShape(shape);
}
inline std::string render(std::shared_ptr<MapPolylineShape> const& shape) {
    return renderShape(shape);
}
// More specialised than the label bridge's list form, so lists of shape
// objects come here and find the forms above.
template <class T>
std::string render(std::vector<std::shared_ptr<T>> const& list) {
    // The call to render in the loop sees the overloads declared above this template, plus those
    // found through the namespaces of the element type. A form for a new shape type therefore has
    // to be added above, not below.
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The comma goes before each element except the first: two null entries give
        // "[null,null]", and an empty list gives "[]".
        text += (i == 0 ? "" : ",") + render(list[i]);
    }
    return text + "]";
}

}  // namespace shape_render

// What the two shape recorders share: the record and the getters' answers.
class ShapeRecorder {
public:
    // Grows by one entry per bridge call, getters included, until a test clears it.
    std::vector<ShapeMessage> messages;
    // Every completion handed over, empty ones included, in message order,
    // so a test can play the bridge's later call.
    std::vector<std::function<void()>> completions;
    // Runs as each message arrives, after it is recorded.
    std::function<void(ShapeMessage const&)> onMessage;

    // One answer serves every shape ID, type and layer. A test that needs different answers must
    // change it between calls, or from onMessage.
    bool isShowAnswer = false;
    // None makes the position getter answer no point.
    std::optional<GeoCoordinate> positionAnswer;
    // Returned as it stands. It is not linked to the setters: a recorded setShapeOrientation
    // leaves it unchanged.
    double orientationAnswer = 0.0;
    // Read by the vector shape recorder alone; the dimming-screen recorder has no layer messages.
    bool layerVisibleAnswer = false;
    // Set by the test only. Recording startAnimator or stopAnimator does not change it.
    bool isStartAnswer = false;

protected:
    // The render call is qualified, so a new overload in shape_render must be declared before this
    // class to be considered here.
    template <class... Args>
    void record(char const* name, Args const&... args) {
        // The text is made during the call, so later changes to an argument do not alter the
        // record. The two folds that follow go through the arguments from left to right, first for
        // object addresses and then for completions.
        ShapeMessage message{name, {shape_render::render(args)...}, {}};
        (label_render::collect(message.objects, args), ...);
        (keepCompletion(args), ...);
        // By now the completion is already stored, and the message is stored before the hook runs.
        // A hook can therefore find the completion of the current message at the back of
        // completions.
        messages.push_back(std::move(message));
        // The hook is optional, and calling an empty std::function would throw
        // std::bad_function_call.
        if (onMessage) {
            // The hook gets a reference into the vector. It stays valid only until messages grows
            // or is cleared, so a hook that sets off another message must first copy what it
            // needs.
            onMessage(messages.back());
        }
    }

    // Takes the arguments that are not completions and drops them, so the fold in record compiles
    // for any argument type.
    template <class T>
    void keepCompletion(T const&) {}
    // For an argument of exactly this type both overloads match equally well, and the language
    // then prefers the one that is not a template. A callable of another type would go to the
    // template and not be kept, so callbacks must arrive here as std::function<void()>.
    void keepCompletion(std::function<void()> const& completion) { completions.push_back(completion); }

    // A new point at every call, as the bridge makes one.
    std::shared_ptr<MapPoint> answerPosition() const {
        // An unset answer gives a null pointer, which lets a test play a bridge that knows no
        // position.
        if (!positionAnswer) {
            return nullptr;
        }
        // Longitude is passed before latitude.
        return MapPoint::create(positionAnswer->longitude, positionAnswer->latitude);
    }
};

// The animator messages both shape bridges take, recorded alike.
template <class Protocol>
class RecordingShapeAnimators : public Protocol, public ShapeRecorder {
public:
    using Completion = typename Protocol::Completion;

    // The calls to record in this class need no "this->", because ShapeRecorder does not depend on
    // the Protocol parameter.
    void createShapeAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                             std::uint64_t playCount, std::vector<std::shared_ptr<WaveAnimationData>> const& datas,
                             bool hideAtStop, std::string const& viewName) override {
        record("createShapeAnimator", animatorID, interpolation, playCount, datas, hideAtStop, viewName);
    }
    void removeShapeAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("removeShapeAnimator", animatorID, viewName);
    }
    void clearAllShapeAnimators(std::string const& viewName) override { record("clearAllShapeAnimators", viewName); }
    void addPolygonShapes(std::vector<std::shared_ptr<PolygonShape>> const& shapes, std::string const& animatorID,
                          std::string const& viewName) override {
        // The handles are written by ID, so two shapes "a" and "b" give "[shape:a,shape:b]" as the
        // first argument.
        record("addPolygonShapes", shapes, animatorID, viewName);
    }
    void addMapPolygonShapes(std::vector<std::shared_ptr<MapPolygonShape>> const& shapes,
                             std::string const& animatorID, std::string const& viewName) override {
        record("addMapPolygonShapes", shapes, animatorID, viewName);
    }
    void clearAllShapesInAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("clearAllShapesInAnimator", animatorID, viewName);
    }
    // Completion is the alias declared at the top of this class. Names from a base that depends on
    // a template parameter are not found without such help.
    void startAnimator(std::string const& animatorID, std::string const& viewName, Completion callback) override {
        // The callback comes after the view name here, following the order of the parameters, so
        // the view name is the last argument but one. The callback is kept but not run; a test
        // calls it from completions.
        record("startAnimator", animatorID, viewName, callback);
    }
    void stopAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("stopAnimator", animatorID, viewName);
    }
    void setHideAtStop(bool hideAtStop, std::string const& animatorID, std::string const& viewName) override {
        record("setHideAtStop", hideAtStop, animatorID, viewName);
    }
    bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("getIsStartAnimator", animatorID, viewName);
        // The answer is read after recording, so an onMessage hook can still set it for the call
        // in progress. The other getters work the same way.
        return isStartAnswer;
    }
};

// A vector shape bridge that records every message.
class RecordingVectorShapeManager : public RecordingShapeAnimators<MapVectorShapeManagerProtocol> {
public:
    // The dimming-screen recorder has a message of the same name. A test tells the two apart by
    // the recorder that holds it, not by the text.
    void createPolygonStyleSet(PolygonStyles const& styles, std::string const& styleSetID,
                               std::string const& viewName) override {
        record("createPolygonStyleSet", styles, styleSetID, viewName);
    }
    void createPolylineStyleSet(PolylineStyles const& styles, std::string const& styleSetID, std::int64_t capType,
                                std::string const& viewName) override {
        record("createPolylineStyleSet", styles, styleSetID, capType, viewName);
    }
    // The z-order is 32 bits wide and the pass type 64, so they reach the number form by different
    // overloads but are written alike.
    void createShapeLayer(std::string const& layerID, std::int32_t zOrder, std::int64_t passType,
                          std::string const& viewName) override {
        record("createShapeLayer", layerID, zOrder, passType, viewName);
    }
    void removeShapeLayer(std::string const& layerID, std::string const& viewName) override {
        record("removeShapeLayer", layerID, viewName);
    }
    void setShapeLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) override {
        record("setShapeLayerVisible", visible, layerID, viewName);
    }
    bool getShapeLayerVisible(std::string const& layerID, std::string const& viewName) override {
        record("getShapeLayerVisible", layerID, viewName);
        return layerVisibleAnswer;
    }
    void showAllPolygonShapes(std::string const& layerID, std::string const& viewName) override {
        record("showAllPolygonShapes", layerID, viewName);
    }
    void hideAllPolygonShapes(std::string const& layerID, std::string const& viewName) override {
        record("hideAllPolygonShapes", layerID, viewName);
    }
    void showAllPolylineShapes(std::string const& layerID, std::string const& viewName) override {
        record("showAllPolylineShapes", layerID, viewName);
    }
    void hideAllPolylineShapes(std::string const& layerID, std::string const& viewName) override {
        record("hideAllPolylineShapes", layerID, viewName);
    }
    void showAllShapes(std::string const& layerID, std::string const& viewName) override {
        record("showAllShapes", layerID, viewName);
    }
    void hideAllShapes(std::string const& layerID, std::string const& viewName) override {
        record("hideAllShapes", layerID, viewName);
    }
    void clearAllShapes(std::string const& layerID, std::string const& viewName) override {
        record("clearAllShapes", layerID, viewName);
    }
    // IDs and options arrive as two separate lists and are recorded as such. Their lengths are not
    // compared, so a test must check the pairing itself.
    void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                             std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
                             std::string const& layerID, Completion callback, std::string const& viewName) override {
        record("createPolygonShapes", shapeIDs, options, layerID, callback, viewName);
    }
    void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
                                std::string const& layerID, Completion callback,
                                std::string const& viewName) override {
        record("createMapPolygonShapes", shapeIDs, options, layerID, callback, viewName);
    }
    void createPolylineShapes(std::vector<std::string> const& shapeIDs,
                              std::vector<std::shared_ptr<PolylineShapeOptions>> const& options,
                              std::string const& layerID, Completion callback, std::string const& viewName) override {
        record("createPolylineShapes", shapeIDs, options, layerID, callback, viewName);
    }
    void createMapPolylineShapes(std::vector<std::string> const& shapeIDs,
                                 std::vector<std::shared_ptr<MapPolylineShapeOptions>> const& options,
                                 std::string const& layerID, Completion callback,
                                 std::string const& viewName) override {
        record("createMapPolylineShapes", shapeIDs, options, layerID, callback, viewName);
    }
    // The shapes are not tracked, so any ID is accepted, even one that was not created or is given
    // twice.
    void removeShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType, std::string const& layerID,
                      Completion callback, std::string const& viewName) override {
        record("removeShapes", shapeIDs, shapeType, layerID, callback, viewName);
    }
    void showShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType, std::string const& layerID,
                    std::string const& viewName) override {
        record("showShapes", shapeIDs, shapeType, layerID, viewName);
    }
    void hideShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType, std::string const& layerID,
                    std::string const& viewName) override {
        record("hideShapes", shapeIDs, shapeType, layerID, viewName);
    }
    bool getShapeIsShow(std::string const& shapeID, ShapeType shapeType, std::string const& layerID,
                        std::string const& viewName) override {
        record("getShapeIsShow", shapeID, shapeType, layerID, viewName);
        return isShowAnswer;
    }
    // The shape ID comes before the type here, while setShapePosition takes the position and the
    // type first. Expected argument lists must follow the order of the message in question.
    std::shared_ptr<MapPoint> getShapePosition(std::string const& shapeID, ShapeType shapeType,
                                               std::string const& layerID, std::string const& viewName) override {
        record("getShapePosition", shapeID, shapeType, layerID, viewName);
        return answerPosition();
    }
    // The position is only recorded; a later getShapePosition still answers from positionAnswer.
    void setShapePosition(std::shared_ptr<MapPoint> position, ShapeType shapeType, std::string const& shapeID,
                          std::string const& layerID, std::string const& viewName) override {
        record("setShapePosition", position, shapeType, shapeID, layerID, viewName);
    }
    double getShapeOrientation(std::string const& shapeID, ShapeType shapeType, std::string const& layerID,
                               std::string const& viewName) override {
        record("getShapeOrientation", shapeID, shapeType, layerID, viewName);
        return orientationAnswer;
    }
    void setShapeOrientation(double angle, ShapeType shapeType, std::string const& shapeID,
                             std::string const& layerID, std::string const& viewName) override {
        record("setShapeOrientation", angle, shapeType, shapeID, layerID, viewName);
    }
    // The data appear as a list of style indexes with their prefix, and the style set ID as plain
    // text ahead of them.
    void changePolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polygon>> const& data,
                            std::string const& shapeID, std::string const& layerID,
                            std::string const& viewName) override {
        record("changePolygonStyle", styleSetID, data, shapeID, layerID, viewName);
    }
    void changeMapPolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<MapPolygon>> const& data,
                               std::string const& shapeID, std::string const& layerID,
                               std::string const& viewName) override {
        record("changeMapPolygonStyle", styleSetID, data, shapeID, layerID, viewName);
    }
    void changePolylineStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polyline>> const& data,
                             std::string const& shapeID, std::string const& layerID,
                             std::string const& viewName) override {
        record("changePolylineStyle", styleSetID, data, shapeID, layerID, viewName);
    }
    void changeMapPolylineStyle(std::string const& styleSetID, std::vector<std::shared_ptr<MapPolyline>> const& data,
                                std::string const& shapeID, std::string const& layerID,
                                std::string const& viewName) override {
        record("changeMapPolylineStyle", styleSetID, data, shapeID, layerID, viewName);
    }
    void addPolylineShapes(std::vector<std::shared_ptr<PolylineShape>> const& shapes, std::string const& animatorID,
                           std::string const& viewName) override {
        record("addPolylineShapes", shapes, animatorID, viewName);
    }
    void addMapPolylineShapes(std::vector<std::shared_ptr<MapPolylineShape>> const& shapes,
                              std::string const& animatorID, std::string const& viewName) override {
        record("addMapPolylineShapes", shapes, animatorID, viewName);
    }
};

// A dimming-screen bridge that records every message.
class RecordingDimScreenManager : public RecordingShapeAnimators<MapDimScreenManagerProtocol> {
public:
    void setDimScreenEnabled(bool enabled, std::string const& viewName) override {
        record("setDimScreenEnabled", enabled, viewName);
    }
    // The colour is recorded as a single "rgba(...)" argument, not as four.
    void setDimColor(platform::Color color, std::string const& viewName) override {
        record("setDimColor", color, viewName);
    }
    void setDimScreenCover(std::int64_t cover, std::string const& viewName) override {
        record("setDimScreenCover", cover, viewName);
    }
    void createPolygonStyleSet(std::vector<std::shared_ptr<PolygonStyle>> const& styles,
                               std::string const& styleSetID, std::string const& viewName) override {
        record("createPolygonStyleSet", styles, styleSetID, viewName);
    }
    // There is no layer ID in the dimming-screen messages, so the callback follows the options
    // directly, and expected argument lists are one shorter than for the vector shape bridge.
    void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                             std::vector<std::shared_ptr<PolygonShapeOptions>> const& options, Completion callback,
                             std::string const& viewName) override {
        record("createPolygonShapes", shapeIDs, options, callback, viewName);
    }
    void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
                                Completion callback, std::string const& viewName) override {
        record("createMapPolygonShapes", shapeIDs, options, callback, viewName);
    }
    void removeShapes(std::vector<std::string> const& shapeIDs, Completion callback,
                      std::string const& viewName) override {
        record("removeShapes", shapeIDs, callback, viewName);
    }
    void clearAllShapes(std::string const& viewName) override { record("clearAllShapes", viewName); }
    void showShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) override {
        record("showShapes", shapeIDs, viewName);
    }
    void hideShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) override {
        record("hideShapes", shapeIDs, viewName);
    }
    bool getShapeIsShow(std::string const& shapeID, std::string const& viewName) override {
        record("getShapeIsShow", shapeID, viewName);
        return isShowAnswer;
    }
    std::shared_ptr<MapPoint> getShapePosition(std::string const& shapeID, std::string const& viewName) override {
        record("getShapePosition", shapeID, viewName);
        // Uses the positionAnswer of this recorder. The two shape recorders hold separate answers,
        // so setting one does not affect the other.
        return answerPosition();
    }
    double getShapeOrientation(std::string const& shapeID, std::string const& viewName) override {
        record("getShapeOrientation", shapeID, viewName);
        return orientationAnswer;
    }
    void setShapePosition(std::shared_ptr<MapPoint> position, std::string const& shapeID,
                          std::string const& viewName) override {
        record("setShapePosition", position, shapeID, viewName);
    }
    void setShapeOrientation(double angle, std::string const& shapeID, std::string const& viewName) override {
        record("setShapeOrientation", angle, shapeID, viewName);
    }
    void changePolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polygon>> const& data,
                            std::string const& shapeID, std::string const& viewName) override {
        record("changePolygonStyle", styleSetID, data, shapeID, viewName);
    }
    void changeMapPolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<MapPolygon>> const& data,
                               std::string const& shapeID, std::string const& viewName) override {
        record("changeMapPolygonStyle", styleSetID, data, shapeID, viewName);
    }
};

// Answers the two shape bridges and the label bridge with recorders, or
// with a manager of another kind while the matching flag is false; refuses
// other names as the bridge does.
class ShapeEngine : public EngineInterfaceProtocol {
public:
    // The recorders are made together with the engine. The methods below dereference all three
    // pointers without a check, so a test that replaces one must not leave it null.
    std::shared_ptr<RecordingVectorShapeManager> vectorShapes = std::make_shared<RecordingVectorShapeManager>();
    std::shared_ptr<RecordingDimScreenManager> dimScreen = std::make_shared<RecordingDimScreenManager>();
    std::shared_ptr<RecordingLabelManager> labels = std::make_shared<RecordingLabelManager>();
    // One flag covers all three names, so the bridges cannot be switched off one by one.
    bool answersBridges = true;

    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        // Held by the common base type, so any of the three recorders can be assigned and shares
        // ownership with the engine.
        std::shared_ptr<ManagerProtocol> manager;
        if (name == MapVectorShapeManagerProtocol::kName) {
            manager = vectorShapes;
        } else if (name == MapDimScreenManagerProtocol::kName) {
            manager = dimScreen;
        } else if (name == MapLabelManagerProtocol::kName) {
            manager = labels;
        } else {
            // Thrown before the flag is looked at, so an unknown name is refused whatever
            // answersBridges says.
            throw QMUnavailableException("-No matching manager found");
        }
        // With the flag true, repeated calls give the same recorder, so messages gather in one
        // place. With it false, each call makes a new object, and the recorders stay untouched.
        return answersBridges ? manager : std::make_shared<NotALabelManager>();
    }

    // Every message of the three bridges; each test looks at one of them.
    bool silent() const {
        // Getter calls are messages too, so code that merely asks a bridge for a value already
        // makes this false. Asking the engine for a manager is not recorded and does not count.
        return vectorShapes->messages.empty() && dimScreen->messages.empty() && labels->messages.empty();
    }
    // Lets a test drop the messages of its setup and check only what follows.
    void forget() {
        // Only the messages are cleared. The completions, answers and hook of the shape recorders
        // remain: if one completion was kept before this call, the next one is found at index 1,
        // not 0.
        vectorShapes->messages.clear();
        dimScreen->messages.clear();
        labels->messages.clear();
    }
};

}  // namespace varmo::sdk::doubles
