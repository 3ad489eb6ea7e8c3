/*
 * Tests AnswerFor, which maps a GET flag, a path and the current WebContent to an Answer. Each
 * published page is served at its fixed path, and class pages are numbered from 1. Any other path
 * gets 404, any non-GET method 405, and any request made before content exists 503.
 */
#include "webserver/routes.h"

#include <gtest/gtest.h>

namespace {

using webserver::AnswerFor;
using webserver::WebContent;

// Two class pages make /klasse/1 and /klasse/2 valid and /klasse/3 past the end; version 7 is
// answered at /stand as the text "7".
WebContent TwoClasses() {
    WebContent c;
    c.version = 7;
    c.page = "page";
    c.last = "last";
    c.classPages = {"class A", "class B"};
    c.feed = "{}";
    return c;
}

struct RouteCase {
    const char* name;
    bool get;
    const char* path;
    int status;
    const char* body;  // nullptr: not compared
};

class RouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, AnswersOnlyWhatWasMade) {
    const RouteCase& c = GetParam();
    const WebContent content = TwoClasses();
    const webserver::Answer a = AnswerFor(c.get, QString::fromUtf8(c.path), &content);
    EXPECT_EQ(a.status, c.status);
    if (c.body) {
        EXPECT_EQ(a.body, QByteArray(c.body));
    }
    // Every answer, errors included, must carry a content type.
    EXPECT_FALSE(a.contentType.isEmpty());
}

// A class number must be plain decimal digits within 1 to the number of pages. 4294967297 is 2^32
// + 1, which would become 1 if cut to 32 bits, and it must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, RouteTest,
    testing::Values(RouteCase{"Page", true, "/", 200, "page"},
                    RouteCase{"Last", true, "/letztes", 200, "last"},
                    RouteCase{"Feed", true, "/daten.json", 200, "{}"},
                    RouteCase{"Version", true, "/stand", 200, "7"},
                    RouteCase{"FirstClass", true, "/klasse/1", 200, "class A"},
                    RouteCase{"SecondClass", true, "/klasse/2", 200, "class B"},
                    RouteCase{"ClassZero", true, "/klasse/0", 404, nullptr},
                    RouteCase{"ClassPastEnd", true, "/klasse/3", 404, nullptr},
                    RouteCase{"ClassNegative", true, "/klasse/-1", 404, nullptr},
                    RouteCase{"ClassSigned", true, "/klasse/+1", 404, nullptr},
                    RouteCase{"ClassHuge", true, "/klasse/4294967297", 404, nullptr},
                    RouteCase{"ClassTrailing", true, "/klasse/1/../2", 404, nullptr},
                    RouteCase{"ClassEmpty", true, "/klasse/", 404, nullptr},
                    RouteCase{"Traversal", true, "/../../etc/passwd", 404, nullptr},
                    RouteCase{"FileName", true, "/anzeige.html", 404, nullptr},
                    RouteCase{"PostPage", false, "/", 405, nullptr},
                    RouteCase{"PostUnknown", false, "/steuern", 405, nullptr}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// nullptr content means nothing was published yet, and every path answers 503.
TEST(RouteTest, BeforeTheFirstStateEveryPageWaits) {
    for (const char* path : {"/", "/daten.json", "/klasse/1"}) {
        EXPECT_EQ(AnswerFor(true, QString::fromLatin1(path), nullptr).status, 503) << path;
    }
}

}  // namespace
