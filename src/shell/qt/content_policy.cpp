#include "shell/qt/content_policy.h"

#include <QCryptographicHash>

namespace dorva::shell::qt {

namespace {

// Where the next opening tag of the element `name` starts in the page (its
// lower-case text), from `from` on; -1 when there is none. "<header>" is no "<head>".
qsizetype find_tag(const QByteArray& lower, const char* name, qsizetype from) {
    const QByteArray opening = QByteArray("<") + name;
    for (qsizetype at = lower.indexOf(opening, from); at >= 0; at = lower.indexOf(opening, at + 1)) {
        const qsizetype after = at + opening.size();
        if (after >= lower.size()) return -1;
        const char c = lower[after];
        if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/') return at;
    }
    return -1;
}

// The hash sources of the page's inline elements `name` (script or style):
// the text between the opening and the closing tag, as the engine hashes it.
// A script with a src attribute is loaded, not inline.
QByteArray inline_hashes(const QByteArray& html, const char* name) {
    const QByteArray lower = html.toLower();
    const QByteArray closing = QByteArray("</") + name;
    QByteArray sources;
    for (qsizetype at = find_tag(lower, name, 0); at >= 0; at = find_tag(lower, name, at + 1)) {
        const qsizetype open_end = lower.indexOf('>', at);
        if (open_end < 0) break;
        if (lower.mid(at, open_end - at).contains(" src=")) continue;
        const qsizetype close = lower.indexOf(closing, open_end);
        if (close < 0) break;
        const QByteArray text = html.mid(open_end + 1, close - open_end - 1);
        sources += " 'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
        at = close;
    }
    return sources;
}

}  // namespace

QByteArray content_policy(const QByteArray& html) {
    return "default-src 'none'; script-src 'self'" + inline_hashes(html, "script") + "; style-src 'self'" +
           inline_hashes(html, "style") +
           "; img-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; base-uri 'none'; "
           "form-action 'none'";
}

QByteArray with_content_policy(const QByteArray& html) {
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content_policy(html) + "\">";
    const QByteArray lower = html.toLower();
    const qsizetype head = find_tag(lower, "head", 0);
    qsizetype at = head >= 0 ? lower.indexOf('>', head) + 1 : 0;
    if (head < 0) {
        // No head: after the doctype (a tag before it would change how the page is laid out).
        const qsizetype doctype = lower.indexOf("<!doctype");
        at = doctype >= 0 ? lower.indexOf('>', doctype) + 1 : 0;
    }
    QByteArray out = html;
    out.insert(at, meta);
    return out;
}

}  // namespace dorva::shell::qt
