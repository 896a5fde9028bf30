#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/common/Log.h"
#include "varmo/platform/Geometry.h"
#include "varmo/platform/MainThread.h"
#include "varmo/view/IRenderView.h"

namespace varmo::bridge {

// Throws sdk::QMInitializeException "Not initialized", after an error line,
// unless the module exists, holds an engine and is initialised.
void checkModuleInitialized(MapAppModule const* appModule);

// A length in host points as whole pixels of `scale`: truncated toward
// zero and held to the 32-bit range (NaN gives 0), where a plain cast of an
// out-of-range value would be undefined.
int truncatedPixels(double points, double scale);
// A view rectangle in points as the engine's viewport in pixels: each value
// as truncatedPixels, then a width or height of 0 made 1.
base::toolkit::RectangleT<int> viewportPixels(platform::Rect const& rect, double scale);

// The base of every bridge manager: the engine module, the initialisation
// check, and the two shapes every bridge manager method takes.
//
// A change (post) checks, converts its arguments on the caller's side and
// posts a command; in a later frame, on the render thread, the command
// finds the view by name and the view's engine manager by its Get and
// calls the body with the manager (and the view, when the body takes it).
// A query (read) does the same lookups at once and answers what the body
// reads. When the view or its manager is missing the body is skipped with
// a warning naming the view and the operation, and a query answers the
// neutral value of its type (false, 0, empty, a null pointer).
//
// Every one of them is the engine's: a call from a thread other than the
// engine's main thread is refused before anything is read or posted, with
// one error line naming the operation (platform::MainThread); a query then
// answers the neutral value.
class APIManager {
public:
    // A host completion as the engine operations take it; null for none.
    using Completion = std::shared_ptr<std::function<void()>>;

    explicit APIManager(std::shared_ptr<MapAppModule> appModule) : _appModule(std::move(appModule)) {}
    virtual ~APIManager() = default;
    APIManager(APIManager const&) = delete;
    APIManager& operator=(APIManager const&) = delete;

    // checkModuleInitialized of the module.
    void checkInitialized() const { checkModuleInitialized(_appModule.get()); }
    // For a bridge method that reaches the engine itself: false, with the
    // error line of a refused call, off the main thread; else
    // checkInitialized (which throws before the engine started) and true.
    bool admits(char const* operation) const {
        if (!platform::MainThread::admits(operation)) {
            return false;
        }
        checkInitialized();
        return true;
    }
    // Empty when there is no module.
    std::shared_ptr<app::IAppEngine> getEngine() const;
    std::shared_ptr<MapAppModule> const& getAppModule() const { return _appModule; }

    static Completion wrapCompletion(std::function<void()> completion) {
        return completion ? std::make_shared<std::function<void()>>(std::move(completion)) : nullptr;
    }

protected:
    // `Manager` is an engine manager with static Get(engine, view) and
    // GetName(); `operation` is a literal naming the bridge method; `body`
    // takes Manager& (and optionally view::IRenderView&) and owns copies of
    // the converted values.
    template <class Manager, class Body>
    void post(char const* operation, std::string const& viewName, Body body) const {
        postTask(operation, viewName, [operation, viewName, body = std::move(body)](app::IAppEngine& engine) mutable {
            withManager<Manager>(engine, operation, viewName, body);
        });
    }

    // As post, for a body that runs whether or not the view exists: it
    // takes the engine and looks up what it needs itself (with find).
    template <class Body>
    void postTask(char const* operation, std::string const& viewName, Body body) const {
        if (!admits(operation)) {
            return;
        }
        app::IAppEngine* const engine = _appModule->engine().get();
        engine->invoke(base::command::MakeCommand(
            [engine, operation, viewName, body = std::move(body)]() mutable {
                try {
                    body(*engine);
                } catch (std::exception const& e) {
                    common::log2Error(common::kTagBridge, "%s(%s) failed: %s", operation, viewName.c_str(),
                                      e.what());
                } catch (...) {
                    common::log2Error(common::kTagBridge, "%s(%s) failed", operation, viewName.c_str());
                }
            }));
    }

    // The lookups of post and read for a body already on the render thread.
    template <class Manager, class Body>
    static auto find(app::IAppEngine& engine, char const* operation, std::string const& viewName, Body body) {
        return withManager<Manager>(engine, operation, viewName, body);
    }

    template <class Manager, class Body>
    auto read(char const* operation, std::string const& viewName, Body body) const {
        if (!admits(operation)) {
            return neutral<ResultOf<Manager, Body>>();
        }
        return withManager<Manager>(*_appModule->engine(), operation, viewName, body);
    }

    // As read, without the initialisation check: for the lookups a bridge
    // method makes after its own check. Without an engine it answers the
    // neutral value.
    template <class Manager, class Body>
    auto lookup(char const* operation, std::string const& viewName, Body body) const {
        app::IAppEngine* const engine = _appModule ? _appModule->engine().get() : nullptr;
        if (engine == nullptr || !platform::MainThread::admits(operation)) {
            return neutral<ResultOf<Manager, Body>>();
        }
        return withManager<Manager>(*engine, operation, viewName, body);
    }

private:
    template <class Result>
    static Result neutral() {
        if constexpr (!std::is_void_v<Result>) {
            return Result{};
        }
    }

    template <class Manager, class Body>
    using ResultOf = typename std::conditional_t<std::is_invocable_v<Body&, Manager&, view::IRenderView&>,
                                                 std::invoke_result<Body&, Manager&, view::IRenderView&>,
                                                 std::invoke_result<Body&, Manager&>>::type;

    template <class Manager, class Body>
    static ResultOf<Manager, Body> withManager(app::IAppEngine& engine, char const* operation,
                                               std::string const& viewName, Body& body) {
        using Result = ResultOf<Manager, Body>;
        auto const view = engine.getRenderView(viewName);
        std::shared_ptr<Manager> const manager = view ? Manager::Get(&engine, view.get()) : nullptr;
        if (!manager) {
            if (!view) {
                common::log2Warn(common::kTagBridge, "%s: no view named %s", operation, viewName.c_str());
            } else {
                common::log2Warn(common::kTagBridge, "%s: the view %s has no %s", operation, viewName.c_str(),
                                 Manager::GetName().c_str());
            }
            if constexpr (std::is_void_v<Result>) {
                return;
            } else {
                return Result{};
            }
        }
        if constexpr (std::is_invocable_v<Body&, Manager&, view::IRenderView&>) {
            return body(*manager, *view);
        } else {
            return body(*manager);
        }
    }

    std::shared_ptr<MapAppModule> _appModule;
};

}  // namespace varmo::bridge
