#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {

class GuiBase;
class TextStyle;

/// The content of a screen GUI: a tree of plain host objects that the GUI
/// bridge reads whole when the GUI is added to its layer and at every
/// updateGui. Setting a property changes nothing on screen by itself; only the
/// animated image's play controls reach the bridge at once. Every component
/// knows, weakly, the GUI at the root of its tree. Main thread only.
class GuiComponentBase {
public:
    /// No ID, horizontal layout type.
    static std::shared_ptr<GuiComponentBase> create();

    virtual ~GuiComponentBase() = default;
    GuiComponentBase(GuiComponentBase const&) = delete;
    GuiComponentBase& operator=(GuiComponentBase const&) = delete;

    /// The ID given at creation, fixed for life: the name getChild finds it
    /// by and the name taps and animation events report.
    std::string const& componentId() const { return componentId_; }
    /// The engine component it becomes; some setters change it (a second
    /// text part, stretch insets, a layout's arrangement).
    GuiComponentType type() const { return type_; }
    /// Space around the component, in scale-2 pixels; none unless set.
    ///@{
    GuiPadding padding() const { return padding_; }
    void setPadding(GuiPadding padding) { padding_ = padding; }
    ///@}
    /// The component's own point that is placed on the GUI's anchor; read
    /// for a GUI's root component only (a sprite GUI's main layout, an
    /// information window's body and tail), not for a child. Top left unless
    /// set.
    ///@{
    GuiAlignment origin() const { return origin_; }
    void setOrigin(GuiAlignment origin) { origin_ = origin; }
    ///@}
    /// Where in its parent's cell the component sits; top left unless set.
    ///@{
    GuiAlignment align() const { return align_; }
    void setAlign(GuiAlignment align) { align_ = align; }
    ///@}

    /// The descendant with that ID, never this component itself; none for a
    /// component without children.
    virtual std::shared_ptr<GuiComponentBase> getChild(std::string const& componentId) const;

    /// Sets the root GUI of this component and of its subtree (none
    /// detaches). Used by the groups, images and GUIs that take a subtree in.
    virtual void setRootGui(std::weak_ptr<GuiBase> const& gui);
    /// The GUI at the root of the tree; none while the tree is in no GUI or
    /// that GUI is gone.
    std::shared_ptr<GuiBase> rootGui() const { return rootGui_.lock(); }

    /// Whether `component` is this component or lies in its subtree: a
    /// subtree that holds its new parent would make a loop.
    virtual bool reaches(GuiComponentBase const* component) const { return component == this; }

protected:
    /// For the kinds of component, which each name their type.
    GuiComponentBase(std::string componentId, GuiComponentType type)
        : componentId_(std::move(componentId)), type_(type) {}

    /// For the kinds whose engine component follows a property.
    void setType(GuiComponentType type) { type_ = type; }
    /// The root GUI unlocked, to hand on to a new child.
    std::weak_ptr<GuiBase> const& rootGuiReference() const { return rootGui_; }

private:
    friend class detail::Creation<GuiComponentBase>;
    std::string componentId_;
    GuiComponentType type_;
    GuiPadding padding_{};
    GuiAlignment origin_{};
    GuiAlignment align_{};
    std::weak_ptr<GuiBase> rootGui_;
};

/// How components are held: shared by the host and the trees they are in.
using GuiComponentPtr = std::shared_ptr<GuiComponentBase>;

/// A component with children: an ordered list (insertion order, one object
/// may appear more than once) and a table by ID (the last child added under
/// an ID), which lookups search.
class GuiComponentGroup : public GuiComponentBase {
public:
    /// No ID, horizontal layout type, no children. The engine has no record
    /// for a bare group: in a GUI it is left out with a warning.
    static std::shared_ptr<GuiComponentGroup> create();

    ~GuiComponentGroup() override;

    /// Appends the child and hands it this group's root GUI; it replaces an
    /// earlier child of its ID in the table. An empty child, or one whose
    /// subtree holds this group, is refused.
    void addChild(GuiComponentPtr const& child);
    /// Takes the table's child of that ID out of the table and every
    /// occurrence of it out of the list, and detaches it from the root GUI.
    /// An unknown ID changes nothing.
    void removeChild(std::string const& componentId);
    /// Whether the list holds any child.
    bool hasChildren() const { return !childrenArray_.empty(); }
    /// The group's own list, not a copy, in drawing order. Changes made
    /// through it bypass the table and the root GUI.
    ///@{
    std::vector<GuiComponentPtr>& children() { return childrenArray_; }
    std::vector<GuiComponentPtr> const& children() const { return childrenArray_; }
    ///@}

    /// The table's child of the ID, else the first match among the table's
    /// children's subtrees (in ID order); the list is not searched.
    GuiComponentPtr getChild(std::string const& componentId) const override;
    void setRootGui(std::weak_ptr<GuiBase> const& gui) override;
    bool reaches(GuiComponentBase const* component) const override;

protected:
    /// For the layouts.
    GuiComponentGroup(std::string componentId, GuiComponentType type)
        : GuiComponentBase(std::move(componentId), type) {}

private:
    friend class detail::Creation<GuiComponentGroup>;
    std::vector<GuiComponentPtr> childrenArray_;
    std::map<std::string, GuiComponentPtr> children_;
};

