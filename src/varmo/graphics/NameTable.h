#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace varmo::graphics {

template <class K, class V>
struct NameTableEntry {
    K first;
    V second;
};

// A read-only ordered map built entirely at compile time. Tables of this kind
// are constant-initialised: they exist before any code runs, whatever the order
// of static initialisation, and any thread may read them without locking.
// Lookups are exact (no case folding, no prefixes).
template <class K, class V, std::size_t N>
class ConstNameTable {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = NameTableEntry<K, V>;
    using const_iterator = value_type const*;

    constexpr std::size_t size() const noexcept { return N; }
    constexpr const_iterator begin() const noexcept { return entries.data(); }
    constexpr const_iterator end() const noexcept { return entries.data() + N; }

    constexpr const_iterator find(K const& key) const noexcept {
        auto const it = std::lower_bound(begin(), end(), key,
                                         [](value_type const& e, K const& k) { return e.first < k; });
        return it != end() && it->first == key ? it : end();
    }
    constexpr bool contains(K const& key) const noexcept { return find(key) != end(); }
    constexpr V const& at(K const& key) const {
        auto const it = find(key);
        if (it == end()) {
            throw std::out_of_range("name table has no such key");
        }
        return it->second;
    }

    // Sorted by key, keys distinct. Public only so that the table stays a
    // literal type; build it through MakeNameTable.
    std::array<value_type, N> entries{};
};

// Builds a table from rows taken in order: the first row of a repeated key
// wins. N must equal the number of distinct keys; a mismatch stops the build.
template <std::size_t N, class K, class V, std::size_t R>
consteval ConstNameTable<K, V, N> MakeNameTable(std::array<NameTableEntry<K, V>, R> const& rows) {
    ConstNameTable<K, V, N> table;
    std::size_t count = 0;
    for (auto const& row : rows) {
        bool const seen = std::any_of(table.entries.begin(), table.entries.begin() + count,
                                      [&row](auto const& e) { return e.first == row.first; });
        if (seen) {
            continue;
        }
        if (count == N) {
            throw "name table: more distinct keys than declared";
        }
        table.entries[count++] = row;
    }
    if (count != N) {
        throw "name table: fewer distinct keys than declared";
    }
    std::sort(table.entries.begin(), table.entries.end(),
              [](auto const& a, auto const& b) { return a.first < b.first; });
    return table;
}

// The same rows with key and value swapped, for the reverse direction.
template <class K, class V, std::size_t R>
consteval std::array<NameTableEntry<V, K>, R> SwapNameTableRows(
    std::array<NameTableEntry<K, V>, R> const& rows) {
    std::array<NameTableEntry<V, K>, R> swapped{};
    for (std::size_t i = 0; i < R; ++i) {
        swapped[i] = {rows[i].second, rows[i].first};
    }
    return swapped;
}

}  // namespace varmo::graphics
