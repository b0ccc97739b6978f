#pragma once
// The content policy our pages are served with: they load scripts, styles,
// images and media and connect only to the program's own scheme (images and
// media also from data: and blob: addresses, which the page makes itself), so
// a script that got into a page can send nothing to another address (no
// beacon, no image request, no fetch). The engine of this Qt offers no
// response headers for a custom scheme, so the policy goes into the served
// page as its first <meta> tag, ahead of every script. An inline script or
// style element of the page itself is allowed by its SHA-256, computed here,
// so no other inline script runs.
#include <QByteArray>

namespace dorva::shell::qt {

// The policy for this page's text.
QByteArray content_policy(const QByteArray& html);

// The page with its policy in a <meta> tag at the top of its <head>.
QByteArray with_content_policy(const QByteArray& html);

}  // namespace dorva::shell::qt
