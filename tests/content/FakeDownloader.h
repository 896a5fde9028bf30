/*
 * Stands in for the downloader and holds every request open until the test answers it. Each
 * download or cache update is stored with its option, its callback and a fresh command. A deliver
 * method later picks a stored call by index and posts its callback through the invoker, so
 * setInvoker has to come before any delivery. The remaining overrides only count or store what
 * they were given, for the test to read.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/DiskCacheTestSupport.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/invoke/InvokableBase.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/content/IDownloaderManager.h"

namespace varmo::test {

// Records what the content manager asks of the downloader and lets the test
// answer, through the invoker as the real one does.
class FakeDownloader : public base::invoke::InvokableBase<content::IDownloaderManager> {
public:
    struct Call {
        std::shared_ptr<content::LoadingOption> option;
        std::shared_ptr<content::DownloadCallback> callback;
        std::shared_ptr<base::command::ICommand> command;
    };
    FakeDownloader() : InvokableBase(true) {}

    std::shared_ptr<base::command::ICommand> download(
        std::shared_ptr<content::LoadingOption> const& option,
        std::shared_ptr<content::DownloadCallback> const& callback) override {
        // The caller gets the same command object that stays in the list, so a test can look at
        // what was done to it. Entries are not removed: index i stays the i-th download.
        downloads.push_back({option, callback, std::make_shared<base::command::Command>()});
        return downloads.back().command;
    }
    std::shared_ptr<base::command::ICommand> updateDiskCache(
        std::shared_ptr<content::LoadingOption> const& option,
        std::shared_ptr<content::DownloadCallback> const& callback) override {
        updates.push_back({option, callback, std::make_shared<base::command::Command>()});
        return updates.back().command;
    }
    void confirmDiskCache(std::shared_ptr<content::LoadingOption> const& option, bool confirm) override {
        confirms.emplace_back(option, confirm);
    }
    void reset() override { ++resets; }
    void setInvoker(base::invoke::IInvokable* i) override { invoker = i; }
    void setBacklog(Backlog b) override { backlog = std::move(b); }
    void execute() override { ++executes; }
    void release() override { ++releases; }

    // Posts the answer of a call to the content manager's main worker.
    static void answer(base::invoke::IInvokable* invoker, Call const& call, std::string const& body,
                       int code) {
        answerBytes(invoker, call, bytesOf(body), code);
    }
    static void answerBytes(base::invoke::IInvokable* invoker, Call const& call,
                            std::shared_ptr<base::container::ByteArray> const& bytes, int code) {
        auto info = std::make_shared<base::io::net::DownloaderInfo>();
        info->code = code;
        // The lambda copies the call, since the reference points into a vector that a further
        // download may reallocate before the command runs.
        invoker->invoke(base::command::MakeCommand([call, bytes, info] { (*call.callback)(bytes, info); }),
                        base::invoke::PriorityNormal);
    }
    void deliver(std::size_t i, std::string const& body, int code = 200) {
        // An index with no recorded download makes at() throw instead of reading past the end.
        answer(invoker, downloads.at(i), body, code);
    }
    void deliverBytes(std::size_t i, std::shared_ptr<base::container::ByteArray> const& bytes) {
        answerBytes(invoker, downloads.at(i), bytes, 200);
    }
    void deliverUpdate(std::size_t i, std::string const& body, int code = 200) {
        answer(invoker, updates.at(i), body, code);
    }
    // The confirmations of one option, in order.
    std::vector<bool> confirmsOf(std::shared_ptr<content::LoadingOption> const& option) const {
        std::vector<bool> out;
        for (auto const& [o, c] : confirms) {
            // Compares pointers, not contents: after (a, true), (b, false), (a, false) the answer
            // for a is {true, false}, even if b holds the same address.
            if (o == option) {
                out.push_back(c);
            }
        }
        return out;
    }

    // Not owned, and null until setInvoker; it must outlive the deliveries.
    base::invoke::IInvokable* invoker = nullptr;
    Backlog backlog;
    std::vector<Call> downloads;
    std::vector<Call> updates;
    std::vector<std::pair<std::shared_ptr<content::LoadingOption>, bool>> confirms;
    int resets = 0;
    int executes = 0;
    int releases = 0;
};

}  // namespace varmo::test
