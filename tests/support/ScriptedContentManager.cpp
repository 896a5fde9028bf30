/*
 * Queues load requests and finishes them by index when the test asks. load records a request and
 * hands its command back; deliver finishes it once, and deliverStale does the same but may append
 * a refresh request, which a later deliver of the returned index completes. The two share the set
 * of refreshing addresses: deliverStale inserts an address and the delivery of the refresh erases
 * it, so a second refresh for that address cannot start in between.
 */
#include "support/ScriptedContentManager.h"

namespace varmo::test {

namespace {

// The address with the tile key, so layers without an address function
// still refresh per tile.
std::string AddressOf(content::LoadingOption const& option) {
    auto const& [level, row, column] = option.tileKey;
    // Uri "a" at level 3, row 2, column 1 gives "a#3/2/1".
    return option.uri.getUri() + "#" + std::to_string(level) + "/" + std::to_string(row) + "/" +
           std::to_string(column);
}

}  // namespace

ScriptedContentManager::CommandPtr ScriptedContentManager::load(
    content::LoadingOption const& option, std::shared_ptr<content::ILazyCacheUpdator> const& updator,
    std::shared_ptr<Completion> const& completion) {
    Request request;
    request.option = option;
    request.updator = updator;
    request.completion = completion;
    request.command = memoryHits ? base::command::MakeCommand<base::command::ImmediatelyCommand>([] {})
                                 : base::command::MakeCommand([] {});
    requests.push_back(request);
    return request.command;
}

bool ScriptedContentManager::deliver(std::size_t index, ObjectPtr const& object) {
    // Copies: the completion may issue further loads and grow the list.
    Request const request = requests.at(index);
    if (request.finished) {
        return false;
    }
    // Written through the list because request is a copy, and before the completion runs, so a
    // nested deliver of the same index returns false.
    requests[index].finished = true;
    bool called = false;
    if (!request.command->isCancelled()) {
        request.command->execute();
        if (request.completion) {
            (*request.completion)(object);
        }
        called = true;
    }
    // Stands outside the cancel check: a cancelled refresh must free its address too, or later
    // stale results for it would start no refresh.
    if (request.refresh) {
        _refreshing.erase(AddressOf(request.option));
        request.updator->removeTile(request.option.tileKey);
    }
    return called;
}

long ScriptedContentManager::deliverStale(std::size_t index, ObjectPtr const& object) {
    if (!deliver(index, object)) {
        return -1;
    }
    // A copy again, because the push_back below may move the list's elements while request is
    // still in use.
    Request const request = requests[index];
    auto const address = AddressOf(request.option);
    if (!request.updator || request.refresh || _refreshing.count(address) != 0) {
        return -1;
    }
    _refreshing.insert(address);
    Request refresh;
    refresh.option = request.option;
    refresh.updator = request.updator;
    refresh.refresh = true;
    refresh.completion = request.updator->onLoadingComplete(request.option.tileKey);
    refresh.command = base::command::MakeCommand([] {});
    requests.push_back(refresh);
    request.updator->checkCache(request.option.tileKey, refresh.command);
    return static_cast<long>(requests.size() - 1);
}

std::vector<std::size_t> ScriptedContentManager::pending() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].finished && !requests[i].command->isCancelled()) {
            out.push_back(i);
        }
    }
    return out;
}

long ScriptedContentManager::findLoad(content::LoadingTileKey const& key) const {
    // The test comes before the decrement, so the unsigned index cannot wrap: with two requests it
    // visits 1, then 0, and an empty list is not entered.
    for (std::size_t i = requests.size(); i-- > 0;) {
        if (requests[i].option.tileKey == key) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace varmo::test
