#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/io/Uri.h"

namespace {

using varmo::base::io::Uri;
using varmo::base::io::UriScheme;

struct UriCase {
    std::string text;
    UriScheme scheme;
    std::string host, port, path;
};

TEST(Uri, ParsesAddresses) {
    std::vector<UriCase> const cases = {
        {"https://map.example.com/tiles/3/4/5.w8q?v=2&k=1", UriScheme::HTTPS, "map.example.com", "80",
         "/tiles/3/4/5.w8q?v=2&k=1"},
        {"http://tiles.example.org:8080/a/b", UriScheme::HTTP, "tiles.example.org", "8080", "/a/b"},
        {"https://secure.example.net:443/x", UriScheme::HTTPS, "secure.example.net", "443", "/x"},
        {"/var/cache/vectormap/cache.db", UriScheme::FILE, "", "80", "/var/cache/vectormap/cache.db"},
        {"files://assets/style.json", UriScheme::FILE, "", "80", "/assets/style.json"},
        {"relative/dir/file.png", UriScheme::FILE, "relative", "80", "/dir/file.png"},
        // A scheme named inside the query is just text.
        {"https://example.com/search?next=http://other.example/x", UriScheme::HTTPS, "example.com", "80",
         "/search?next=http://other.example/x"},
        {"img/http://x", UriScheme::FILE, "img", "80", "/http://x"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Uri const uri(c.text);
        EXPECT_EQ(uri.getUri(), c.text);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getKey(), c.path);
    }
}

TEST(Uri, AddressesWithoutAPathThrow) {
    for (std::string const text : {"", "https://example.com", "http://host:99", "plainname", "localhost:8080"}) {
        EXPECT_THROW(Uri{text}, std::out_of_range) << text;
    }
}

TEST(Uri, FailedSetUriLeavesTheUriAsItWas) {
    Uri uri("https://host:81/p?q=1");
    EXPECT_THROW(uri.setUri("http://nopath"), std::out_of_range);
    EXPECT_THROW(uri = std::string("nopath"), std::out_of_range);
    EXPECT_EQ(uri.getUri(), "https://host:81/p?q=1");
    EXPECT_EQ(uri.getScheme(), UriScheme::HTTPS);
    EXPECT_EQ(uri.getHost(), "host");
    EXPECT_EQ(uri.getPort(), "81");
    EXPECT_EQ(uri.getPath(), "/p?q=1");
    EXPECT_EQ(uri.getKey(), "/p?q=1");

    uri = std::string("/local/file");
    EXPECT_EQ(uri.getScheme(), UriScheme::FILE);
    EXPECT_EQ(uri.getHost(), "");
    EXPECT_EQ(uri.getPort(), "80");
}

TEST(Uri, EqualityIsOnTheTextAndTheKeyIgnoresHostSchemeAndPort) {
    Uri const a("http://a.example/tile?x=1");
    Uri const b("https://b.example:8443/tile?x=1");
    EXPECT_EQ(a.getKey(), b.getKey());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Uri("http://a.example/tile?x=1"));
    EXPECT_FALSE(a != Uri("http://a.example/tile?x=1"));
}

TEST(Uri, CopyAndMove) {
    Uri source("http://h:1/p");
    Uri copy(source);
    EXPECT_EQ(copy.getHost(), "h");
    EXPECT_EQ(copy.getPort(), "1");
    Uri moved(std::move(source));
    EXPECT_EQ(moved.getPath(), "/p");
    EXPECT_EQ(source.getUri(), "");  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_EQ(source.getHost(), "");
    Uri target;
    EXPECT_EQ(target.getScheme(), UriScheme::FILE);
    target = std::move(copy);
    EXPECT_EQ(target.getUri(), "http://h:1/p");
    EXPECT_EQ(target.getScheme(), UriScheme::HTTP);
    EXPECT_EQ(copy.getPath(), "");  // NOLINT(bugprone-use-after-move)
}

TEST(Uri, ProtocolsAndTextHelpers) {
    EXPECT_EQ(Uri("https://h/p").getProtocol(), "https://");
    EXPECT_EQ(Uri("http://h/p").getProtocol(), "http://");
    EXPECT_EQ(Uri("/p").getProtocol(), "");
    EXPECT_EQ(Uri::GetProtocol(UriScheme::FILE), "");
    EXPECT_EQ(Uri::_PROTOCOLS.size(), 2u);
    EXPECT_EQ(Uri::_Comma, ".");

    std::vector<std::pair<std::string, std::string>> const endSlash = {{"", ""}, {"a", "a/"}, {"a/", "a/"}};
    for (auto const& [in, out] : endSlash) {
        std::string text = in;
        Uri::CheckEndSlash(&text);
        EXPECT_EQ(text, out) << in;
    }
    std::vector<std::pair<std::string, std::string>> const scheme = {
        {"", ""}, {"https", "https://"}, {"https:", "https:"}, {"https://", "https://"}};
    for (auto const& [in, out] : scheme) {
        std::string text = in;
        Uri::CheckScheme(&text);
        EXPECT_EQ(text, out) << in;
    }
}

}  // namespace
