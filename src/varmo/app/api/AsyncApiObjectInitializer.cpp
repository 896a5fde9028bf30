#include "varmo/app/api/AsyncApiObjectInitializer.h"

namespace varmo::app::api {

AsyncApiObjectInitializer::AsyncApiObjectInitializer(IAppEngine* engine) : _engine(engine) {}

AsyncApiObjectInitializer::~AsyncApiObjectInitializer() { cancelAll(); }

void AsyncApiObjectInitializer::_finish(Completion const& completion) {
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
    if (completion && *completion) {
        (*completion)();
    }
}

}  // namespace varmo::app::api
