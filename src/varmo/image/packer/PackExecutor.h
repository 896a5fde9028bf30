#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/image/packer/FlexiblePacker.h"
#include "varmo/image/packer/PackerBase.h"

namespace varmo::image::packer {

// Runs a packer over a list of items collected first, so that the owner can
// rebuild a whole atlas in one go.
class IPackExecutor : public base::object::IObject {
public:
    using Rectangle = PackerBase::Rectangle;
    using Size = PackerBase::Size;

    // Appends an item; returns its index (the number of items before it).
    virtual unsigned int addPackItem(Size const& size) = 0;
    // Forgets the items and the rectangles and resets the packer.
    virtual void reset() = 0;
    // Packs every item afresh.
    virtual void execute() = 0;
    // After execute: one rectangle (inside the padding) per item.
    virtual std::vector<Rectangle> const& getRects() const = 0;
    // The packer's current atlas size.
    virtual Size getSize() const = 0;
    virtual void setPadding(unsigned int padding) = 0;
};

struct PackItem {
    unsigned int index;  // the order in which the item was added
    PackerBase::Size size;
};

// Packs the items in the order the pre-execute hook leaves them. The hooks
// do nothing here; subclasses reorder the items and the rectangles.
template <class Packer>
class PackExecutor : public base::object::ObjectBase<IPackExecutor> {
public:
    using Rectangle = IPackExecutor::Rectangle;
    using Size = IPackExecutor::Size;

    PackExecutor(unsigned int width, unsigned int height, unsigned int reserved) : _packer(width, height, reserved) {
        _packer.reset();
    }

    unsigned int addPackItem(Size const& size) override {
        auto const index = static_cast<unsigned int>(_items.size());
        _items.push_back(PackItem{index, size});
        return index;
    }

    void reset() override {
        _items.clear();
        _rects.clear();
        _packer.reset();
    }

    void execute() override {
        _rects.clear();
        _packer.reset();
        _preExecute(_packer, _items);
        for (PackItem const& item : _items) {
            _packer.pack(item.size);
        }
        _rects = _packer.getRects();
        _postExecute(_packer, _items, _rects);
    }

    std::vector<Rectangle> const& getRects() const override { return _rects; }
    Size getSize() const override { return _packer.getSize(); }
    void setPadding(unsigned int padding) override { _packer.setPadding(padding); }

    Packer const& getPacker() const { return _packer; }
    std::vector<PackItem> const& getPackItems() const { return _items; }

protected:
    virtual void _preExecute(Packer&, std::vector<PackItem>&) {}
    virtual void _postExecute(Packer&, std::vector<PackItem> const&, std::vector<Rectangle>&) {}

private:
    Packer _packer;
    std::vector<PackItem> _items;
    std::vector<Rectangle> _rects;
};

// Packs the largest items first, which fills a growing atlas more tightly,
// and gives the rectangles back in the order the items were added:
// rectangle k belongs to the k-th item.
template <class Packer>
class OrderedPackExecutor : public PackExecutor<Packer> {
public:
    using Rectangle = typename PackExecutor<Packer>::Rectangle;

    using PackExecutor<Packer>::PackExecutor;

protected:
    void _preExecute(Packer&, std::vector<PackItem>& items) override {
        // Stable, so that equal areas keep their order and a layout repeats.
        std::stable_sort(items.begin(), items.end(), [](PackItem const& a, PackItem const& b) {
            return std::uint64_t{a.size.width} * a.size.height > std::uint64_t{b.size.width} * b.size.height;
        });
    }

    void _postExecute(Packer&, std::vector<PackItem> const& items, std::vector<Rectangle>& rects) override {
        std::vector<Rectangle> ordered(items.size(), Rectangle::Zero());
        for (std::size_t k = 0; k < items.size() && k < rects.size(); ++k) {
            ordered[items[k].index] = rects[k];
        }
        rects = std::move(ordered);
    }
};

extern template class PackExecutor<FlexiblePacker>;
extern template class OrderedPackExecutor<FlexiblePacker>;

}  // namespace varmo::image::packer
