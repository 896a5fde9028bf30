#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varmo::sdk::detail {

// The lookups a label layer makes in its item tables (hash maps from item
// ID to item). A list operation addresses the IDs of its list that are keys
// of the table, in list order.

template <class Table>
typename Table::mapped_type findItemIn(Table const& table, std::string const& itemID) {
    auto const found = table.find(itemID);
    return found == table.end() ? typename Table::mapped_type{} : found->second;
}

template <class Table>
std::vector<std::string> foundIDsIn(Table const& table, std::vector<std::string> const& itemIDs) {
    std::vector<std::string> found;
    for (auto const& itemID : itemIDs) {
        if (table.contains(itemID)) {
            found.push_back(itemID);
        }
    }
    return found;
}

/// Removes the entries as they are found, so an ID repeated in the list is
/// found once.
template <class Table>
std::vector<std::string> eraseFoundIn(Table& table, std::vector<std::string> const& itemIDs) {
    std::vector<std::string> found;
    for (auto const& itemID : itemIDs) {
        if (table.erase(itemID) != 0) {
            found.push_back(itemID);
        }
    }
    return found;
}

/// None when no ID is a key.
template <class Table>
std::optional<std::vector<typename Table::mapped_type>> findItemsIn(Table const& table,
                                                                    std::vector<std::string> const& itemIDs) {
    std::vector<typename Table::mapped_type> found;
    for (auto const& itemID : itemIDs) {
        if (auto const item = table.find(itemID); item != table.end()) {
            found.push_back(item->second);
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

template <class Table>
std::vector<typename Table::mapped_type> allItemsIn(Table const& table) {
    std::vector<typename Table::mapped_type> all;
    all.reserve(table.size());
    for (auto const& entry : table) {
        all.push_back(entry.second);
    }
    return all;
}

}  // namespace varmo::sdk::detail