/// A column (arrangement Vertical, type VerticalLayout) or a row (any other
/// arrangement, type HorizontalLayout) of children, with an optional split
/// line between them and a background colour.
class GuiLayout final : public GuiComponentGroup {
public:
    /// A column (the one-argument form) or the arrangement given, without
    /// children, split line or visible background.
    ///@{
    static std::shared_ptr<GuiLayout> create(std::string componentId);
    static std::shared_ptr<GuiLayout> create(std::string componentId, LayoutArrangement arrangement);
    ///@}

    /// Read from the type: Vertical for a column, Horizontal otherwise.
    LayoutArrangement arrangement() const;
    /// Sets the type: VerticalLayout for Vertical, HorizontalLayout for any
    /// other value.
    void setArrangement(LayoutArrangement arrangement);
    /// Whether a line is drawn between neighbouring children (never after
    /// the last one); off unless set.
    ///@{
    bool showSplitLine() const { return showSplitLine_; }
    void setShowSplitLine(bool show) { showSplitLine_ = show; }
    ///@}
    /// The split line's colour; opaque red unless set.
    ///@{
    platform::Color splitLineColor() const { return lineColor_; }
    void setSplitLineColor(platform::Color color) { lineColor_ = color; }
    ///@}
    /// The split line's width; 2 unless set. It travels to the engine, which
    /// draws the line at its own thickness whatever the value.
    ///@{
    std::int64_t splitLineWidth() const { return lineWidth_; }
    void setSplitLineWidth(std::int64_t width) { lineWidth_ = width; }
    ///@}
    /// The colour behind the children; transparent white unless set. Where
    /// a background that is not wholly transparent shows, a tap names the
    /// layout; a transparent one lets taps through to the map.
    ///@{
    platform::Color bgColor() const { return bgColor_; }
    void setBgColor(platform::Color color) { bgColor_ = color; }
    ///@}

private:
    friend class detail::Creation<GuiLayout>;
    GuiLayout(std::string componentId, LayoutArrangement arrangement);

    bool showSplitLine_ = false;
    platform::Color lineColor_{1.0, 0.0, 0.0, 1.0};
    std::int64_t lineWidth_ = 2;
    platform::Color bgColor_{1.0, 1.0, 1.0, 0.0};
};

/// Text made of styled parts; more than one part makes it a multi-part text
/// for good. The parts hold kLongestGuiText characters between them, what a
/// screen can show: a part that would take them past it is cut there (a part
/// after that is kept empty), with one warning for the call that cut.
class GuiText final : public GuiComponentBase {
public:
    /// The most characters a text's parts hold between them.
    static constexpr std::size_t kLongestGuiText = 4096;

    /// No parts: drawn as an empty text.
    static std::shared_ptr<GuiText> create(std::string componentId);

    /// Appends a part (UTF-8) with its style, shared, not copied: later
    /// changes to the style reach the engine with the next updateGui. A part
    /// without a style takes the engine's default format.
    void addText(std::string text, std::shared_ptr<TextStyle> style);
    /// A part's text and style by index from 0. Outside the parts: an empty
    /// string and no style.
    ///@{
    std::string text(std::int64_t index) const;
    std::shared_ptr<TextStyle> textStyle(std::int64_t index) const;
    ///@}
    /// The number of parts.
    std::int64_t textCount() const { return static_cast<std::int64_t>(texts_.size()); }
    /// Replaces the part's text, and its style when one is given. An index
    /// outside the parts is ignored.
    void updateText(std::int64_t index, std::string text, std::shared_ptr<TextStyle> style);

private:
    friend class detail::Creation<GuiText>;
    explicit GuiText(std::string componentId);

    struct Part {
        std::string text;
        std::shared_ptr<TextStyle> style;
    };
    bool holds(std::int64_t index) const { return index >= 0 && index < textCount(); }

    std::vector<Part> texts_;
};

namespace detail {

/// A component with at most one child, drawn over it: the images and the
/// animated image.
class SingleChildComponent : public GuiComponentBase {
public:
    GuiComponentPtr const& child() const { return child_; }
    /// Hands the new child this component's root GUI; a replaced child keeps
    /// its own. A child whose subtree holds this component is refused.
    void setChild(GuiComponentPtr child);

    /// The child's own descendants first, then the child itself.
    GuiComponentPtr getChild(std::string const& componentId) const override;
    void setRootGui(std::weak_ptr<GuiBase> const& gui) override;
    bool reaches(GuiComponentBase const* component) const override;

protected:
    using GuiComponentBase::GuiComponentBase;

private:
    GuiComponentPtr child_;
};

}  // namespace detail

/// An image, stretchable once non-zero stretch insets were set, with an
/// optional component drawn over it.
class GuiImage : public detail::SingleChildComponent {
public:
    /// No image, size or child: a plain image of type Image.
    static std::shared_ptr<GuiImage> create(std::string componentId);

