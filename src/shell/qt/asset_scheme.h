#pragma once
// Serves the embedded, Brotli-compressed web assets on the program's own scheme.
#include <QWebEngineUrlSchemeHandler>

#include "shell/app_context.h"

namespace dorva::shell::qt {

inline constexpr const char* kScheme = "dorvalint";
inline constexpr const char* kHost = "localhost";

// Must run before the QApplication exists.
void register_asset_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    AssetSchemeHandler(const EmbeddedAssetTable* assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const EmbeddedAssetTable* assets_;
};

QUrl asset_url(const std::string& page);  // "index.html" -> dorvalint://localhost/index.html
bool is_own_url(const QUrl& url);

}  // namespace dorva::shell::qt
