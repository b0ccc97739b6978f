// The content policy our pages are served with: the page's own inline script
// and style elements by their hashes, nothing else inline, the tag ahead of
// every script.
#include <gtest/gtest.h>

#include "shell/qt/content_policy.h"

namespace dorva {
namespace {

using shell::qt::content_policy;
using shell::qt::with_content_policy;

// Compares whole policy strings and whole served pages, so a changed directive, hash or tag
// position fails a case. The first test derives the policy from a page's HTML, and the second
// finds that policy in the page as a meta tag. This tail follows the style sources and is the same
// for every page.
const char* const kRest =
    "; img-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; base-uri 'none'; form-action 'none'";

TEST(ContentPolicy, InlineElementsOfThePageAreAllowedByTheirHashesAndNothingElse) {
    struct Case {
        const char* what;
        const char* html;
        // Each source starts with a space because it is appended right after 'self'; an empty
        // string leaves the directive with 'self' alone. Two inline scripts give two hashes, in
        // page order.
        std::string scripts, styles;  // the hash sources expected
    } cases[] = {
        {"a built page: loaded script and style sheet only",
         "<head><script type=\"module\" crossorigin src=\"/assets/index.js\"></script>"
         "<link rel=\"stylesheet\" href=\"/assets/index.css\"></head><body></body>",
         "", ""},
        {"inline script and style, any letter case",
         "<head><STYLE>\n  body { margin: 0 }\n</STYLE></head><body><Script>alert(1)</Script><script>b()</script></body>",
         " 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=' 'sha256-cf242PFc/kb7xD0Qzhsmd9vvRkc+cWFmbi+k+YvtdKc='",
         " 'sha256-4RRUD5P8pi3dilN8FafkfA2ROlYT5BPKNR5JNLIy68o='"},
        {"tags that only start alike are not elements of the kind",
         "<head><scripts>alert(1)</scripts><styles></styles></head>", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(content_policy(c.html).toStdString(),
                  "default-src 'none'; script-src 'self'" + c.scripts + "; style-src 'self'" + c.styles + kRest)
            << c.what;
    }
}

// A policy in a meta tag governs only what the parser meets after it, so a script ahead of the tag
// would run unchecked.
TEST(ContentPolicy, TheTagComesFirstInTheHeadAheadOfEveryScript) {
    // One expected tag serves all the cases: each page holds the same single inline script, b(),
    // and no inline style, so the policy is the same whatever markup surrounds it.
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                             content_policy("<script>b()</script>").toStdString() + "\">";
    struct Case {
        const char* html;
        std::string served;
    } cases[] = {
        {"<!doctype html><html><head lang=\"en\"><script>b()</script></head></html>",
         "<!doctype html><html><head lang=\"en\">" + meta + "<script>b()</script></head></html>"},
        // Without a head: after the doctype, which must stay first.
        {"<!DOCTYPE html><script>b()</script>", "<!DOCTYPE html>" + meta + "<script>b()</script>"},
        {"<script>b()</script>", meta + "<script>b()</script>"},
    };
    // The whole page is compared, which also shows that the rest of the markup, such as the head's
    // lang attribute, is left as it was.
    for (const Case& c : cases) EXPECT_EQ(with_content_policy(c.html).toStdString(), c.served) << c.html;
}

}  // namespace
}  // namespace dorva