    /// The picture, shared with the host; none draws nothing. The engine
    /// takes a copy of its pixels at each create or updateGui.
    ///@{
    platform::ImagePtr const& image() const { return image_; }
    void setImage(platform::ImagePtr image) { image_ = std::move(image); }
    ///@}
    /// The drawn size in scale-2 pixels (see GuiSize); 0 × 0 (the image's
    /// own size) unless set. A side past 2^31 - 1 (a negative one) is
    /// refused with a warning, and the size stays.
    /// Applied to a plain image only: a stretchable image and a button carry
    /// it to the engine, which sizes them by their image and child instead,
    /// so a size other than 0 × 0 on one of them (set before or after the
    /// stretch insets) is kept but warned about once per call.
    ///@{
    GuiSize imageSize() const { return size_; }
    void setImageSize(GuiSize size);
    ///@}
    /// The stretch insets, in the image's pixels; none unless set.
    GuiEdgeInsets imageStretch() const { return capInset_; }
    /// Non-zero insets make an image stretchable for good; a button stays a
    /// button.
    void setImageStretch(GuiEdgeInsets insets);

protected:
    /// For the button.
    GuiImage(std::string componentId, GuiComponentType type)
        : SingleChildComponent(std::move(componentId), type) {}

private:
    friend class detail::Creation<GuiImage>;
    /// Warns when a size is set that the engine will not apply.
    void warnIfSizeNotApplied(char const* operation) const;

    platform::ImagePtr image_;
    GuiSize size_{};
    GuiEdgeInsets capInset_{};
};

/// An image with a second image shown while it is pressed.
class GuiButton final : public GuiImage {
public:
    /// No images or child. Without stretch insets the engine draws the
    /// button as one plain image; with them, stretched around its child.
    static std::shared_ptr<GuiButton> create(std::string componentId);

    /// The picture shown while pressed; none (the default) shows the normal
    /// image throughout.
    ///@{
    platform::ImagePtr const& pressedImage() const { return pressedImage_; }
    void setPressedImage(platform::ImagePtr image) { pressedImage_ = std::move(image); }
    ///@}
    /// The pressed picture's size in scale-2 pixels; 0 × 0 unless set. It
    /// travels to the engine, which does not apply it: the pressed picture
    /// takes the button's place. A size other than 0 × 0 is kept but warned
    /// about once per call.
    ///@{
    GuiSize pressedImageSize() const { return pressedImageSize_; }
    void setPressedImageSize(GuiSize size);
    ///@}

private:
    friend class detail::Creation<GuiButton>;
    explicit GuiButton(std::string componentId) : GuiImage(std::move(componentId), GuiComponentType::Button) {}

    platform::ImagePtr pressedImage_;
    GuiSize pressedImageSize_{};
};

/// A sequence of images the engine plays; its state changes come back as
/// the GUI's animation events.
class GuiAnimatedImage final : public detail::SingleChildComponent {
public:
    /// No frames, size, interval or child; it does not play until start().
    static std::shared_ptr<GuiAnimatedImage> create(std::string componentId);

    /// The frames in playing order, shared with the host.
    std::vector<platform::ImagePtr> const& images() const { return images_; }
    /// Appends frames; nothing removes them. The engine packs room for the
    /// first frame only: a later frame of another size or pixel format is
    /// skipped with one warning.
    void addImages(std::vector<platform::ImagePtr> const& images);
    /// The drawn size in scale-2 pixels, as GuiImage::imageSize (a side
    /// past 2^31 - 1 is refused the same way).
    ///@{
    GuiSize imageSize() const { return size_; }
    void setImageSize(GuiSize size);
    ///@}
    /// Milliseconds each frame is shown (the engine's frame interval); 0
    /// unless set, which shows a new frame at every drawn frame. A value past
    /// 2^31 - 1 (a negative one a host computed, too) is refused with a
    /// warning naming it as written, and the duration stays.
    ///@{
    std::uint64_t duration() const { return duration_; }
    void setDuration(std::uint64_t duration);
    ///@}
    /// How many times the frames are played before the animation stops by
    /// itself; 0 (the default) plays without end. A count past 2^31 - 1 (a
    /// negative one too) is refused as the duration is.
    ///@{
    std::uint64_t playCount() const { return playCount_; }
    void setPlayCount(std::uint64_t count);
    ///@}

    /// Play controls, sent at once to the bridge of the root GUI while that
    /// GUI is in a layer; otherwise dropped, not remembered. The engine
    /// ignores them for fewer than two frames; start plays from the first
    /// frame (or resumes a started one), stop ends it (the next start begins
    /// at the first frame), pause holds the current frame, resume goes on
    /// from it unless the plays ran out.
    /// Each change the engine makes comes back as an animation event.
    ///@{
    void start();
    void stop();
    void resume();
    void pause();
    ///@}

private:
    friend class detail::Creation<GuiAnimatedImage>;
    explicit GuiAnimatedImage(std::string componentId);

    template <class Send>
    void control(Send&& send) const;

    std::vector<platform::ImagePtr> images_;
    GuiSize size_{};
    std::uint64_t duration_ = 0;
    std::uint64_t playCount_ = 0;
};

}  // namespace varmo::sdk
