#pragma once

namespace varmo::geometry::label::transition {

class ILabelTransition;

// The entrance and exit animators of one label part. They belong to the
// label manager, which shares one of each kind among all labels of a view.
struct Transition {
    ILabelTransition* entrance = nullptr;
    ILabelTransition* exit = nullptr;
};

}  // namespace varmo::geometry::label::transition
