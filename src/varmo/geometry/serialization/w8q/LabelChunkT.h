#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/serialization/ChunkBase.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"
#include "varmo/geometry/serialization/w8q/LabelTag.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::scene::label {
struct Labels;
}
namespace varmo::geometry::style {
class ILabelStyles;
}

namespace varmo::geometry::serialization::w8q {

inline constexpr std::uint16_t kLabelChunkType = 2050;

// Generated label ids and scores are shared by every import on every worker.
std::atomic<std::uint32_t>& LabelIdCounter();
// One score counter per point type.
std::atomic<std::uint32_t>& LabelScoreCounter(int pointType);

// A stored point as read from a label record: the components of the point
// type, and how many of its bytes one point fills.
template <class Point>
struct LabelPointReader {
    static constexpr unsigned kMaxBytes = 4 * sizeof(Point);
    unsigned bytesPerPoint = 0;

    math::algebra::Vector4T<double, double> read(base::container::ByteArray* bytes) const {
        Point components[4] = {};
        bytes->readBuffer(components, 0, bytesPerPoint);
        return {static_cast<double>(components[0]), static_cast<double>(components[1]),
                static_cast<double>(components[2]), static_cast<double>(components[3])};
    }
};

// The records of one label chunk turned into labels. Reads and builds on the
// import's worker; the label styles set was resolved on the render thread.
class LabelChunkReader {
public:
    using Point = math::algebra::Vector4T<double, double>;

    LabelChunkReader(ChunkOption const& option, view::IRenderView const* view, std::string name)
        : _option(option), _view(view), _name(std::move(name)) {}

    // Reads the chunk tag, the label count and the records, and appends the
    // built labels and one group covering all of the entry's labels.
    template <class PointType>
    void readLabels(base::container::ByteArray* bytes, scene::label::Labels* labels, unsigned bytesPerPoint,
                    int pointType) {
        if (bytesPerPoint > LabelPointReader<PointType>::kMaxBytes) {
            // A downloaded tile must not write past the point it fills.
            throw std::out_of_range("label points larger than their four components");
        }
        LabelPointReader<PointType> const reader{bytesPerPoint};
        _readRecords(bytes, labels, pointType, [&reader](base::container::ByteArray* b) { return reader.read(b); });
    }

private:
    template <class Read>
    void _readRecords(base::container::ByteArray* bytes, scene::label::Labels* labels, int pointType,
                      Read const& read) {
        LabelTag chunkTag;
        chunkTag.fromByteArray(bytes);
        unsigned int const count = bytes->readUint16();
        std::shared_ptr<style::ILabelStyles> styles;
        if (count != 0) {
            styles = _styles();
        }
        for (unsigned int i = 0; i < count && bytes->getPosition() < bytes->getLength(); ++i) {
            Record record;
            record.styleId = bytes->readUint16();
            record.score = bytes->readUint16();
            unsigned int const lines = bytes->readUint8();
            record.lineStyles.resize(lines);
            for (auto& style : record.lineStyles) {
                style = bytes->readUint8();
            }
            record.lines.resize(lines);
            for (auto& line : record.lines) {
                bytes->readUTF8(&line);
            }
            unsigned int const points = bytes->readUint16();
            record.points.reserve(std::min<unsigned>(points, bytes->getAvailLength()));
            for (unsigned int p = 0; p < points; ++p) {
                record.points.push_back(_place(read(bytes)));
            }
            record.tag.fromByteArray(bytes);
            _build(record, chunkTag, styles, labels, pointType);
        }
        _closeGroup(labels);
    }

    struct Record {
        std::uint16_t styleId = 0;
        std::uint16_t score = 0;
        std::vector<std::uint8_t> lineStyles;
        std::vector<std::string> lines;
        std::vector<Point> points;
        LabelTag tag;
    };

    Point _place(Point const& p) const {
        return {_option.position.x + _option.scale.x * p.x, _option.position.y + _option.scale.y * p.y, p.z, p.w};
    }
    std::shared_ptr<style::ILabelStyles> _styles() const;
    void _build(Record const& record, LabelTag const& chunkTag,
                std::shared_ptr<style::ILabelStyles> const& styles, scene::label::Labels* labels,
                int pointType) const;
    void _closeGroup(scene::label::Labels* labels) const;

    ChunkOption const& _option;
    view::IRenderView const* _view;
    std::string _name;
};

// Prepares the entry of the chunk's category in the group's builder input.
std::shared_ptr<scene::label::Labels> PrepareLabelsEntry(
    std::map<std::string, std::shared_ptr<scene::label::Labels>>* table, std::string const& name);

// The label chunk of every group kind and coordinate type: points are float
// components, or the group's coordinate type when the chunk is quantised.
template <class Coordinate, class Value, class Input>
class LabelChunkT : public ChunkBase<Coordinate, Value, Input> {
public:
    using Base = ChunkBase<Coordinate, Value, Input>;

    LabelChunkT(ChunkOption const* option, Input* input, view::IRenderView const* view)
        : Base(kLabelChunkType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet&) override {
        bytes->readUTF8(&this->_name);
        unsigned const dimension = bytes->readUint8();
        bool const quantised = bytes->readUint8() != 0;
        auto const labels = PrepareLabelsEntry(&this->_input->labels, this->_name);
        LabelChunkReader reader(*this->_option, this->_view, this->_name);
        if (!quantised) {
            reader.readLabels<float>(bytes, labels.get(), dimension * 4, 0);
        } else if constexpr (std::is_same_v<Coordinate, std::int16_t>) {
            reader.readLabels<std::int16_t>(bytes, labels.get(), dimension * 2, 1);
        } else if constexpr (std::is_same_v<Coordinate, std::int8_t>) {
            reader.readLabels<std::int8_t>(bytes, labels.get(), dimension * 2, 2);
        } else {
            reader.readLabels<float>(bytes, labels.get(), dimension * 2, 0);
        }
    }
};

}  // namespace varmo::geometry::serialization::w8q
